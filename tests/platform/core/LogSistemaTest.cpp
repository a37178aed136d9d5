#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/LogSistema.h"
#include "tests/support/LogCapturado.h"

namespace morva {
namespace {

// stderr sent to a file for the test's length, as systemd sends it to the journal's stream.
class StderrEmArquivo {
 public:
  StderrEmArquivo() {
    caminho_ = testing::TempDir() + "/stderr-" + std::to_string(getpid()) + ".txt";
    const int fd = open(caminho_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    antigo_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    struct stat st {};
    fstat(STDERR_FILENO, &st);
    stream_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  ~StderrEmArquivo() {
    dup2(antigo_, STDERR_FILENO);
    close(antigo_);
    unlink(caminho_.c_str());
    unsetenv("JOURNAL_STREAM");
  }
  std::string Conteudo() const {
    std::ifstream in(caminho_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string& stream() const { return stream_; }

 private:
  std::string caminho_, stream_;
  int antigo_ = -1;
};

TEST(LogSistema, TheJournalOnlyWhileStderrIsItsStreamElseSyslog) {
  StderrEmArquivo err;
  unsetenv("JOURNAL_STREAM");
  EXPECT_EQ(ViaLogDoAmbiente(), ViaLog::Syslog);
  setenv("JOURNAL_STREAM", err.stream().c_str(), 1);
  EXPECT_EQ(ViaLogDoAmbiente(), ViaLog::Journal);
  // Set by systemd for another stream (stderr redirected since), or not understood: syslog.
  for (const char* outro : {"1:2", "lixo", ""}) {
    setenv("JOURNAL_STREAM", outro, 1);
    EXPECT_EQ(ViaLogDoAmbiente(), ViaLog::Syslog) << outro;
  }
}

TEST(LogSistema, UnderSystemdALineOnStderrWithItsPriority) {
  StderrEmArquivo err;
  setenv("JOURNAL_STREAM", err.stream().c_str(), 1);
  RegistraLogSistema(PrioridadeLog::Aviso, "Leitor CodBar desconectado da porta \"COM1\".\nLinha 2");
  RegistraLogSistema(PrioridadeLog::Erro, "Falha de impressão");
  RegistraLogSistema(PrioridadeLog::Info, "Ponto de controle iniciado");
  EXPECT_EQ(err.Conteudo(),
            "<4>morva-host: Leitor CodBar desconectado da porta \"COM1\". Linha 2\n"
            "<3>morva-host: Falha de impressão\n"
            "<6>morva-host: Ponto de controle iniciado\n");
}

TEST(LogSistema, TheSeamTakesEveryLineAndGivesThemBack) {
  StderrEmArquivo err;
  setenv("JOURNAL_STREAM", err.stream().c_str(), 1);
  {
    test::LogCapturado log;
    RegistraLogSistema(PrioridadeLog::Nota, "um\ttab");
    ASSERT_EQ(log.Linhas().size(), 1u);
    EXPECT_EQ(log.Linhas()[0].first, PrioridadeLog::Nota);
    EXPECT_EQ(log.Linhas()[0].second, "um tab");
  }
  EXPECT_EQ(err.Conteudo(), "");  // taken by the seam, not written
  RegistraLogSistema(PrioridadeLog::Nota, "depois");
  EXPECT_EQ(err.Conteudo(), "<5>morva-host: depois\n");
}

}  // namespace
}  // namespace morva
