// morva-host as a plant runs it: an operator's ordinary account, in the group morva, on the
// station-wide role password (root:morva 640) and an embedded database shared the same way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/devices/Pty.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GrupoMorva.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// Used twice: SetUp writes it to the role password file, and the first test creates the database
// with it, so the two must stay equal.
constexpr const char* kSenhaPapel = "senha-da-estacao-7Qx";
// One name in three places: ClientName in the host's environment, the demo plant's station, and
// the ESTACAO of the scale settings row that receives the reader's port.
constexpr const char* kEstacao = "ESTACAO-OPERADOR";

// Each test gets its own root folder holding etc/role-password and planta, both root:group, plus
// one private folder per account. Access therefore depends on group membership alone: the first
// test runs the host as a member, the second as an outsider.
class Operador : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!grupo_.motivo().empty()) GTEST_SKIP() << grupo_.motivo();
    char pasta[] = "/tmp/morva-operador.XXXXXX";
    ASSERT_NE(mkdtemp(pasta), nullptr);
    raiz_ = pasta;
    // mkdtemp creates the folder with mode 0700; without this an ordinary account could not pass
    // through it to reach etc, planta or its own home.
    chmod(pasta, 0755);
    // The station's settings as the README's plant set-up leaves them.
    fs::create_directories(raiz_ / "etc");
    senha_ = (raiz_ / "etc" / "role-password").string();
    std::ofstream(senha_) << kSenhaPapel << "\n";
    Compartilha(senha_, 0640);
    planta_ = raiz_ / "planta";
    fs::create_directories(planta_);
    // The leading 2 is the setgid bit: on Linux, files created in the folder take its group,
    // whichever account creates them. Others get no access at all.
    Compartilha(planta_.string(), 02770);
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp skipped, and then raiz_ is still empty.
    if (!raiz_.empty()) fs::remove_all(raiz_);
  }
  // Needs root, since the owner becomes uid 0. The mode is set after the owner because chown can
  // clear set-id bits. A failed ASSERT returns from this helper only; the caller goes on.
  void Compartilha(const std::string& path, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), 0, grupo_.gid()), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // An account's own folder (its HOME, data and temporary folders, connection file, journal).
  fs::path Casa(const std::string& nome, uid_t uid) {
    const fs::path casa = raiz_ / nome;
    fs::create_directories(casa);
    // A gid of -1 leaves the group unchanged, so only the owner becomes the account.
    chown(casa.c_str(), uid, static_cast<gid_t>(-1));
    chmod(casa.c_str(), 0700);
    return casa;
  }
  std::vector<std::string> Ambiente(const fs::path& casa) const {
    return {"HOME=" + casa.string(), "XDG_DATA_HOME=" + casa.string(), "XDG_CONFIG_HOME=" + casa.string(),
            "XDG_RUNTIME_DIR=" + casa.string(), "TMPDIR=" + casa.string(), "ClientName=" + std::string(kEstacao),
            "QT_QPA_PLATFORM=offscreen", "MORVA_ROLE_PASSWORD_FILE=" + senha_,
            "MORVA_ETIQUETAS_DIR=" + (casa / "etiquetas").string(), "MORVA_DB_PASSWORD=", "LC_ALL=C.UTF-8"};
  }
  // Returns the path to pass as --connection. The temporary stream closes at the end of its
  // statement, so the text is on disk before the host starts. Company 2 is also the one whose
  // documents the first test selects.
  std::string Conexao(const fs::path& casa, uid_t uid) const {
    const std::string arquivo = (casa / "host.txt").string();
    std::ofstream(arquivo) << "SERVER NAME=sqlite:" << (planta_ / "host.db").string() << "\nDEFAULT COMPANY=2\n";
    chown(arquivo.c_str(), uid, static_cast<gid_t>(-1));
    chmod(arquivo.c_str(), 0600);
    return arquivo;
  }

  test::GrupoMorva grupo_;
  fs::path raiz_, planta_;
  std::string senha_;
};

std::vector<nlohmann::json> Diario(const std::string& path) {
  std::ifstream in(path);
  std::vector<nlohmann::json> out;
  // Exceptions are off in the parser: a line read while the host is still writing it becomes a
  // discarded value instead of a throw. It keeps its place in the vector, and the next poll reads
  // it whole.
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(nlohmann::json::parse(l, nullptr, false));
  return out;
}

TEST_F(Operador, AnOperatorInTheGroupOpensTheScreenAndConfirmsAnAnimal) {
  // The process id keeps parallel runs apart and the remainder keeps the name short: pid 123456
  // gives morva-op23456.
  const std::string nome = "morva-op" + std::to_string(getpid() % 100000);
  const uid_t uid = grupo_.Usuario(nome, true);
  ASSERT_NE(uid, 0u);
  const fs::path casa = Casa("op", uid);

  test::ChildProcess ecotrace({MORVA_ECOTRACE_SIM_BIN, "--port", "0"});
  ASSERT_TRUE(ecotrace.WaitForLine("ouvindo em")) << ecotrace.output();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ecotrace.output(), m, std::regex("http://127\\.0\\.0\\.1:[0-9]+")));
  test::Pty leitor;
  ASSERT_FALSE(leitor.path.empty());
  // The operator's process has to open this terminal as its serial port, so the account must own
  // it.
  ASSERT_EQ(chown(leitor.path.c_str(), uid, static_cast<gid_t>(-1)), 0);

  // The embedded plant made by root, its folder and file shared with the group.
  std::vector<std::string> documentos;
  {
    // The braces end the connection's life before the files change mode and the host opens them.
    db::ConnectionParams p;
    p.server = "sqlite:" + (planta_ / "host.db").string();
    auto c = db::OpenConnection(p, true, hostdb::HostDialectForLoading());
    hostdb::CreateHostDatabase(*c, kSenhaPapel, false);
    hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 20;
    o.station = kEstacao;
    o.ecotraceUrl = m[0];
    hostdb::LoadDemoPlant(*c, o);
    // The start and end strings are the bytes 0x02 and 0x03, the same pair envia puts around each
    // packet; change them together.
    c->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 0, PORTA_LEITOR = :p, "
               "TIPO_LEITOR = 'S', STRING_INICIO_LEITOR = :i, STRING_FIM_LEITOR = :f, BITS_SEGUNDOS_LEITOR = 9600, "
               "BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1, ATIVA_LEITOR_2 = 0 WHERE ESTACAO = :s",
               {{"p", Value(leitor.path)}, {"i", Value("\x02")}, {"f", Value("\x03")}, {"s", Value(kEstacao)}});
    // Today's documents of company 2 without a slaughter record, in a fixed order. Starting
    // without one is what lets the final count be exactly 1.
    const DataSet q = c->Query(
        "SELECT D.NUMERO_DIA FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
        "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = G.ID_LOTE_ABATE "
        "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
        "WHERE L.DATA = :d AND O.CODIGO_EMPRESA = 2 AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE R "
        "WHERE R.ID_DIA = D.ID_DIA) ORDER BY D.ID_DIA",
        {{"d", Value(DateTime::Now().DateOnly())}});
    for (int r = 0; r < q.RecordCount(); ++r) documentos.push_back(q.TextAt(r, 0));
  }
  ASSERT_FALSE(documentos.empty());
  // The folder's setgid bit passes on the group but not write permission, so each file root made
  // is opened to the group here.
  for (const auto& f : fs::directory_iterator(planta_)) Compartilha(f.path().string(), 0660);

  const std::string diario = (casa / "diario.jsonl").string();
  test::ChildProcess host(
      test::GrupoMorva::Como(nome, {MORVA_HOST_BIN, "--connection", Conexao(casa, uid), "--offscreen", "--journal",
                                    diario}),
      Ambiente(casa));
  ASSERT_TRUE(host.WaitForLine("tela aberta", 90)) << host.output();

  // Each packet's journal line, as the line simulator reads the screen.
  size_t visto = 0;
  // Sends one packet and polls for its journal line, up to 3000 times 20 ms (about 60 s), stopping
  // early if the host dies. On failure it returns a null value, which mensagem turns into an empty
  // text.
  auto envia = [&](const std::string& texto) -> nlohmann::json {
    // The start byte is a separate literal because a hex escape takes every hex digit after it:
    // "\x02BC" would be read as one escape.
    leitor.Write("\x02" + texto + "\x03");
    for (int i = 0; i < 3000 && test::ProcessAlive(host.pid()); ++i) {
      const auto linhas = Diario(diario);
      for (size_t k = visto; k < linhas.size(); ++k)
        if (linhas[k].is_object() && linhas[k].value("evento", "") == "leitor1" &&
            linhas[k].value("detalhe", "") == texto) {
          // Later searches start after this line, so when 900000 is sent again it matches its own
          // answer and not the earlier one.
          visto = k + 1;
          return linhas[k];
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no journal line for " << texto << "; morva-host said: " << host.output();
    return {};
  };
  auto mensagem = [](const nlohmann::json& l) {
    return l.is_object() && l.contains("mensagem") ? l["mensagem"].value("texto", "") : std::string();
  };
  std::string confirmado;
  for (const std::string& dia : documentos) {
    // "BC" + the number: the ear tag whatever the step the screen is on.
    const std::string lida = mensagem(envia("BC" + dia));
    // These replies rule out this document only, so the next is tried. After any other reply the
    // loop ends with this document, confirmed or not.
    if (lida == "D.I.A. Não Localizado!" || lida == "Lote Esgotado !" || lida == "Brinco já foi lido") continue;
    // Each round asks to confirm and supplies the one value the screen says is missing. With four
    // rounds at most three values can be supplied before the last confirmation. The badge number
    // changes per round: 7000, 7001 and so on.
    for (int tentativa = 0; tentativa < 4 && confirmado.empty(); ++tentativa) {
      const std::string m = mensagem(envia("900000"));
      if (m == "CONFIRMADO!") confirmado = dia;
      else if (m == "Informe o SEXO para poder CONFIRMAR!") envia("S1");
      else if (m == "Informe a IDADE para poder CONFIRMAR!") envia("I3");
      else if (m == "Informe a RAÇA para poder CONFIRMAR!") envia("R1");
      else if (m == "Informe o CRACHÁ para poder CONFIRMAR!") envia(std::to_string(7000 + tentativa));
      else ADD_FAILURE() << "confirmation refused: " << m << " (the reading said: " << lida << ")";
    }
    break;
  }
  // The host is stopped before the database is read, and it must answer SIGTERM with exit code 0
  // within 30 seconds.
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(30), 0) << host.output();
  ASSERT_FALSE(confirmado.empty()) << host.output();

  // The record is in the shared database, written by the operator's process.
  db::ConnectionParams p;
  p.server = "sqlite:" + (planta_ / "host.db").string();
  auto c = db::OpenConnection(p, false, hostdb::HostDialectForLoading());
  const DataSet r = c->Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.DIA D "
                             "ON D.ID_DIA = R.ID_DIA WHERE D.NUMERO_DIA = :n",
                             {{"n", Value(confirmado)}});
  // Exactly one: 0 would mean the confirmation was shown but not stored, 2 that it was stored
  // twice.
  EXPECT_EQ(r.TextAt(0, 0), "1");
}

// No database is created here. The outsider can enter neither planta (02770) nor read the password
// file (0640), so the refusal comes from permissions whichever the host tries first.
TEST_F(Operador, AnAccountOutsideTheGroupIsToldWhatToAskTheAdministrator) {
  const std::string nome = "morva-fora" + std::to_string(getpid() % 100000);
  const uid_t uid = grupo_.Usuario(nome, false);
  ASSERT_NE(uid, 0u);
  const fs::path casa = Casa("fora", uid);
  const auto [code, output] = test::RunProgram(
      test::GrupoMorva::Como(nome, {MORVA_HOST_BIN, "--connection", Conexao(casa, uid), "--offscreen"}),
      Ambiente(casa));
  EXPECT_EQ(code, 1) << output;
  // The shared database or the role password, whichever is opened first: the same request.
  EXPECT_TRUE(std::regex_search(output, std::regex("^morva-host: O usuário " + nome + " não pode (ler|abrir) " +
                                                   raiz_.string() + "/[a-z./-]+ \\([^)]+\\): peça ao administrador "
                                                   "para incluí-lo no grupo morva \\(usermod -aG morva " + nome +
                                                   "; vale a partir do próximo login\\)")))
      << output;
  // One line: no technical text after it.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}  // namespace
}  // namespace morva
