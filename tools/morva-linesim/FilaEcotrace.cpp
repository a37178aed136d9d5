/*
 * Runs the substitute EcoTrace service and a group of outbox senders as child processes, with a
 * thread that disturbs and measures them while the line works. VigiaFila's thread stops and
 * restarts the service for the outage, samples the number of unsent rows and has senders killed
 * while rows wait. Each process class guards its pids with its own mutex, since that thread and
 * the owner may both call it. VigiaFila only refers to the service and the senders, so both must
 * outlive it, and its Inicia must come before EsperaEsvaziar.
 */
#include "tools/morva-linesim/FilaEcotrace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "hostdb/HostRoutines.h"
#include "integration/EnviadorEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/open/OpenConnection.h"

extern char** environ;

namespace morva::linesim {

namespace {

// SIGTERM, then SIGKILL after `limite`; the process is reaped either way.
void TerminaProcesso(pid_t pid, std::chrono::milliseconds limite) {
  // The pid -1 marks a process that isn't running; passed to kill, it would signal every process
  // the user may reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto ate = std::chrono::steady_clock::now() + limite;
  // waitpid gives 0 only while the child still runs; its pid or an error ends the loop.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > ate) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void ServicoEcotrace::Inicia() {
  std::lock_guard lock(m_);
  if (pid_ > 0) return;
  // porta_ is 0 at the first start and afterwards the port the service announced, so a restart
  // asks for the same one.
  std::vector<std::string> args{programa_, "--port", std::to_string(porta_), "--log", log_};
  args.insert(args.end(), extra_.begin(), extra_.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The port was just released: a restart may race the old socket's close for a moment.
  for (int tentativa = 0;; ++tentativa) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw MorvaError("pipe falhou");
    const pid_t pid = fork();
    if (pid == 0) {
      // The copy on descriptor 2 lacks close-on-exec and survives the exec, while both original
      // pipe ends close there.
      dup2(p[1], 2);
      const int nulo = open("/dev/null", O_RDWR);
      dup2(nulo, 0);
      dup2(nulo, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // With the parent's write end still open, the read below would never see end of file if the
    // child died early.
    close(p[1]);
    std::string saida;
    char buf[256];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) {
      saida.append(buf, static_cast<size_t>(n));
      const size_t at = saida.find("http://127.0.0.1:");
      if (at != std::string::npos && saida.find('\n', at) != std::string::npos) {
        close(p[0]);
        pid_ = pid;
        url_ = saida.substr(at, saida.find('\n', at) - at);
        porta_ = std::stoi(url_.substr(std::strlen("http://127.0.0.1:")));
        noAr_ = true;
        return;
      }
    }
    close(p[0]);
    waitpid(pid, nullptr, 0);
    // Without a known port there is no old socket to wait for, so a first start fails at once. A
    // restart gets up to 51 attempts with 100 ms between them, about 5 s of pauses.
    if (porta_ == 0 || tentativa >= 50)
      throw MorvaError("o serviço EcoTrace substituto não começou: " + saida);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void ServicoEcotrace::Para() {
  std::lock_guard lock(m_);
  // Cleared before the signal, so NoAr doesn't report the service as up while it is going down.
  noAr_ = false;
  TerminaProcesso(pid_, std::chrono::seconds(10));
  pid_ = -1;
}

EnviosEcotrace::EnviosEcotrace(std::string programa, db::ConnectionParams banco, std::string pasta, int quantos,
                               double tempoLimite)
    : programa_(std::move(programa)),
      pasta_(std::move(pasta)),
      banco_(std::move(banco)),
      tempoLimite_(tempoLimite),
      pids_(quantos, -1) {}

std::string EnviosEcotrace::Log(int i) const { return pasta_ + "/envio-" + std::to_string(i + 1) + ".log"; }

// Counts matching lines over the log files of all senders, at most one per line; a log that can't
// be opened adds nothing.
int EnviosEcotrace::SemResposta() const {
  int n = 0;
  for (size_t i = 0; i < pids_.size(); ++i) {
    std::ifstream in(Log(static_cast<int>(i)));
    for (std::string linha; std::getline(in, linha);)
      if (linha.find(kTalvezRecebido) != std::string::npos) ++n;
  }
  return n;
}

pid_t EnviosEcotrace::Lanca(int i) {
  std::vector<std::string> args{programa_, banco_.server, "--intervalo", "0.5"};
  if (tempoLimite_ > 0) {
    // The stream writes 2.5 as "2.5", where std::to_string would give "2.500000".
    std::ostringstream t;
    t << tempoLimite_;
    args.insert(args.end(), {"--tempo-limite", t.str()});
  }
  if (!banco_.user.empty()) args.insert(args.end(), {"--user", banco_.user});
  // An inherited MORVA_DB_PASSWORD is left out, so the sender sees the password of banco_ or none.
  // The 18 is the length of the name with its '='.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MORVA_DB_PASSWORD=", 18) != 0) env.emplace_back(*e);
  // The password goes through the environment, never the command line.
  if (!banco_.password.empty()) env.push_back("MORVA_DB_PASSWORD=" + banco_.password);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string log = Log(i);
  // Appending keeps the lines of a killed sender's earlier lives, which SemResposta counts.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw MorvaError("não foi possível abrir " + log);
  const pid_t pid = fork();
  if (pid == 0) {
    const int nulo = open("/dev/null", O_RDONLY);
    dup2(nulo, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fd);
  if (pid < 0) throw MorvaError("fork falhou");
  return pid;
}

void EnviosEcotrace::Inicia() {
  std::lock_guard lock(m_);
  for (size_t i = 0; i < pids_.size(); ++i)
    if (pids_[i] <= 0) pids_[i] = Lanca(static_cast<int>(i));
}

// Fills the chosen slot even if it was empty, so a call after Encerra would start a sender again:
// stop the VigiaFila first.
void EnviosEcotrace::MataUm(std::mt19937& aleatorio) {
  std::lock_guard lock(m_);
  if (pids_.empty()) return;
  const size_t i = aleatorio() % pids_.size();
  if (pids_[i] > 0) {
    kill(pids_[i], SIGKILL);
    waitpid(pids_[i], nullptr, 0);
  }
  pids_[i] = Lanca(static_cast<int>(i));
}

// Everyone is signalled before anyone is waited for, so the senders wind down side by side.
// `limite` applies to each wait in turn: three stuck senders at 30 s could take 90 s.
void EnviosEcotrace::Encerra(std::chrono::seconds limite) {
  std::lock_guard lock(m_);
  for (const pid_t p : pids_)
    if (p > 0) kill(p, SIGTERM);
  for (pid_t& p : pids_) {
    TerminaProcesso(p, limite);
    p = -1;
  }
}

VigiaFila::VigiaFila(const db::ConnectionParams& banco, ServicoEcotrace& servico, EnviosEcotrace* envios,
                     const OpcoesFila& opcoes)
    : banco_(banco), servico_(servico), envios_(envios), o_(opcoes) {}

double VigiaFila::Agora() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
}

// The predicate looks only at parar_, so the notifications sent for each sample don't cut the
// sleep short.
bool VigiaFila::Dorme(std::chrono::milliseconds d) {
  std::unique_lock lock(m_);
  cv_.wait_for(lock, d, [this] { return parar_; });
  return !parar_;
}

std::string VigiaFila::erro() const {
  std::lock_guard lock(m_);
  return erro_;
}

void VigiaFila::Inicia() {
  inicio_ = std::chrono::steady_clock::now();
  // Settled before the thread starts: with no outage asked for, EsperaEsvaziar has nothing to wait
  // for first.
  foraAcabou_ = o_.foraInicio < 0;
  t_ = std::thread([this] { Vigia(); });
}

void VigiaFila::Para() {
  {
    // Setting the flag under the mutex keeps a thread about to sleep in Dorme from missing the
    // wake-up.
    std::lock_guard lock(m_);
    parar_ = true;
  }
  cv_.notify_all();
  if (t_.joinable()) t_.join();
}

void VigiaFila::Vigia() {
  std::unique_ptr<db::Connection> c;
  // The same semente repeats the same draws of delays and victims (1 gives seed 7936), though
  // process timing still varies.
  std::mt19937 aleatorio(static_cast<uint32_t>(o_.semente * 7919 + 17));
  bool fora = false;
  for (;;) {
    {
      std::lock_guard lock(m_);
      if (parar_) return;
    }
    const double t = Agora();
    try {
      // With foraInicio 60 and foraDuracao 30, the service stops on the first pass at or after 60
      // s and restarts on the first at or after 90 s. foraAte_ is taken once Inicia returns, so it
      // includes the restart time.
      if (!fora && !foraAcabou_ && t >= o_.foraInicio) {
        servico_.Para();
        foraDe_ = t;
        fora = true;
      }
      if (fora && t >= o_.foraInicio + o_.foraDuracao) {
        servico_.Inicia();
        foraAte_ = Agora();
        fora = false;
        foraAcabou_ = true;
      }
    } catch (const std::exception& e) {
      std::lock_guard lock(m_);
      erro_ = std::string("o serviço EcoTrace não voltou: ") + e.what();
      // A failed stop or restart also counts as the outage's end; otherwise EsperaEsvaziar would
      // go on waiting for it. The cause stays readable through erro().
      foraAcabou_ = true;
      fora = false;
    }
    // Stays -1 when the query fails, which leaves the last good depth in place and rules out a
    // kill on this pass.
    int pendentes = -1;
    try {
      if (!c) c = db::OpenConnection(banco_, false, hostdb::HostDialect());
      pendentes = static_cast<int>(
          c->Query("SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO IN ('pendente', 'enviando')")
              .FieldValue(0)
              .ToInt64());
    } catch (const std::exception&) {
      // A busy database: the next sample tells.
    }
    if (pendentes >= 0) {
      if (pendentes > filaMaxima_) filaMaxima_ = pendentes;
      pendentes_ = pendentes;
      cv_.notify_all();
    }
    if (envios_ && mortes_ < o_.mortes && pendentes > 0 && servico_.NoAr()) {
      // A random moment while rows wait: at start-up, in a claim, in an exchange, in a commit.
      if (!Dorme(std::chrono::milliseconds(10 + aleatorio() % 290))) return;
      envios_->MataUm(aleatorio);
      ++mortes_;
      // Skips the usual pause, so the next sample follows the kill directly.
      continue;
    }
    auto passo = std::chrono::milliseconds(500);
    // Shortens the sleep to meet the next outage edge: at 59.8 s with an edge at 60 s it is about
    // 201 ms instead of 500. The extra millisecond makes up for truncation and keeps the sleep
    // above zero.
    if (!foraAcabou_) {
      const double proximo = fora ? o_.foraInicio + o_.foraDuracao : o_.foraInicio;
      passo = std::min(passo, std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, proximo - t) * 1000) + 1));
    }
    if (!Dorme(passo)) return;
  }
}

// Both waits release m_, which lets the watcher thread go on sampling and notifying.
bool VigiaFila::EsperaEsvaziar(std::chrono::seconds limite) {
  std::unique_lock lock(m_);
  // The outage ends first (it is bounded by its own duration).
  cv_.wait(lock, [this] { return foraAcabou_ || parar_; });
  const double desde = Agora();
  pendentes_ = -1;  // a sample taken from now on
  // The second test of pendentes_ tells an emptied queue from a wake-up caused by Para. On a
  // timeout drenagem_ still holds the time waited.
  const bool vazia =
      cv_.wait_for(lock, limite, [this] { return pendentes_ == 0 || parar_; }) && pendentes_ == 0;
  drenagem_ = Agora() - desde;
  return vazia;
}

}  // namespace morva::linesim
