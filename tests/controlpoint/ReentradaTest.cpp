// No handler runs inside another: a reader packet, a key and the clearing timer's tick that
// arrive while a confirmation waits (for the EcoTrace answer, in a repaint) are handled after
// it, in order, and the confirmation's record and answer stay whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controlpoint/TDiarioOperador.h"
#include "integration/TFMXEcoTrace.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tests/support/Componente.h"
#include "devices/TComDataPacket.h"
#include "platform/forms/Style.h"
#include "platform/forms/TButton.h"

namespace morva::test {
namespace {

using namespace controlpoint;

class Reentrada : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
    // An RFID reader whose refusal arms the 2-second clearing timer; no serial port opened.
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, ATIVA_LEITOR_2) "
        "VALUES (:e, 1, 1, 1)",
        {{"e", Value(kEstacao)}});
    Abatido(900, 11, 1, 1, "982000000000001");
    diarioArquivo_ = testing::TempDir() + "/diario-reentrada-" + std::to_string(getpid()) + ".jsonl";
    std::remove(diarioArquivo_.c_str());
    diario_ = std::make_unique<TDiarioOperador>(diarioArquivo_);
  }
  void TearDown() override {
    services_.onPaintNow = nullptr;
    PontoControleFixture::TearDown();
  }
  // A service whose report answer takes `ms`: the confirmation waits and repaints meanwhile.
  void EcoTraceLento(sim::EcoTraceSim& servico, int ms) {
    ConfiguraEcoTrace("http://127.0.0.1:" + std::to_string(servico.Start()));
    sim::Answer lenta;
    lenta.body = R"({"success":true,"msg":"Recebido"})";
    lenta.delayMs = ms;
    servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", lenta);
  }
  void ConfiguraEcoTrace(const std::string& url) {
    TFMXEcoTrace::EsqueceTokens();
    Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09', RG_INSCRICAO = 'IE-77' WHERE ID_ENTIDADE = 1");
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
        "(1, 'ECOTRACE', 'u@x', 's', :u)",
        {{"u", Value(url)}});
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
        "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', :s)",
        {{"s", Value(url + "/api/EnviaCorrelacionamentoAbate")}});
  }
  // The screen with lot 101, an ear tag read and an RFID tag refused, then another tag read
  // that passes (so the confirmation may go): the clearing timer runs, 10 ms short of its tick.
  TF_PontoControleRastreabilidade1& QuaseNoTique() {
    auto& t = Abre();
    t.diario = diario_.get();
    DialogoEscolhe(101);
    t.Type(forms::vk::F1 + 2);
    t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345671");
    t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000001");
    EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
    t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000077");
    EXPECT_NE(Componente<forms::TEdit>(t, "edtIdentificadorRFID").color, forms::colors::Red);
    EXPECT_TRUE(Componente<forms::TTimer>(t, "TimerLimpaMensagem").enabled);
    relogio_->Avanca(1990);
    return t;
  }
  std::vector<nlohmann::json> Diario() {
    std::ifstream in(diarioArquivo_);
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  int Registros() {
    return static_cast<int>(Db().Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE").ValueAt(0, 0).ToInt64());
  }
  // The journal's lines from the confirming reading on: event, detail and message of each.
  std::vector<std::string> DesdeAConfirmacao() {
    std::vector<std::string> out;
    bool dentro = false;
    for (const auto& j : Diario()) {
      dentro = dentro || j["detalhe"] == "900000";
      if (dentro)
        out.push_back(j["evento"].get<std::string>() + " " + j["detalhe"].get<std::string>() + " [" +
                      j["mensagem"]["texto"].get<std::string>() + "]");
    }
    return out;
  }

  std::string diarioArquivo_;
  std::unique_ptr<TDiarioOperador> diario_;
};

// The line's fault: "900000" confirmed, its record written, and its journal line showed an
// empty message because the clearing timer ran inside it when the screen let the event loop
// turn. Its tick now comes after, as does a reading and a key that arrived with it.
TEST_P(Reentrada, TheClearingTimerAndAReadingWaitForTheConfirmation) {
  sim::EcoTraceSim servico;
  EcoTraceLento(servico, 150);
  auto& t = QuaseNoTique();
  const int antes = Registros();
  bool injetado = false;
  services_.onPaintNow = [&] {
    if (injetado) return;
    injetado = true;
    EXPECT_TRUE(t.Handling());
    relogio_->Avanca(20);  // the tick is due
    t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345682");
    t.Type(forms::vk::F1 + 3);
  };
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
  ASSERT_TRUE(injetado);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "");
  EXPECT_EQ(Registros(), antes + 1);
  const std::vector<std::string> esperado = {
      "leitor1 900000 [CONFIRMADO!]",
      "timer TimerLimpaMensagem []",
      "leitor1 1053100012345682 []",
      "tecla F4 []",
  };
  auto linhas = DesdeAConfirmacao();
  ASSERT_EQ(linhas.size(), esperado.size()) << testing::PrintToString(linhas);
  for (size_t i = 0; i < esperado.size(); ++i) {
    // The later lines' messages belong to their own handling: only their order is checked.
    if (i == 0) {
      EXPECT_EQ(linhas[i], esperado[i]);
    } else {
      EXPECT_EQ(linhas[i].substr(0, linhas[i].find(" [")), esperado[i].substr(0, esperado[i].find(" [")));
    }
  }
  EXPECT_EQ(Diario()[Diario().size() - 4]["atalhoAcionado"], passo::Brinco);
  // The reading that waited was read after the confirmation: the next animal's ear tag.
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345682");
  EXPECT_FALSE(t.Handling());
}

// While the confirmation waits for the EcoTrace answer the screen repaints, and a packet and
// a tick that arrive then are handled once it has finished: the record and its report stay.
TEST_P(Reentrada, InputDuringTheEcoTraceWaitIsHandledAfterTheConfirmation) {
  sim::EcoTraceSim servico;
  EcoTraceLento(servico, 400);
  auto& t = QuaseNoTique();
  const int antes = Registros();
  // Another station's view of the database: the record is not committed during the wait.
  TGlobal_Library outra;
  outra.Open(database_->params(), "1");
  // A dialog of the desktop that is not modal over the screen: its click waits too.
  forms::TForm dialogo{"F_Outro"};
  forms::TButton botao{&dialogo, "btnOk"};
  int registrosNoClique = -1;
  botao.OnClick = [&](forms::TControl&) { registrosNoClique = Registros(); };
  int naEspera = -1;
  services_.onPaintNow = [&] {
    if (naEspera >= 0 || servico.Requests().empty()) return;
    naEspera = static_cast<int>(
        outra.DBXConnection().Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE").ValueAt(0, 0).ToInt64());
    relogio_->Avanca(20);
    dialogo.DispatchClick(botao);
    EXPECT_EQ(registrosNoClique, -1) << "the dialog's click ran inside the confirmation";
    t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345682");
  };
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
  EXPECT_EQ(naEspera, antes) << "the injection did not happen inside the EcoTrace wait";
  EXPECT_EQ(Registros(), antes + 1);
  EXPECT_EQ(registrosNoClique, antes + 1);
  int correlacoes = 0;
  for (const auto& r : servico.Requests()) correlacoes += r["path"] == "/api/EnviaCorrelacionamentoAbate";
  EXPECT_EQ(correlacoes, 1);
  auto linhas = DesdeAConfirmacao();
  ASSERT_EQ(linhas.size(), 3u) << testing::PrintToString(linhas);
  EXPECT_EQ(linhas[0], "leitor1 900000 [CONFIRMADO!]");
  EXPECT_EQ(linhas[1].rfind("timer TimerLimpaMensagem", 0), 0u);
  EXPECT_EQ(linhas[2].rfind("leitor1 1053100012345682", 0), 0u);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345682");
}

// What a plant saw: a reader that queued the operator's scans while the screen was busy
// sends ear tag A and "900000", and while A's confirmation waits for its report, ear tag C,
// "DMCONTUSAO" and "900000", all cut by the reader's own splitter. Each is handled in the order
// sent: A is registered without the disqualification, C with it, and nothing is ignored.
TEST_P(Reentrada, ABurstDuringTheEcoTraceWaitIsHandledInArrivalOrder) {
  sim::EcoTraceSim servico;
  EcoTraceLento(servico, 150);
  auto& t = Abre();
  t.diario = diario_.get();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  devices::TComDataPacket& pacotes = t.LeitoresDaEstacao().ComDataPacket;
  pacotes.splitter.SetEndString("\r");
  bool injetado = false;
  services_.onPaintNow = [&] {
    if (injetado || servico.Requests().empty()) return;
    injetado = true;
    pacotes.Feed("1053100012345682\rDMCONTUSAO\r900000\r");
  };
  pacotes.Feed("1053100012345671\r900000\r");
  ASSERT_TRUE(injetado) << "the burst did not arrive inside the EcoTrace wait";
  std::vector<std::string> lidos;
  for (const auto& j : Diario())
    if (j["evento"] == "leitor1") lidos.push_back(j["detalhe"].get<std::string>() + " [" + j["mensagem"]["texto"].get<std::string>() + "]");
  const std::vector<std::string> esperado = {"1053100012345671", "900000", "1053100012345682", "DMCONTUSAO", "900000"};
  ASSERT_EQ(lidos.size(), esperado.size()) << testing::PrintToString(lidos);
  for (size_t i = 0; i < esperado.size(); ++i) EXPECT_EQ(lidos[i].rfind(esperado[i] + " [", 0), 0u) << lidos[i];
  EXPECT_EQ(lidos[1], "900000 [CONFIRMADO!]");
  EXPECT_EQ(lidos[4], "900000 [CONFIRMADO!]");
  const DataSet motivos = Db().Query(
      "SELECT D.NUMERO_DIA, COUNT(H.ID_REGISTRO_ABATE) N FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.DIA D "
      "ON D.ID_DIA = R.ID_DIA LEFT JOIN MORVA_PEC.HISTORICO_ANOMALIA H ON H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE "
      "AND H.MOTIVO_DESCLASSIFICACAO = 'CONTUSAO' GROUP BY D.NUMERO_DIA ORDER BY D.NUMERO_DIA");
  ASSERT_EQ(motivos.RecordCount(), 2);
  EXPECT_EQ(motivos.ValueAt(0, 1).ToInt64(), 0) << "C's disqualification landed on A";
}

MORVA_INSTANTIATE_BACKENDS(Reentrada);

}  // namespace
}  // namespace morva::test
