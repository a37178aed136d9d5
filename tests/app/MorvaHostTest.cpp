#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "hostdb/DemoPlant.h"
#include "tests/devices/Pty.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// morva-host as a person runs it, on a data folder of its own.
class MorvaHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: CTest runs them at once.
    folder_ = fs::path(testing::TempDir()) /
              ("morva-host-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), MORVA_HOST_BIN);
    return test::RunProgram(args, {"XDG_DATA_HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                                   "MORVA_ROLE_PASSWORD_FILE=" + (folder_ / "role-password").string(),
                                   "MORVA_DB_PASSWORD="});
  }
  fs::path folder_;
};

// The tests that run the demo's service take turns on its port.
struct DemoPortTurn {
  int fd = open("/tmp/morva-demo-18087.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  DemoPortTurn() { flock(fd, LOCK_EX); }
  ~DemoPortTurn() { close(fd); }
};

// The demo plant's service port; another program holding it cannot be told apart here.
bool DemoPortFree() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(18087);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(probe);
  return free;
}

TEST_F(MorvaHost, AScreenshotIntoAFolderThatDoesNotExistFailsAtOnce) {
  const std::string picture = (folder_ / "nao-existe" / "tela.png").string();
  const auto [code, output] = Run({"--demo", "--offscreen", "--screenshot", picture});
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("a pasta de --screenshot não existe: " + (folder_ / "nao-existe").string()),
            std::string::npos)
      << output;
  // Nothing was started: not even the demo database.
  EXPECT_FALSE(fs::exists(folder_ / "morva" / "demo.db"));
}

// Offscreen, as the README's examples ask, the picture is the point: morva-host writes it and
// ends, modal or not.
TEST_F(MorvaHost, AnOffscreenScreenshotEndsTheSessionOnceWritten) {
  DemoPortTurn turn;
  for (const bool nonModal : {true, false}) {
    SCOPED_TRACE(nonModal);
    const std::string picture = (folder_ / (nonModal ? "n.png" : "m.png")).string();
    std::vector<std::string> args = {"--demo", "--offscreen", "--size", "1366x768", "--screenshot", picture};
    if (nonModal) args.push_back("--non-modal");
    const auto [code, output] = Run(args);
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("tela gravada em " + picture), std::string::npos) << output;
    EXPECT_GT(fs::file_size(picture), 1000u);
  }
}

TEST_F(MorvaHost, APasswordInTheServerAddressIsRefusedAndNeverPrinted) {
  const std::string connection = (folder_ / "host.txt").string();
  std::ofstream(connection) << "SERVER NAME=postgresql://morva:s3cr3t@127.0.0.1:1/host\r\nUSER NAME=morva\r\n"
                               "PASSWORD=\r\nDEFAULT COMPANY=1\r\n";
  chmod(connection.c_str(), 0600);
  const std::vector<std::vector<std::string>> ways = {
      {"--server", "postgresql://morva:s3cr3t@127.0.0.1:1/host", "--offscreen"},
      {"--server", "postgresql://127.0.0.1:1/host?password=s3cr3t", "--offscreen"},
      {"--connection", connection, "--offscreen"},
  };
  for (const auto& way : ways) {
    const auto [code, output] = Run(way);
    EXPECT_EQ(code, 1) << output;
    EXPECT_EQ(output.find("s3cr3t"), std::string::npos) << output;
    EXPECT_NE(output.find("não leva senha"), std::string::npos) << output;
    EXPECT_NE(output.find("PASSWORD="), std::string::npos) << output;
  }
}

// The station's readers as a plant wires them: device names that are links (as udev gives a
// USB reader), here to pseudo-terminals. Pulling a reader out is closing its pseudo-terminal;
// plugging it back is a new one behind the same link. The real control point, in its own
// morva-host process, must say so on its technical line and in its journal, find the device
// again by itself and read what it sends.
class LeitoresMorvaHost : public MorvaHost {
 protected:
  std::vector<nlohmann::json> Diario() const {
    std::ifstream in(diario_);
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  // Waits for the journal line `aceita` takes; the guard only keeps a broken build from
  // hanging the test.
  nlohmann::json Espera(const std::function<bool(const nlohmann::json&)>& aceita, test::ChildProcess& host) {
    for (int i = 0; i < 1500; ++i) {
      const auto linhas = Diario();
      for (size_t k = visto_; k < linhas.size(); ++k) {
        if (aceita(linhas[k])) {
          visto_ = k + 1;
          return linhas[k];
        }
      }
      if (!test::ProcessAlive(host.pid())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(diario_);
    const std::string diario((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ADD_FAILURE() << "the journal never had the line; morva-host said: " << host.output() << "\njournal:\n" << diario;
    return {};
  }
  nlohmann::json EsperaEvento(const std::string& evento, const std::string& detalhe, test::ChildProcess& host) {
    return Espera([&](const nlohmann::json& l) { return l["evento"] == evento && l["detalhe"] == detalhe; }, host);
  }
  // The device paths the process holds open.
  static std::vector<std::string> Descritores(pid_t pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const auto alvo = fs::read_symlink(e.path(), ec);
      if (!ec) out.push_back(alvo.string());
    }
    return out;
  }
  static bool Segura(pid_t pid, const std::string& caminho) {
    for (const std::string& d : Descritores(pid))
      if (d == caminho) return true;
    return false;
  }
  void Reconecta(std::unique_ptr<test::Pty>& pty, const std::string& link) {
    pty = std::make_unique<test::Pty>();
    fs::remove(link);
    fs::create_symlink(pty->path, link);
  }
  std::string diario_;
  size_t visto_ = 0;
};

TEST_F(LeitoresMorvaHost, AReaderPulledOutIsToldAndReadAgainWhenItIsBack) {
  test::UseTestRolePassword();
  test::TestDatabase db("sqlite");
  // The station's row keeps the port in 60 characters, as the host does: the links live in a
  // short folder of their own.
  char pasta[] = "/tmp/morva-leitores.XXXXXX";
  ASSERT_NE(mkdtemp(pasta), nullptr);
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove_all(p); }
  } remove{pasta};
  const std::string link1 = (remove.p / "codbar").string(), link2 = (remove.p / "rfid").string();
  auto r1 = std::make_unique<test::Pty>(), r2 = std::make_unique<test::Pty>();
  fs::create_symlink(r1->path, link1);
  fs::create_symlink(r2->path, link2);
  {
    auto raw = db.OpenRaw();
    hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 20;
    o.station = "ESTACAO-LEITORES";
    hostdb::LoadDemoPlant(*raw, o);
    raw->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 0, PORTA_LEITOR = :p1, "
                 "TIPO_LEITOR = 'S', STRING_INICIO_LEITOR = :i, STRING_FIM_LEITOR = :f, BITS_SEGUNDOS_LEITOR = 9600, "
                 "BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1, ATIVA_LEITOR_2 = 1, PORTA_LEITOR_2 = :p2, "
                 "TIPO_LEITOR_2 = 'S', STRING_FIM_LEITOR_2 = :f2, BITS_SEGUNDOS_LEITOR_2 = 9600, "
                 "BITS_DADOS_LEITOR_2 = 8, BITS_PARADA_LEITOR_2 = 1 WHERE ESTACAO = 'ESTACAO-LEITORES'",
                 {{"p1", Value(link1)}, {"i", Value("\x02")}, {"f", Value("\x03")}, {"p2", Value(link2)},
                  {"f2", Value("\r\n")}});
  }
  const std::string conexao = (folder_ / "host.txt").string();
  std::ofstream(conexao) << "SERVER NAME=" << db.params().server << "\nDEFAULT COMPANY=2\n";
  chmod(conexao.c_str(), 0600);
  diario_ = (folder_ / "diario.jsonl").string();
  test::ChildProcess host({MORVA_HOST_BIN, "--connection", conexao, "--offscreen", "--journal", diario_},
                          {"ClientName=ESTACAO-LEITORES", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + folder_.string(),
                           "XDG_DATA_HOME=" + folder_.string()});
  ASSERT_TRUE(host.WaitForLine("tela aberta", 60)) << host.output();

  r1->Write("\x02" "99887766\x03");
  EsperaEvento("leitor1", "99887766", host);
  for (const int leitor : {1, 2}) {
    SCOPED_TRACE(leitor);
    auto& pty = leitor == 1 ? r1 : r2;
    const std::string& link = leitor == 1 ? link1 : link2;
    const std::string nome = leitor == 1 ? "Leitor CodBar" : "Leitor RFID";
    const std::string fora =
        nome + " desconectado da porta \"" + link + "\". Ele volta a funcionar sozinho quando for reconectado.";
    const std::string velho = pty->path;
    ASSERT_TRUE(Segura(host.pid(), velho));
    pty->Unplug();
    fs::remove(link);  // as udev removes an unplugged device's link
    const auto desconexao = EsperaEvento("conexao", fora, host);
    EXPECT_EQ(desconexao["mensagemTecnica"]["texto"], fora);
    EXPECT_EQ(desconexao["mensagemTecnica"]["cor"], "#FF0000");

    Reconecta(pty, link);
    const auto volta = EsperaEvento("conexao", nome + " reconectado na porta \"" + link + "\".", host);
    EXPECT_EQ(volta["mensagemTecnica"]["cor"], "#FFFFFF");
    EXPECT_TRUE(Segura(host.pid(), pty->path));
    if (pty->path != velho) {
      EXPECT_FALSE(Segura(host.pid(), velho));
    }

    // What the reader sends after its return is read.
    if (leitor == 1) {
      pty->Write("\x02" "F2\x03");
      EXPECT_EQ(EsperaEvento("leitor1", "F2", host)["atalhoAcionado"], 113);
    } else {
      pty->Write("982000000000777\r\n");
      EsperaEvento("leitor2", "982000000000777", host);
    }
  }
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(30), 0) << host.output();
}

// A reader that queued an operator's scans while the screen was busy: ear tag A, "900000",
// ear tag C, "DMCONTUSAO", "900000", the second half sent while A's confirmation waits for a
// slow EcoTrace answer (company 2 reports each animal at once). Every packet is handled in
// the order the reader sent it: C is never read inside A's confirmation, and C's
// disqualification never lands on A.
class RajadasMorvaHost : public LeitoresMorvaHost, public testing::WithParamInterface<std::string> {};

TEST_P(RajadasMorvaHost, BurstsDuringASlowEcoTraceAnswerAreHandledInArrivalOrder) {
  if (!test::TestDatabase::Available(GetParam())) GTEST_SKIP() << "no PostgreSQL cluster";
  constexpr int kRodadas = 100;
  test::UseTestRolePassword();
  test::TestDatabase db(GetParam());
  sim::EcoTraceSim servico;
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  const std::string correlacao = "/api/v1/abate/correlacionamento";
  // Short, to keep the test fast; every second half of a round is written inside it.
  servico.Configure({{"answers", {{correlacao, {{"delayMs", 60}}}}}});
  servico.SetHistoryLimit(4 * kRodadas + 100);
  char pasta[] = "/tmp/morva-rajadas.XXXXXX";
  ASSERT_NE(mkdtemp(pasta), nullptr);
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove_all(p); }
  } remove{pasta};
  const std::string link = (remove.p / "codbar").string();
  test::Pty leitor;
  fs::create_symlink(leitor.path, link);
  std::vector<std::string> brincos;
  {
    auto raw = db.OpenRaw();
    hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 4 * kRodadas + 40;
    o.station = "ESTACAO-RAJADAS";
    o.ecotraceUrl = url;
    hostdb::LoadDemoPlant(*raw, o);
    raw->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 0, PORTA_LEITOR = :p, "
                 "TIPO_LEITOR = 'S', STRING_INICIO_LEITOR = :i, STRING_FIM_LEITOR = :f, BITS_SEGUNDOS_LEITOR = 9600, "
                 "BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1, ATIVA_LEITOR_2 = 0 WHERE ESTACAO = 'ESTACAO-RAJADAS'",
                 {{"p", Value(link)}, {"i", Value("\x02")}, {"f", Value("\x03")}});
    // Nothing on the way asks a person: the badge is read at the second point, no label or
    // hide label is printed here, no gender is asked; the report goes at once.
    raw->Execute("UPDATE MORVA_PEC.PARAMETROS SET PONTO_LEITURA_CRACHA_RASTREAB = 2, "
                 "METODO_IDENTIFICA_ANIMAL_ABATE = 'C', INFORMA_GENERO_PRIMEIRO_PONTO = 0, "
                 "IMPRIMIR_ETIQUETA_COURO_P1 = 0, INFORMAR_VEICULO_PONTO1 = 0, ENVIAR_ECOTRACE_DEPOIS = 0 "
                 "WHERE CODIGO_EMPRESA = 2");
    // The day's documents in the order the schedule takes their lots.
    const DataSet q = raw->Query(
        "SELECT D.NUMERO_DIA FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
        "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = G.ID_LOTE_ABATE "
        "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
        "WHERE L.DATA = :d AND O.CODIGO_EMPRESA = 2 AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE R "
        "WHERE R.ID_DIA = D.ID_DIA) ORDER BY L.SEQUENCIA, D.ID_DIA",
        {{"d", Value(o.date)}});
    for (int i = 0; i < q.RecordCount(); ++i) brincos.push_back(q.TextAt(i, 0));
  }
  ASSERT_GE(brincos.size(), 2u * kRodadas);
  const std::string conexao = (folder_ / "host.txt").string();
  std::ofstream(conexao) << "SERVER NAME=" << db.params().server << "\nDEFAULT COMPANY=2\n";
  chmod(conexao.c_str(), 0600);
  diario_ = (folder_ / "diario.jsonl").string();
  test::ChildProcess host({MORVA_HOST_BIN, "--connection", conexao, "--offscreen", "--journal", diario_},
                          {"ClientName=ESTACAO-RAJADAS", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + folder_.string(),
                           "XDG_DATA_HOME=" + folder_.string(), "XDG_CONFIG_HOME=" + folder_.string()});
  ASSERT_TRUE(host.WaitForLine("tela aberta", 60)) << host.output();

  auto relatos = [&] {
    int n = 0;
    for (const auto& r : servico.Requests()) n += r["path"] == correlacao;
    return n;
  };
  // The readings' journal lines in the order they were handled, read as the journal grows.
  std::vector<std::string> tratados;
  std::ifstream diario;
  std::string parcial;
  auto esperaTratados = [&](size_t n) {
    for (int i = 0; i < 60000 && tratados.size() < n; ++i) {
      if (!diario.is_open()) diario.open(diario_);
      diario.clear();
      for (std::string l; std::getline(diario, l);) {
        if (diario.eof()) {  // a line still being written
          parcial += l;
          break;
        }
        const auto j = nlohmann::json::parse(parcial + l);
        parcial.clear();
        if (j["evento"] == "leitor1") tratados.push_back(j["detalhe"].get<std::string>());
      }
      if (tratados.size() >= n || !test::ProcessAlive(host.pid())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return tratados.size() >= n;
  };
  auto pacote = [](const std::string& t) { return "\x02" + t + "\x03"; };
  std::vector<std::string> enviados;
  for (int r = 0; r < kRodadas; ++r) {
    ASSERT_TRUE(esperaTratados(enviados.size())) << "round " << r << ": " << host.output();
    const std::string a = brincos[2 * r], c = brincos[2 * r + 1];
    // The operator's queued scans, as the reader sends them: one after the other, a
    // millisecond apart (a serial line's pace is slower still), so that the rest lands while A
    // is being read or its confirmation waits for the answer.
    leitor.Write(pacote(a) + pacote("900000"));
    for (const std::string& t : {c, std::string("DMCONTUSAO"), std::string("900000")}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      leitor.Write(pacote(t));
    }
    for (const std::string& t : {a, std::string("900000"), c, std::string("DMCONTUSAO"), std::string("900000")})
      enviados.push_back(t);
  }
  ASSERT_TRUE(esperaTratados(enviados.size())) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(30), 0) << host.output();

  int foraDeOrdem = 0;
  for (size_t i = 0; i < enviados.size(); ++i) foraDeOrdem += i >= tratados.size() || tratados[i] != enviados[i];
  EXPECT_EQ(foraDeOrdem, 0) << "handled: " << testing::PrintToString(tratados);
  EXPECT_EQ(relatos(), 2 * kRodadas);
  // Each animal was read before its confirmation: A without the disqualification, C with it.
  auto c = db.Open();
  int comDesclassificacao = 0;
  for (int r = 0; r < kRodadas; ++r) {
    for (int k : {0, 1}) {
      const DataSet h = c->Query(
          "SELECT COUNT(H.ID_REGISTRO_ABATE), COUNT(DISTINCT R.ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE R "
          "JOIN MORVA_PEC.DIA D "
          "ON D.ID_DIA = R.ID_DIA LEFT JOIN MORVA_PEC.HISTORICO_ANOMALIA H ON H.ID_REGISTRO_ABATE = "
          "R.ID_REGISTRO_ABATE AND H.MOTIVO_DESCLASSIFICACAO = 'CONTUSAO' WHERE D.NUMERO_DIA = :n",
          {{"n", Value(brincos[2 * r + k])}});
      ASSERT_EQ(h.ValueAt(0, 1).ToInt64(), 1) << brincos[2 * r + k] << " was not registered once";
      if (k == 0) EXPECT_EQ(h.ValueAt(0, 0).ToInt64(), 0) << brincos[2 * r] << " took the next animal's reason";
      else comDesclassificacao += h.ValueAt(0, 0).ToInt64() > 0;
    }
  }
  // Where the lot's destination disqualifies for it, C carries the reason.
  EXPECT_GT(comDesclassificacao, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RajadasMorvaHost, ::testing::Values("sqlite", "postgres"), test::BackendName);

// The first signal ends the session even when it comes while a notice waits for its OK:
// here the warning that the station's reader is not there, shown before the screen.
TEST_F(MorvaHost, ASignalWhileANoticeIsUpEndsTheSession) {
  test::UseTestRolePassword();
  test::TestDatabase db("sqlite");
  {
    auto raw = db.OpenRaw();
    hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 10;
    o.station = "ESTACAO-SINAL";
    hostdb::LoadDemoPlant(*raw, o);
    raw->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 0, TIPO_LEITOR = 'S', "
                 "PORTA_LEITOR = :p WHERE ESTACAO = 'ESTACAO-SINAL'",
                 {{"p", Value("/dev/morva-sem-leitor")}});
  }
  const std::string conexao = (folder_ / "host.txt").string();
  std::ofstream(conexao) << "SERVER NAME=" << db.params().server << "\nDEFAULT COMPANY=1\n";
  chmod(conexao.c_str(), 0600);
  test::ChildProcess host({MORVA_HOST_BIN, "--connection", conexao, "--offscreen"},
                          {"ClientName=ESTACAO-SINAL", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + folder_.string(),
                           "XDG_DATA_HOME=" + folder_.string(), "XDG_CONFIG_HOME=" + folder_.string()});
  ASSERT_TRUE(host.WaitForLine("tela aberta", 60)) << host.output();
  ASSERT_NE(host.output().find("Advertência"), std::string::npos) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(20), 0) << host.output();
}

// Without its EcoTrace service the demo would fail every confirmation, and a menu launch has
// no terminal to read a warning: the demo starts the service itself, and stops it with the
// screen.
TEST_F(MorvaHost, TheDemoStartsItsServiceAndStopsItWithTheScreen) {
  DemoPortTurn turn;
  if (!DemoPortFree()) GTEST_SKIP() << "127.0.0.1:18087 is in use (a scripts/run?)";
  test::ChildProcess host({MORVA_HOST_BIN, "--demo", "--offscreen"},
                          {"XDG_DATA_HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                           "MORVA_ROLE_PASSWORD_FILE=", "MORVA_DB_PASSWORD="});
  ASSERT_TRUE(host.WaitForLine("tela aberta")) << host.output();
  EXPECT_FALSE(DemoPortFree());
  const std::vector<pid_t> children = test::ChildrenOf(host.pid());
  ASSERT_EQ(children.size(), 1u) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.output();
  const std::string output = host.output();
  const size_t started = output.find("serviço EcoTrace da demonstração iniciado em http://127.0.0.1:18087");
  EXPECT_NE(started, std::string::npos) << output;
  EXPECT_LT(started, output.find("tela aberta")) << output;
  EXPECT_FALSE(test::ProcessAlive(children[0]));
  EXPECT_TRUE(DemoPortFree());
  // Its messages went to its log in the demo's folder.
  std::ifstream log(folder_ / "morva" / "ecotrace-sim.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ouvindo em"), std::string::npos) << text;
}

// Where the service cannot be started, the reason is said before the screen opens (in a
// window when there is a screen; offscreen on the terminal only).
TEST_F(MorvaHost, TheDemoSaysWhyItsServiceCouldNotStart) {
  DemoPortTurn turn;
  if (!DemoPortFree()) GTEST_SKIP() << "127.0.0.1:18087 is in use (a scripts/run?)";
  // morva-host alone in a folder: no morva-ecotrace-sim beside it.
  const fs::path alone = folder_ / "bin" / "morva-host";
  fs::create_directories(alone.parent_path());
  fs::copy_file(MORVA_HOST_BIN, alone);
  const std::string module = (fs::path(MORVA_HOST_BIN).parent_path() / "libPontoControleRastreabilidade.so").string();
  test::ChildProcess host({alone.string(), "--demo", "--offscreen", "--module", module},
                          {"XDG_DATA_HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                           "MORVA_ROLE_PASSWORD_FILE=", "MORVA_DB_PASSWORD="});
  ASSERT_TRUE(host.WaitForLine("tela aberta")) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.output();
  const std::string output = host.output();
  const size_t warning = output.find(
      "O serviço EcoTrace da demonstração não responde em http://127.0.0.1:18087 e não pôde ser iniciado: o "
      "programa morva-ecotrace-sim não está ao lado de morva-host (" + alone.parent_path().string() + ")");
  EXPECT_NE(warning, std::string::npos) << output;
  EXPECT_NE(output.find("morva-ecotrace-sim --port 18087"), std::string::npos) << output;
  EXPECT_LT(warning, output.find("tela aberta")) << output;
}

}  // namespace
}  // namespace morva
