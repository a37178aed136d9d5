#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/GrupoMorva.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

mode_t Mode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::string Content(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morva-private.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(PrivateFilesTest, FoldersAreThisUsersAlone) {
  const std::string nova = dir_ + "/VELMORAN";
  PrepararPastaPrivada(nova);
  EXPECT_EQ(Mode(nova), 0700u);
  chmod(nova.c_str(), 0777);
  PrepararPastaPrivada(nova);  // ours but open to others: tightened
  EXPECT_EQ(Mode(nova), 0700u);

  const std::string link = dir_ + "/link";
  fs::create_directory_symlink(nova, link);
  EXPECT_THROW(PrepararPastaPrivada(link), MorvaError);
  std::ofstream(dir_ + "/arquivo") << "x";
  EXPECT_THROW(PrepararPastaPrivada(dir_ + "/arquivo"), MorvaError);
  if (geteuid() == 0) {  // only root can hand a folder to another user
    const std::string alheia = dir_ + "/alheia";
    fs::create_directory(alheia);
    ASSERT_EQ(chown(alheia.c_str(), 65534, 65534), 0);
    EXPECT_THROW(PrepararPastaPrivada(alheia), MorvaError);
  }
}

TEST_F(PrivateFilesTest, WritingReplacesAPlantedLinkInsteadOfFollowingIt) {
  const std::string vitima = dir_ + "/vitima";
  std::ofstream(vitima) << "conteudo original";
  const std::string ini = dir_ + "/PORT.INI";
  fs::create_symlink(vitima, ini);
  GravaArquivoSemSeguirLinks(ini, "[PORTA]\nPort=COM1\n", 0644);
  EXPECT_EQ(Content(vitima), "conteudo original");
  EXPECT_FALSE(fs::is_symlink(ini));
  EXPECT_EQ(Content(ini), "[PORTA]\nPort=COM1\n");
  EXPECT_EQ(Mode(ini), 0644u);
  GravaArquivoSemSeguirLinks(ini, "segredo\n", 0600);
  EXPECT_EQ(Content(ini), "segredo\n");
  EXPECT_EQ(Mode(ini), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary left
  EXPECT_THROW(GravaArquivoSemSeguirLinks(dir_ + "/nao/existe", "x", 0600), MorvaError);
}

TEST_F(PrivateFilesTest, NewFilesAreCreatedPrivateAndNeverThroughADanglingLink) {
  const std::string banco = dir_ + "/host.db";
  CriaArquivoPrivado(banco, 0600);
  EXPECT_EQ(Mode(banco), 0600u);
  std::ofstream(banco) << "dados";
  CriaArquivoPrivado(banco, 0600);  // there already: left as it is
  EXPECT_EQ(Content(banco), "dados");
  const std::string pendente = dir_ + "/pendente.db";
  fs::create_symlink(dir_ + "/alvo.db", pendente);
  EXPECT_THROW(CriaArquivoPrivado(pendente, 0600), MorvaError);
  EXPECT_FALSE(fs::exists(dir_ + "/alvo.db"));
}

TEST_F(PrivateFilesTest, SecretSettingsAreReadOnlyFromSmallPrivateRegularFiles) {
  const std::string senha = dir_ + "/senha";
  std::ofstream(senha) << "s3nh4\n";
  chmod(senha.c_str(), 0600);
  EXPECT_EQ(LeArquivoPrivado(senha, "a senha"), "s3nh4\n");

  auto refusal = [](const std::string& path, size_t max = 64 * 1024) {
    try {
      LeArquivoPrivado(path, "a senha", max);
      return std::string("aceito");
    } catch (const MorvaError& e) {
      return std::string(e.what());
    }
  };
  chmod(senha.c_str(), 0644);
  EXPECT_NE(refusal(senha).find("outros usuários"), std::string::npos);
  chmod(senha.c_str(), 0600);
  EXPECT_NE(refusal(senha, 3).find("grande demais"), std::string::npos);
  EXPECT_NE(refusal(dir_ + "/nao-existe").find("não existe"), std::string::npos);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(refusal(fifo).find("não é um arquivo comum"), std::string::npos);  // and no hang
  EXPECT_NE(refusal("/dev/null").find("não é um arquivo comum"), std::string::npos);
}

// A station-wide secret is root's, read by the operators' group morva and no one else; a link
// to it is refused, as a link could be turned elsewhere.
TEST_F(PrivateFilesTest, StationWideFilesAreRootsAndReadOnlyByTheGroupMorva) {
  test::GrupoMorva grupo;
  if (!grupo.motivo().empty()) GTEST_SKIP() << grupo.motivo();
  const gid_t morva = grupo.gid(), outro = 65534;
  struct Caso {
    uid_t dono;
    gid_t grupo;
    mode_t modo;
    const char* recusa;  // nullptr: accepted
  };
  const Caso casos[] = {
      {0, morva, 0640, nullptr},
      {0, 0, 0600, nullptr},
      {0, morva, 0400, nullptr},
      {0, morva, 0644, "pode ser lido por outros usuários"},
      {0, morva, 0604, "pode ser lido por outros usuários"},
      {0, morva, 0660, "pode ser alterado por outros usuários além do dono"},
      {0, morva, 0642, "pode ser alterado por outros usuários além do dono"},
      {0, outro, 0640, "pode ser lido por outros usuários (o grupo do arquivo)"},
      {0, morva, 0650, "pode ser lido por outros usuários (o grupo do arquivo)"},
      {65534, morva, 0640, "pertence a outro usuário"},
      {65534, morva, 0600, "pertence a outro usuário"},
  };
  const std::string senha = dir_ + "/role-password";
  std::ofstream(senha) << "s3nh4\n";
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.dono) + ":" + std::to_string(c.grupo) + " " + std::to_string(c.modo));
    ASSERT_EQ(chown(senha.c_str(), c.dono, c.grupo), 0);
    ASSERT_EQ(chmod(senha.c_str(), c.modo), 0);
    try {
      EXPECT_EQ(LeArquivoPrivado(senha, "a senha"), "s3nh4\n");
      EXPECT_EQ(c.recusa, nullptr);
    } catch (const MorvaError& e) {
      ASSERT_NE(c.recusa, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.recusa), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("s3nh4"), std::string::npos);
    }
  }
  ASSERT_EQ(chown(senha.c_str(), 0, morva), 0);
  ASSERT_EQ(chmod(senha.c_str(), 0640), 0);
  const std::string link = dir_ + "/link";
  fs::create_symlink(senha, link);
  try {
    LeArquivoPrivado(link, "a senha");
    ADD_FAILURE() << "read through a link";
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find(link + " com a senha é um link"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace morva
