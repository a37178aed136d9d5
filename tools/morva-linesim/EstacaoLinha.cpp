/*
 * Drives one line workstation by running morva-host as a child process, feeding it packets through
 * two pseudo-terminals and reading its answers from a JSON-lines journal. The constructor makes
 * the terminals and the empty journal, Inicia launches the host and waits for its screen, and
 * Envia then handles one reading at a time by matching the journal line that echoes the text sent.
 * Vivo records the child's end in status_, which the waiting loops, Encerra and the destructor
 * rely on. Terminals, journal and read position outlive the child, so Inicia can run again after
 * Encerra.
 */
#include "tools/morva-linesim/EstacaoLinha.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/MorvaError.h"

extern char** environ;

namespace morva::linesim {
namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::time_point desde) {
  return std::chrono::duration<double, std::milli>(Relogio::now() - desde).count();
}

// A pseudo-terminal in raw mode; its slave's path is the reader's port.
int AbrePty(std::string& caminho) {
  int mestre = -1, escravo = -1;
  char nome[256];
  if (openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0)
    throw MorvaError(std::string("openpty: ") + std::strerror(errno));
  termios t{};
  if (tcgetattr(escravo, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(escravo, TCSANOW, &t);
  }
  // Only the path is handed on. While nobody has the slave open, reads on the master fail, and
  // Esvazia takes that as nothing left to drop.
  close(escravo);
  fcntl(mestre, F_SETFD, FD_CLOEXEC);
  // Non-blocking mode is what ends the loop in Esvazia once the terminal is empty; a blocking read
  // would hang there.
  fcntl(mestre, F_SETFL, fcntl(mestre, F_GETFL) | O_NONBLOCK);
  caminho = nome;
  return mestre;
}

// What a reader's port sent back (nothing is expected) is read and dropped, so that the
// pseudo-terminal never fills up.
void Esvazia(int mestre) {
  char buf[512];
  while (read(mestre, buf, sizeof buf) > 0) {
  }
}

// Returns the last n bytes of a file for an error text. The cut is by bytes, so it may fall inside
// a UTF-8 character; a file that can't be opened gives an empty string.
std::string Fim(const std::string& caminho, size_t n) {
  std::ifstream in(caminho, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string t = s.str();
  return t.size() > n ? t.substr(t.size() - n) : t;
}

}  // namespace

EstacaoLinha::EstacaoLinha(int numero, const std::string& pasta) : numero_(numero), pasta_(pasta) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", numero);
  nome_ = std::string("LINESIM-") + buf;
  diario_ = pasta + "/" + nome_ + ".jsonl";
  log_ = pasta + "/" + nome_ + ".log";
  mestre1_ = AbrePty(porta1_);
  mestre2_ = AbrePty(porta2_);
  // The journal must exist before the read descriptor and the inotify watch can attach to it.
  // O_TRUNC drops an earlier run's lines, and O_NOFOLLOW refuses a symbolic link at that path.
  const int fd = open(diario_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw MorvaError("não foi possível criar o diário " + diario_ + ": " + std::strerror(errno));
  close(fd);
  // This descriptor stays open for the station's whole life; its offset marks how far the journal
  // has been consumed, across restarts of the host too.
  fdDiario_ = open(diario_.c_str(), O_RDONLY | O_CLOEXEC);
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fdDiario_ < 0 || inotify_ < 0 || inotify_add_watch(inotify_, diario_.c_str(), IN_MODIFY) < 0)
    throw MorvaError("não foi possível acompanhar o diário " + diario_ + ": " + std::strerror(errno));
}

EstacaoLinha::~EstacaoLinha() {
  // A status_ of 0 or more means the child was already reaped, and its pid may by then belong to
  // another process.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {mestre1_, mestre2_, fdDiario_, inotify_})
    if (fd >= 0) close(fd);
}

void EstacaoLinha::Inicia(const std::string& host, const std::string& conexao,
                          const std::vector<std::string>& ambiente) {
  std::vector<std::string> args = {host, "--connection", conexao, "--offscreen", "--journal", diario_};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool trocado = false;
    // Names are compared up to and including the '=', so "PATH=/x" replaces PATH but leaves
    // PATHEXT alone. Each entry of `ambiente` must therefore contain '='.
    for (const std::string& novo : ambiente)
      if (v.compare(0, novo.find('=') + 1, novo, 0, novo.find('=') + 1) == 0) trocado = true;
    if (!trocado) env.push_back(v);
  }
  env.insert(env.end(), ambiente.begin(), ambiente.end());
  // These arrays point into the strings of args and env, which must not change before execve. They
  // are built ahead of the fork to leave the child only a few system calls.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Truncating matters on a restart: the previous run's "tela aberta" would otherwise end the wait
  // below at once.
  const int saida = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saida < 0) throw MorvaError("não foi possível criar " + log_ + ": " + std::strerror(errno));
  pid_ = fork();
  if (pid_ == 0) {
    dup2(saida, 1);
    dup2(saida, 2);
    const int nulo = open("/dev/null", O_RDONLY);
    if (nulo >= 0) dup2(nulo, 0);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the parent's destructors and buffered output,
    // and the parent sees the failure as status 127.
    _exit(127);
  }
  close(saida);
  status_ = -1;  // a station closed for one company starts again for the next
  if (pid_ < 0) throw MorvaError(std::string("fork: ") + std::strerror(errno));
  const auto inicio = Relogio::now();
  while (true) {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find("tela aberta") != std::string::npos) return;
    if (!Vivo())
      throw MorvaError("o morva-host da estação " + nome_ + " terminou antes de abrir a tela: " + Fim(log_, 600));
    if (Ms(inicio) > 60000)
      throw MorvaError("o morva-host da estação " + nome_ + " não abriu a tela em 60 s: " + Fim(log_, 600));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reaps the child the first time it is found ended and keeps its status; later calls answer from
// status_ without waiting on the pid again.
bool EstacaoLinha::Vivo() {
  if (status_ >= 0) return false;
  int st = 0;
  if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_) {
    // Death by signal maps above 128, as in a shell: SIGKILL (9) gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return pid_ > 0;
}

// Returns the complete lines added since the last call. After reading `{"a":1}\n{"b"` it returns
// one object and keeps `{"b"` in pendente_ until its newline arrives. Malformed lines come back as
// discarded values instead of throwing, so callers check is_object first.
std::vector<nlohmann::json> EstacaoLinha::LinhasNovas() {
  char buf[8192];
  ssize_t n;
  while ((n = read(fdDiario_, buf, sizeof buf)) > 0) pendente_.append(buf, static_cast<size_t>(n));
  std::vector<nlohmann::json> linhas;
  size_t fim;
  while ((fim = pendente_.find('\n')) != std::string::npos) {
    const std::string l = pendente_.substr(0, fim);
    pendente_.erase(0, fim + 1);
    if (!l.empty()) linhas.push_back(nlohmann::json::parse(l, nullptr, false));
  }
  return linhas;
}

EstacaoLinha::Resposta EstacaoLinha::Envia(int leitor, const std::string& texto) {
  const int mestre = leitor == 1 ? mestre1_ : mestre2_;
  Esvazia(mestre);
  LinhasNovas();  // what the screen journaled before this reading is not its answer
  Resposta r;
  // Text "S2" becomes 0x02 S2 0x03 on reader 1 and S2 CR LF on reader 2.
  const std::string pacote = leitor == 1 ? kInicio1 + texto + kFim1 : texto + kFim2;
  const auto inicio = Relogio::now();
  size_t feito = 0;
  while (feito < pacote.size()) {
    // The terminal may accept only part of the packet, or nothing for now (EAGAIN), so the rest is
    // retried after 1 ms.
    const ssize_t n = write(mestre, pacote.data() + feito, pacote.size() - feito);
    if (n > 0) feito += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      throw MorvaError("leitor " + std::to_string(leitor) + " de " + nome_ + ": " + std::strerror(errno));
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string evento = leitor == 1 ? "leitor1" : "leitor2";
  while (true) {
    for (auto& l : LinhasNovas()) {
      if (l.is_object() && l.value("evento", "") == evento && l.value("detalhe", "") == texto) {
        r.ms = Ms(inicio);
        r.linha = std::move(l);
        return r;
      }
      r.antes.push_back(std::move(l));
    }
    if (!Vivo())
      throw MorvaError("a tela da estação " + nome_ + " terminou (código " + std::to_string(status_) + "): " +
                       Fim(log_, 600));
    if (Ms(inicio) > 120000) throw MorvaError("a tela da estação " + nome_ + " não respondeu a \"" + texto + "\" em 2 min");
    // A journal write wakes the poll early. The 100 ms cap is needed because neither the child's
    // end nor the deadline touches the journal.
    pollfd p{inotify_, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char ev[4096];
      // Old events are drained so that the next poll doesn't return at once for them. The journal
      // is read again afterwards, so no write is missed.
      while (read(inotify_, ev, sizeof ev) > 0) {
      }
    }
    Esvazia(mestre);
  }
}

// Returns -1 when no host was started, and the stored status when it has already ended. A host
// that dies of the SIGTERM itself gives 143 (128 + 15).
int EstacaoLinha::Encerra() {
  if (pid_ <= 0) return -1;
  if (Vivo()) kill(pid_, SIGTERM);
  const auto inicio = Relogio::now();
  while (Vivo()) {
    if (Ms(inicio) > 20000) {
      kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
      status_ = 128 + SIGKILL;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

// Empty when the line is not an object or has no such message, so a default Resposta can be asked
// too.
std::string EstacaoLinha::Resposta::Mensagem() const {
  return linha.is_object() && linha.contains("mensagem") ? linha["mensagem"].value("texto", "") : "";
}

std::string EstacaoLinha::Resposta::Tecnica() const {
  return linha.is_object() && linha.contains("mensagemTecnica") ? linha["mensagemTecnica"].value("texto", "") : "";
}

}  // namespace morva::linesim
