// morva-linesim: drives the real control point at line speed on one or more stations and
// checks, from what a plant sees (journals, database rows, label bytes), that every animal a
// screen acknowledged is registered once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "morva/Versao.h"
#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/ConnectionParams.h"
#include "platform/db/DatabaseError.h"
#include "tools/morva-linesim/EstacaoLinha.h"
#include "tools/morva-linesim/FilaEcotrace.h"
#include "tools/morva-linesim/ImpressoraCaptura.h"
#include "tools/morva-linesim/Opcoes.h"
#include "tools/morva-linesim/PlantaLinha.h"
#include "tools/morva-linesim/Relatorio.h"
#include "tools/morva-linesim/Simulacao.h"

namespace fs = std::filesystem;
using namespace morva::linesim;

namespace {

std::string PastaDoPrograma() {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "." : self.parent_path().string();
}

// The build's program when it is there, else the one beside morva-linesim (an installation).
std::string Programa(const std::string& escolhido, const char* daConstrucao, const char* nome) {
  if (!escolhido.empty()) return escolhido;
  std::error_code ec;
  if (fs::exists(daConstrucao, ec)) return daConstrucao;
  return PastaDoPrograma() + "/" + nome;
}

// A stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) stops every process the simulator started
// (stations, service, print server) and removes the connection file before it ends, as the
// normal end does. The handler only wakes a thread; that thread does the work.
int sinalPipe[2] = {-1, -1};
std::mutex arquivoMutex;
std::string arquivoConexao;  // the file holding the login's password while it exists
std::string pastaImpressora;  // the print server's temporary folder

void AoSinal(int sig) {
  const unsigned char c = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(sinalPipe[1], &c, 1);
}

std::vector<pid_t> Filhos() {
  std::vector<pid_t> filhos;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string linha;
    std::getline(stat, linha);
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    const size_t fim = linha.rfind(')');
    if (fim == std::string::npos) continue;
    std::istringstream resto(linha.substr(fim + 1));
    std::string estado;
    pid_t pai = 0;
    resto >> estado >> pai;
    if (pai == getpid()) filhos.push_back(static_cast<pid_t>(std::stol(nome)));
  }
  return filhos;
}

bool Terminou(pid_t pid) {
  const pid_t r = waitpid(pid, nullptr, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

[[noreturn]] void EncerraPorSinal(int sig) {
  std::cerr << "morva-linesim: sinal " << sig << " recebido: parando as estações, o serviço e a impressora\n";
  {
    std::lock_guard lock(arquivoMutex);
    if (!arquivoConexao.empty()) {
      std::error_code ec;
      fs::remove(arquivoConexao, ec);
    }
  }
  // A station started meanwhile is found on the next round.
  for (int rodada = 0; rodada < 3; ++rodada) {
    const std::vector<pid_t> filhos = Filhos();
    if (filhos.empty()) break;
    for (const pid_t f : filhos) kill(f, SIGTERM);
    const auto inicio = std::chrono::steady_clock::now();
    for (const pid_t f : filhos) {
      while (!Terminou(f)) {
        if (std::chrono::steady_clock::now() - inicio > std::chrono::seconds(20)) {
          kill(f, SIGKILL);
          waitpid(f, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  {
    // Its folder, once the print server has stopped.
    std::lock_guard lock(arquivoMutex);
    std::error_code ec;
    if (!pastaImpressora.empty()) fs::remove_all(pastaImpressora, ec);
  }
  std::cerr.flush();
  // Ends as the signal would have ended it, so that the caller sees which.
  signal(sig, SIG_DFL);
  kill(getpid(), sig);
  _exit(128 + sig);
}

void VigiaSinais() {
  if (pipe2(sinalPipe, O_CLOEXEC) != 0) return;
  std::thread([] {
    unsigned char c = 0;
    while (read(sinalPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    EncerraPorSinal(c);
  }).detach();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, AoSinal);
}

size_t ContaEtiquetas(const std::string& bytes) {
  size_t n = 0;
  for (size_t p = 0; (p = bytes.find("^XA", p)) != std::string::npos; p += 3) ++n;
  return n;
}

const char* const kCaminhoCorrelacao = "/api/v1/abate/correlacionamento";

struct Correlacoes {
  size_t enviadas = 0, vazias = 0;
  std::string primeiraVazia;
  std::vector<nlohmann::json> corpos;  // in arrival order; null where the body is not JSON
};

// The correlation bodies in the substitute service's request log, and those that say nothing
// of the animal (no lot, date, sequence or producer).
Correlacoes ConfereCorrelacoes(const std::string& log) {
  Correlacoes c;
  std::ifstream in(log);
  std::string linha;
  while (std::getline(in, linha)) {
    nlohmann::json pedido;
    try {
      pedido = nlohmann::json::parse(linha);
    } catch (const std::exception&) {
      continue;
    }
    if (pedido.value("path", "") != kCaminhoCorrelacao) continue;
    ++c.enviadas;
    bool vazia = true;
    c.corpos.emplace_back();
    try {
      const auto corpo = nlohmann::json::parse(pedido.value("body", ""));
      c.corpos.back() = corpo;
      vazia = !corpo.is_object() || !corpo.value("v_dt_abate", nlohmann::json()).is_string() ||
              corpo.value("v_nr_lote_abate", "").empty() || corpo.value("v_forn_cpf_cnpj", "").empty() ||
              corpo.value("v_nr_sequencial", 0) <= 0;
    } catch (const std::exception&) {
    }
    if (vazia && c.vazias++ == 0) c.primeiraVazia = pedido.value("body", "");
  }
  return c;
}

int Executa(const Opcoes& o) {
  // The work folder: journals, labels, the stations' output; kept for a person to read.
  std::string pasta = o.pasta;
  if (pasta.empty()) {
    char modelo[] = "/tmp/morva-linesim.XXXXXX";
    if (!mkdtemp(modelo)) throw morva::MorvaError("mkdtemp falhou");
    pasta = modelo;
  } else {
    fs::create_directories(pasta);
  }
  pasta = fs::absolute(pasta).string();
  morva::PrepararPastaPrivada(pasta);

  morva::db::ConnectionParams login;
  login.server = o.banco.empty() ? "sqlite:" + pasta + "/linha.db" : o.banco;
  login.user = o.usuario;
  if (!o.arquivoSenha.empty()) {
    const std::string t = morva::LeArquivoPrivado(o.arquivoSenha, "a senha do banco", 4096);
    login.password = t.substr(0, t.find_first_of("\r\n"));
  } else if (const char* env = std::getenv("MORVA_DB_PASSWORD")) {
    login.password = env;
  }
  const bool postgres = morva::db::BackendOf(login.server) == morva::db::Backend::Postgres;
  // A database of the run's own keeps its role password beside it, unless the installation's
  // setting is named.
  const char* papel = std::getenv("MORVA_ROLE_PASSWORD_FILE");
  if (o.banco.empty() && (!papel || !*papel)) setenv("MORVA_ROLE_PASSWORD_FILE", (pasta + "/role-password").c_str(), 1);

  const std::string host = Programa(o.host, MORVA_HOST_BIN, "morva-host");
  const std::string ecotraceSim = Programa(o.ecotraceSim, MORVA_ECOTRACE_SIM_BIN, "morva-ecotrace-sim");

  std::vector<std::string> extraSim;
  if (o.ecotraceAtrasoMs > 0)
    extraSim = {"--delay", std::string(kCaminhoCorrelacao) + "=" + std::to_string(o.ecotraceAtrasoMs)};
  ServicoEcotrace servico(ecotraceSim, pasta + "/ecotrace.jsonl", extraSim);
  servico.Inicia();
  const std::string url = servico.url();
  ImpressoraCaptura impressoras(o.estacoes);
  {
    std::lock_guard lock(arquivoMutex);
    pastaImpressora = fs::path(impressoras.socket()).parent_path().parent_path().string();
  }

  PlantaLinha planta(login);
  std::cerr << "morva-linesim: preparando a planta em " << morva::db::ServerForDisplay(login.server) << "\n";
  planta.Prepara(o, url);
  std::vector<std::unique_ptr<EstacaoLinha>> estacoes;
  for (int i = 1; i <= o.estacoes; ++i) estacoes.push_back(std::make_unique<EstacaoLinha>(i, pasta));
  planta.CadastraEstacoes(estacoes, o.rfid);

  // The "enviar depois" mode: the senders run beside the stations from the start; the outage
  // and the kills are timed from the line's start.
  std::unique_ptr<EnviosEcotrace> envios;
  if (o.enviarDepois) {
    envios = std::make_unique<EnviosEcotrace>(Programa(o.envio, MORVA_ECOTRACE_ENVIO_BIN, "morva-ecotrace-envio"),
                                              login, pasta, o.envios, o.envioTempoLimite);
    envios->Inicia();
  }
  std::unique_ptr<VigiaFila> vigia;
  if (o.enviarDepois || o.foraInicio >= 0) {
    OpcoesFila of;
    of.foraInicio = o.foraInicio;
    of.foraDuracao = o.foraDuracao;
    of.mortes = o.matarEnvio;
    of.semente = o.semente;
    vigia = std::make_unique<VigiaFila>(login, servico, envios.get(), of);
  }

  // The connection file holds the login's password: gone once the stations are.
  const std::string conexao = pasta + "/conexao.txt";
  {
    std::lock_guard lock(arquivoMutex);
    arquivoConexao = conexao;
  }
  struct ApagaNoFim {
    std::string caminho;
    ~ApagaNoFim() {
      std::error_code ec;
      fs::remove(caminho, ec);
    }
  } apagaConexao{conexao};

  // One company's day after the other: each station logs in to the company, works through its
  // documents and closes; its printer's bytes of that while are the company's labels.
  std::vector<int> empresas;
  for (int e : PlantaLinha::kEmpresas)
    if (o.empresa == 0 || o.empresa == e) empresas.push_back(e);
  std::vector<ResultadoAnimal> resultados;
  std::vector<std::string> falhas;
  std::vector<PlantaLinha::Conferencia> conferencias;
  std::vector<size_t> impressos(estacoes.size(), 0);  // bytes each printer held before the company's turn
  std::vector<std::string> todas(estacoes.size());
  double segundos = 0;
  int64_t cracha = planta.PrimeiroCracha();
  if (vigia) vigia->Inicia();
  for (int empresa : empresas) {
    std::deque<Documento> fila = planta.DocumentosEsperando(empresa);
    morva::GravaArquivoSemSeguirLinks(conexao,
                                      "SERVER NAME=" + login.server + "\nUSER NAME=" + login.user + "\nPASSWORD=" +
                                          login.password + "\nDEFAULT COMPANY=" + std::to_string(empresa) + "\n",
                                      0600);
    std::cerr << "morva-linesim: empresa " << empresa << ": " << o.estacoes << " estação(ões), " << fila.size()
              << " D.I.A.s esperando em " << planta.dia().ToDateText() << ", EcoTrace em " << url << ", pasta "
              << pasta << "\n";
    for (auto& e : estacoes) {
      const std::string tmp = pasta + "/tmp-" + e->nome();
      morva::PrepararPastaPrivada(tmp);
      e->Inicia(host, conexao,
                {"ClientName=" + e->nome(), "LPDEST=" + ImpressoraCaptura::Fila(e->numero()),
                 "CUPS_SERVER=" + impressoras.socket(), "TMPDIR=" + tmp, "XDG_CONFIG_HOME=" + tmp,
                 "QT_QPA_PLATFORM=offscreen"});
    }
    Simulacao sim(o, std::move(fila), estacoes, static_cast<int>(resultados.size()), cracha);
    const auto daEmpresa = sim.Executa([&o](const ResultadoAnimal& r) {
      if (!o.silencioso) std::cout << Relatorio::LinhaAnimal(r) << std::endl;
    });
    for (auto& e : estacoes) e->Encerra();
    cracha = sim.proximoCracha();
    segundos += sim.segundos();
    falhas.insert(falhas.end(), sim.falhas().begin(), sim.falhas().end());

    // Jobs reach the printers' files a little after the screen sent them.
    std::vector<size_t> esperadas(estacoes.size(), 0);
    if (planta.ImprimeIdentificacao(empresa))
      for (const auto& r : daEmpresa)
        if (r.confirmado) ++esperadas[static_cast<size_t>(r.estacao - 1)];
    std::vector<std::string> etiquetas(estacoes.size());
    for (int tentativa = 0; tentativa < 300; ++tentativa) {
      bool chegaram = true;
      for (size_t i = 0; i < estacoes.size(); ++i) {
        todas[i] = impressoras.Capturado(static_cast<int>(i) + 1);
        etiquetas[i] = todas[i].substr(std::min(impressos[i], todas[i].size()));
        if (ContaEtiquetas(etiquetas[i]) < esperadas[i]) chegaram = false;
      }
      if (chegaram) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (size_t i = 0; i < estacoes.size(); ++i) impressos[i] = todas[i].size();
    resultados.insert(resultados.end(), daEmpresa.begin(), daEmpresa.end());
    conferencias.push_back(planta.Confere(empresa, daEmpresa, etiquetas));
    if (!sim.parada().empty()) {
      // A stalled line ends the run: the check of what was written is still made and told.
      std::cerr << "morva-linesim: " << sim.parada() << "\n";
      break;
    }
  }
  for (size_t i = 0; i < estacoes.size(); ++i)
    std::ofstream(pasta + "/etiquetas-" + estacoes[i]->nome() + ".zpl", std::ios::binary) << todas[i];

  nlohmann::ordered_json ecotrace;
  if (vigia) {
    bool vazia = true;
    if (o.enviarDepois) {
      std::cerr << "morva-linesim: esperando a fila do EcoTrace esvaziar\n";
      vazia = vigia->EsperaEsvaziar(std::chrono::seconds(static_cast<int64_t>(o.esperaFila)));
    }
    vigia->Para();
    if (envios) envios->Encerra(std::chrono::seconds(30));
    if (!vazia)
      falhas.push_back("a fila do EcoTrace não esvaziou em " + std::to_string(static_cast<int>(o.esperaFila)) +
                       " s depois da linha");
    if (!vigia->erro().empty()) falhas.push_back(vigia->erro());
    if (vigia->mortes() < o.matarEnvio)
      falhas.push_back("só " + std::to_string(vigia->mortes()) + " de " + std::to_string(o.matarEnvio) +
                       " mortes do enviador: a fila esvaziou antes (--ecotrace-atraso a faz durar mais)");
    auto r1 = [](double v) { return std::round(v * 10) / 10; };
    ecotrace["modo"] = o.enviarDepois ? "enviar depois" : "direto";
    ecotrace["envios"] = o.enviarDepois ? o.envios : 0;
    if (o.foraInicio >= 0)
      ecotrace["fora"] = {{"pedidoInicioS", o.foraInicio}, {"pedidoDuracaoS", o.foraDuracao},
                          {"deS", r1(vigia->foraDe())}, {"ateS", r1(vigia->foraAte())},
                          {"duracaoS", vigia->foraAte() >= 0 ? r1(vigia->foraAte() - vigia->foraDe()) : -1.0}};
    ecotrace["filaMaxima"] = vigia->filaMaxima();
    ecotrace["mortesDoEnviador"] = vigia->mortes();
    ecotrace["semRespostaDoEnviador"] = envios ? envios->SemResposta() : 0;
    ecotrace["esvaziouEmS"] = r1(vigia->drenagem());
  }

  // Every report the run caused carries its animal: none empty, one per registered animal.
  const auto correlacoes = ConfereCorrelacoes(pasta + "/ecotrace.jsonl");
  if (o.enviarDepois) {
    // Each record's report once, in order, as the direct mode sends it: at most once more per
    // kill of a sender and per exchange it logged as unanswered after the report had left.
    std::vector<bool> reconhecidos(correlacoes.corpos.size(), false);
    int repetidos = 0;
    for (auto& c : conferencias) {
      planta.ConfereSaida(c, correlacoes.corpos, reconhecidos);
      repetidos += c.repetidos;
    }
    const auto estranhos = std::count(reconhecidos.begin(), reconhecidos.end(), false);
    if (estranhos > 0)
      falhas.push_back(std::to_string(estranhos) +
                       " correlacionamento(s) recebidos que não são, membro a membro, o que o modo direto envia "
                       "para um registro da execução");
    const int semResposta = envios ? envios->SemResposta() : 0;
    if (repetidos > vigia->mortes() + semResposta)
      falhas.push_back(std::to_string(repetidos) + " correlacionamento(s) repetidos para " +
                       std::to_string(vigia->mortes()) + " morte(s) do enviador e " + std::to_string(semResposta) +
                       " envio(s) sem resposta depois de sair");
    ecotrace["recebidos"] = correlacoes.enviadas;
    ecotrace["repetidos"] = repetidos;
  }
  size_t confirmados = 0;
  for (const auto& r : resultados) confirmados += r.confirmado ? 1 : 0;
  if (correlacoes.vazias > 0)
    falhas.push_back(std::to_string(correlacoes.vazias) + " de " + std::to_string(correlacoes.enviadas) +
                     " correlacionamento(s) enviados ao EcoTrace sem os dados do animal (primeiro: " +
                     correlacoes.primeiraVazia + ")");
  if (correlacoes.enviadas < confirmados)
    falhas.push_back(std::to_string(confirmados) + " animais confirmados, mas só " +
                     std::to_string(correlacoes.enviadas) + " correlacionamento(s) recebidos pelo EcoTrace");
  std::cerr << "morva-linesim: " << correlacoes.enviadas << " correlacionamento(s) recebidos pelo EcoTrace, "
            << correlacoes.vazias << " vazio(s)\n";

  Relatorio::Execucao ex;
  ex.estacoes = o.estacoes;
  ex.banco = postgres ? "postgresql" : "sqlite";
  ex.segundos = segundos;
  ex.falhas = falhas;
  ex.ecotrace = ecotrace;
  const auto resumo = Relatorio::Resumo(ex, resultados, conferencias);
  std::cout << Relatorio::Texto(resumo) << std::flush;
  if (!o.json.empty()) std::ofstream(o.json) << resumo.dump(2) << "\n";
  return resumo["ok"].get<bool>() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Opcoes o;
  try {
    o = Opcoes::Le(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "morva-linesim: " << e.what() << "\n" << kUso;
    return 2;
  }
  if (o.ajuda) {
    std::cout << kUso;
    return 0;
  }
  if (o.versao) {
    std::cout << "morva-linesim " << morva::kVersao << "\n";
    return 0;
  }
  signal(SIGPIPE, SIG_IGN);
  VigiaSinais();
  try {
    return Executa(o);
  } catch (const morva::db::DatabaseError& e) {
    std::cerr << "morva-linesim: " << morva::TextoExibido(e.Explicacao()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "morva-linesim: " << morva::TextoExibido(e.what()) << "\n";
  }
  return 1;
}
