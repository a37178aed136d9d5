#include "tools/morva-linesim/Simulacao.h"

#include <algorithm>
#include <set>
#include <thread>

namespace morva::linesim {
namespace {

using Relogio = std::chrono::steady_clock;

constexpr int kPassoBrinco = 113;
constexpr int kPassoCracha = 115;

// SplitMix64, one stream per station: the same seed makes the same choices.
uint64_t Proximo(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
double Sorteio(uint64_t& s) { return static_cast<double>(Proximo(s) >> 11) / 9007199254740992.0; }
int Ate(uint64_t& s, int n) { return static_cast<int>(Proximo(s) % static_cast<uint64_t>(n)); }

// The age band of the demo's bands for a number of months.
int Faixa(int meses) {
  if (meses < 0) return 3;
  if (meses <= 12) return 1;
  if (meses <= 24) return 2;
  if (meses <= 36) return 3;
  if (meses <= 48) return 4;
  return 5;
}

// Answers to an ear tag that mean the screen's lot is not the animal's (yet): the schedule
// moved on, or another station is still finishing the lot before it.
// "D.I.A. do Lote X - lote completo!": the animal's document is of a lot filled without it.
bool LoteDoDocumentoCompleto(const std::string& m) {
  const std::string fim = " - lote completo!";
  return m.rfind("D.I.A. do Lote ", 0) == 0 && m.size() > fim.size() &&
         m.compare(m.size() - fim.size(), fim.size(), fim) == 0;
}

bool LoteNaoConfere(const std::string& m) {
  return m == "D.I.A. Não Localizado!" || m == "Lote Esgotado !" || m == "Selecione o Lote para informar o Brinco!" ||
         (m.rfind("D.I.A. do Lote ", 0) == 0 && !LoteDoDocumentoCompleto(m));
}

}  // namespace

Simulacao::Simulacao(const Opcoes& opcoes, std::deque<Documento> fila,
                     std::vector<std::unique_ptr<EstacaoLinha>>& estacoes, int ordemInicial, int64_t primeiroCracha)
    : o_(opcoes),
      fila_(std::move(fila)),
      estacoes_(estacoes),
      ordemInicial_(ordemInicial),
      proximoCracha_(primeiroCracha) {}

int64_t Simulacao::NovoCracha() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (proximoCracha_ == 900000) ++proximoCracha_;  // the confirm command is no badge
  return proximoCracha_++;
}

bool Simulacao::Parou(const EstacaoLinha& e, const Documento& d, const std::string& resposta) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!parada_.empty()) return true;
  if (Relogio::now() - ultimaConfirmacao_ < semAvanco_) return false;
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(semAvanco_).count();
  parada_ = "linha parada: nenhuma confirmação em " + std::to_string(segundos) + " s; " + e.nome() +
            " não acha o D.I.A. " + d.numero + " (lote " + std::to_string(d.numeroLote) + ") no lote da tela (\"" +
            resposta + "\", também após F3); " + std::to_string(fila_.size()) + " animal(is) ainda na fila";
  if (desistidos_ > 0)
    parada_ += "; " + std::to_string(desistidos_) + " animal(is) desistido(s) antes (ver acima) deixaram lote(s) incompleto(s)";
  falhas_.push_back(parada_);
  return true;
}

std::vector<ResultadoAnimal> Simulacao::Executa(const std::function<void(const ResultadoAnimal&)>& aCada) {
  inicio_ = Relogio::now();
  ultimaConfirmacao_ = inicio_;
  // A line moves at least once per animal interval; by default 30 s without a confirmation is a stall.
  const double intervalo = o_.porHora > 0 ? 3600.0 / o_.porHora : 0;
  const double limite = o_.semAvanco > 0 ? o_.semAvanco : std::max(30.0, 3 * intervalo);
  semAvanco_ = std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(limite));
  std::vector<std::thread> threads;
  for (auto& e : estacoes_) threads.emplace_back([this, &e, &aCada] { Estacao(*e, aCada); });
  for (auto& t : threads) t.join();
  double fim = 0;
  for (const auto& r : resultados_) fim = std::max(fim, r.fimSegundos);
  segundos_ = fim;
  std::sort(resultados_.begin(), resultados_.end(),
            [](const ResultadoAnimal& a, const ResultadoAnimal& b) { return a.ordem < b.ordem; });
  return resultados_;
}

void Simulacao::Estacao(EstacaoLinha& e, const std::function<void(const ResultadoAnimal&)>& aCada) {
  uint64_t rng = o_.semente * 1000003u + static_cast<uint64_t>(e.numero());
  std::string ultimoBrinco;
  int passo = kPassoBrinco;  // the screen's active step after its last answer
  const double intervalo = o_.porHora > 0 ? 3600.0 / o_.porHora : 0;
  // Stations at a set rate start staggered, as animals reach a line at intervals.
  const double defasagem = intervalo * (e.numero() - 1) / static_cast<double>(estacoes_.size());
  for (int k = 0;; ++k) {
    Documento d;
    int ordem = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!parada_.empty() || fila_.empty() || (o_.animais > 0 && entregues_ >= o_.animais)) break;
      d = fila_.front();
      fila_.pop_front();
      ordem = ++entregues_;
    }
    if (intervalo > 0)
      std::this_thread::sleep_until(inicio_ + std::chrono::duration_cast<Relogio::duration>(
                                                  std::chrono::duration<double>(defasagem + k * intervalo)));
    ResultadoAnimal r;
    try {
      r = Animal(e, d, rng, ultimoBrinco, passo);
    } catch (const std::exception& erro) {
      r.doc = d;
      r.estacao = e.numero();
      r.resposta = erro.what();
      std::lock_guard<std::mutex> lock(mutex_);
      falhas_.push_back(e.nome() + ": " + erro.what());
      r.ordem = ordemInicial_ + ordem;
      resultados_.push_back(r);
      aCada(r);
      // The screen no longer answers: this station stops, its animal is given back.
      fila_.push_front(d);
      --entregues_;
      return;
    }
    r.ordem = ordemInicial_ + ordem;
    r.fimSegundos = std::chrono::duration<double>(Relogio::now() - inicio_).count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (r.confirmado) ultimaConfirmacao_ = Relogio::now();
    if (r.desistido) {
      ++desistidos_;
      falhas_.push_back("animal desistido: " + e.nome() + ", D.I.A. " + d.numero + " (lote " +
                        std::to_string(d.numeroLote) + "): \"" + r.resposta + "\"");
    }
    resultados_.push_back(r);
    aCada(r);
  }
}

ResultadoAnimal Simulacao::Animal(EstacaoLinha& e, const Documento& d, uint64_t& rng, std::string& ultimoBrinco,
                                  int& passo) {
  ResultadoAnimal r;
  r.doc = d;
  r.estacao = e.numero();
  auto envia = [&](int leitor, const std::string& texto) {
    EstacaoLinha::Resposta resp = e.Envia(leitor, texto);
    if (resp.linha.is_object()) passo = resp.linha.value("atalhoAcionado", 0);
    r.resposta = resp.Mensagem();
    return resp;
  };

  // An operator's mistake before the animal, answered by a refusal.
  if (o_.recusas > 0 && Sorteio(rng) < o_.recusas) {
    const int tipo = Ate(rng, 3);
    std::string texto;
    if (tipo == 1 && !ultimoBrinco.empty()) texto = ultimoBrinco;  // the animal before, again
    else if (tipo == 2) texto = "900000";                        // confirming without an ear tag
    else texto = "9" + std::to_string(100000000000000ull + Proximo(rng) % 800000000000000ull).substr(1);
    if (texto != "900000" && passo != kPassoBrinco) texto = "BC" + texto;
    const auto resp = envia(1, texto);
    r.recusas.push_back({resp.Mensagem().empty() ? resp.Tecnica() : resp.Mensagem(), true});
  }

  // The ear tag; when the screen's lot is not the animal's, F3 takes the schedule's lot again.
  const auto prazo = Relogio::now() + std::chrono::minutes(2);
  int espera = 5;
  EstacaoLinha::Resposta leitura;
  while (true) {
    leitura = envia(1, passo == kPassoBrinco ? d.numero : "BC" + d.numero);
    if (!LoteNaoConfere(leitura.Mensagem())) break;
    r.recusas.push_back({leitura.Mensagem(), false});
    if (Relogio::now() > prazo || Parou(e, d, leitura.Mensagem())) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(espera));
    espera = std::min(espera * 2, 200);
    envia(1, "F3");
  }
  r.msLeitura = leitura.ms;
  if (leitura.Mensagem() == "Brinco já foi lido") {
    r.recusas.push_back({leitura.Mensagem(), false});
    return r;
  }
  if (LoteDoDocumentoCompleto(leitura.Mensagem())) {
    // Its lot was filled without it: no station can register it any more.
    r.recusas.push_back({leitura.Mensagem(), false});
    r.desistido = true;
    return r;
  }

  // An animal that lost its ear tag: the lot's acronym replaces the reading (the tag read first
  // made sure the screen's lot is the animal's). A lot whose destination does not define the
  // acronym refuses it once used: the operator then finds the document after all.
  if (o_.siglas > 0 && Sorteio(rng) < o_.siglas) {
    const auto resp = envia(1, "BCSB");
    if (resp.Mensagem() == "Brinco já foi lido") {
      r.recusas.push_back({resp.Mensagem(), false});
      envia(1, "BC" + d.numero);
    } else {
      r.sigla = true;
    }
  }

  // The badge, where the plant reads one here: the screen goes to its badge step after the
  // ear tag. A badge already used on the day is refused; the next one is scanned.
  auto cracha = [&] {
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
      r.cracha = std::to_string(NovoCracha());
      const auto resp = envia(1, r.cracha);
      if (passo != kPassoCracha) return;
      r.recusas.push_back({resp.Mensagem(), false});
    }
  };
  if (passo == kPassoCracha) cracha();

  if (o_.rfid) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "982%03d%09lld", e.numero(), static_cast<long long>(d.idDia));
    r.tagRfid = tag;
    envia(2, r.tagRfid);
  }

  // An anomaly marked by a scanned command.
  if (o_.anomalias > 0 && Sorteio(rng) < o_.anomalias) {
    std::string comando;
    switch (Ate(rng, 4)) {
      case 0:
        r.sexoEnviado = d.sexo == "F" ? "M" : "F";
        comando = r.sexoEnviado == "M" ? "S1" : "S2";
        break;
      case 1:
        r.idadeEnviada = Faixa(d.mesesIdade) % 5 + 1;
        comando = "I" + std::to_string(r.idadeEnviada);
        break;
      case 2:
        r.racaEnviada = d.idRaca % 6 + 1;
        comando = "R" + std::to_string(r.racaEnviada);
        break;
      default: {
        static const char* kMotivos[] = {"CONTUSAO", "ABSCESSO", "MIIASE"};
        r.motivoManual = kMotivos[Ate(rng, 3)];
        comando = "DM" + r.motivoManual;
      }
    }
    r.anomalias.push_back(comando);
    envia(1, comando);
  }

  // Reading the animal again clears what the screen held of it: its tag and the commands
  // scanned for it are given again, so that the animal registered is the one intended.
  auto releAnimal = [&] {
    envia(1, "BC" + (r.sigla ? std::string("SB") : d.numero));
    if (passo == kPassoCracha) cracha();
    if (o_.rfid) envia(2, r.tagRfid);
    for (const std::string& comando : r.anomalias) envia(1, comando);
  };

  // Confirmation: every refusal is answered until the animal is registered. An animal left
  // unregistered keeps its lot a head short and the schedule from moving on, so it is given up
  // (and said so) only when the screen answers the same refusal again and again.
  std::string anterior;
  int repetidas = 0;
  for (int tentativa = 0; tentativa < 16; ++tentativa) {
    const auto resp = envia(1, "900000");
    r.msConfirmacao = resp.ms;
    const std::string m = resp.Mensagem();
    bool falhaEtiqueta = false;
    for (const auto& l : resp.antes)
      if (l.is_object() && l.value("evento", "") == "falha de etiqueta") falhaEtiqueta = true;
    if (m == "CONFIRMADO!" && !falhaEtiqueta) {
      r.confirmado = true;
      if (resp.linha.is_object() && resp.linha.contains("travaMs")) r.msTrava = resp.linha["travaMs"].get<double>();
      if (!r.sigla) ultimoBrinco = d.numero;
      return r;
    }
    const std::string recusa = falhaEtiqueta ? "falha de etiqueta" : m.empty() ? resp.Tecnica() : m;
    r.recusas.push_back({recusa, false});
    repetidas = recusa == anterior ? repetidas + 1 : 0;
    anterior = recusa;
    if (repetidas >= 3) break;
    if (r.sigla && m == "Brinco já foi lido") {
      // Another station used the lot's acronym first (a destination that does not define it
      // takes it once): the animal is still here, unregistered, so its document is read after
      // all, as when the acronym is refused at the reading.
      r.sigla = false;
      releAnimal();
      continue;
    }
    // A failed identification label removed the record: the label is the operator's to
    // mend, the animal is given up (and said so). The same animal already registered: done.
    if (falhaEtiqueta || m == "CONFIRMADO!" || m == "Brinco já foi lido") break;
    if (m == "Informe a IDADE para poder CONFIRMAR!" || m == "IDADE informada não cadastrada!!")
      envia(1, "I" + std::to_string(r.idadeEnviada ? r.idadeEnviada : Faixa(d.mesesIdade)));
    else if (m == "Informe o SEXO para poder CONFIRMAR!")
      envia(1, d.sexo == "F" ? "S2" : "S1");
    else if (m == "Informe o BRINCO para poder CONFIRMAR!")
      releAnimal();
    else if (m == "Informe o CRACHÁ para poder CONFIRMAR!")
      cracha();
    else if (m == "Informe a RAÇA para poder CONFIRMAR!") {
      // The document's breed, or the plant's first when it gives none.
      if (!r.racaEnviada) r.racaEnviada = d.idRaca ? d.idRaca : 1;
      envia(1, "R" + std::to_string(r.racaEnviada));
    } else if (m == "LOTE ENCERRADO!" || m == "Selecione o LOTE para poder CONFIRMAR!" ||
               m.rfind("D.I.A. do Lote ", 0) == 0) {
      // The screen's lot is not the animal's any more: the schedule's lot, and the animal again.
      envia(1, "F3");
      releAnimal();
    }
  }
  r.desistido = !r.confirmado && r.resposta != "Brinco já foi lido";
  return r;
}

}  // namespace morva::linesim
