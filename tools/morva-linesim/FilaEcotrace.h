#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/ConnectionParams.h"

namespace morva::linesim {

// The substitute EcoTrace service as a process: started on a free loopback port, and stopped
// and started again on that same port (the plant's configuration names it) for an outage.
class ServicoEcotrace {
 public:
  ServicoEcotrace(std::string programa, std::string log, std::vector<std::string> extra = {})
      : programa_(std::move(programa)), log_(std::move(log)), extra_(std::move(extra)) {}
  ~ServicoEcotrace() { Para(); }
  // Raises MorvaError when the service does not start.
  void Inicia();
  void Para();
  bool NoAr() const { return noAr_; }
  const std::string& url() const { return url_; }

 private:
  std::string programa_, log_, url_;
  std::vector<std::string> extra_;  // further options of the service
  int porta_ = 0;
  pid_t pid_ = -1;
  std::atomic<bool> noAr_{false};
  std::mutex m_;
};

// The outbox senders (morva-ecotrace-envio) beside the stations, each writing what it did to
// its own file in the work folder.
class EnviosEcotrace {
 public:
  // `tempoLimite`: the senders' --tempo-limite in seconds (0: their default).
  EnviosEcotrace(std::string programa, db::ConnectionParams banco, std::string pasta, int quantos,
                 double tempoLimite = 0);
  ~EnviosEcotrace() { Encerra(std::chrono::seconds(30)); }
  void Inicia();
  // SIGKILL to one of them (chosen by `aleatorio`), and it is started again at once.
  void MataUm(std::mt19937& aleatorio);
  // SIGTERM to every one: each finishes its exchange in flight; SIGKILL after `limite`.
  void Encerra(std::chrono::seconds limite);
  // The exchanges the senders logged as failed after the report had left (no answer in time):
  // each may have reached the service, and is sent again.
  int SemResposta() const;

 private:
  pid_t Lanca(int i);
  std::string Log(int i) const;  // what sender i (from 0) writes, all its lives appended
  std::string programa_, pasta_;
  db::ConnectionParams banco_;
  double tempoLimite_ = 0;
  std::vector<pid_t> pids_;
  std::mutex m_;
};

// What was asked of the outbox run and what happened to its queue.
struct OpcoesFila {
  double foraInicio = -1, foraDuracao = 0;  // the outage, seconds from the line's start; <0: none
  int mortes = 0;                           // SIGKILLs of a sender while rows wait
  uint64_t semente = 1;
};

// Beside the line: the outage at its time, the queue's depth every half second, and the sender
// kills at random moments while rows wait and the service is up. Its own database connection.
class VigiaFila {
 public:
  // `envios` may be null (the direct mode: an outage only).
  VigiaFila(const db::ConnectionParams& banco, ServicoEcotrace& servico, EnviosEcotrace* envios,
            const OpcoesFila& opcoes);
  ~VigiaFila() { Para(); }
  void Inicia();  // the line starts now
  // Waits until the outage (if any) is over and the queue holds no row waiting or out with a
  // sender ("pendente", "enviando"), at most
  // `limite` after the outage; true when it emptied. The depth is still sampled meanwhile.
  bool EsperaEsvaziar(std::chrono::seconds limite);
  void Para();

  int filaMaxima() const { return filaMaxima_; }
  int mortes() const { return mortes_; }
  double foraDe() const { return foraDe_; }   // seconds from the line's start; -1: never
  double foraAte() const { return foraAte_; }
  double drenagem() const { return drenagem_; }  // seconds from the later of line end/outage end to empty
  std::string erro() const;

 private:
  void Vigia();
  double Agora() const;
  bool Dorme(std::chrono::milliseconds d);  // false when stopping

  db::ConnectionParams banco_;
  ServicoEcotrace& servico_;
  EnviosEcotrace* envios_;
  OpcoesFila o_;
  std::chrono::steady_clock::time_point inicio_;
  std::thread t_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  std::atomic<int> filaMaxima_{0}, pendentes_{-1}, mortes_{0};
  std::atomic<bool> foraAcabou_{true};
  std::atomic<double> foraDe_{-1}, foraAte_{-1}, drenagem_{0};
  std::string erro_;
};

}  // namespace morva::linesim
