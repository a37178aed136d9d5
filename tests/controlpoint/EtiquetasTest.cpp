// The identification and hide labels: the animal just registered, the reprints, their
// failures and what they undo.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "labels/TF_ImpressaoGRF7.h"
#include "labels/TF_ImpressoraCouro.h"
#include "labels/TF_Impressora.h"
#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"
#include "platform/core/MorvaError.h"
#include "controlpoint/TDiarioOperador.h"
#include "tests/controlpoint/EtiquetasFixture.h"
#include "tests/support/CupsServer.h"
#include "integration/TFMXEcoTrace.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using controlpoint::TF_PontoControleRastreabilidade1;

// The template's marks filled in order, sequence 7, tag REG500 and badge C-9, with a line end
// added after the template text.
constexpr const char* kIdentificacao500 = "^XA^FD7|REG500|C-9^FS^XZ\r\n";
constexpr const char* kCouro500 = "COURO REG500\r\n";
constexpr const char* kFalha = "Atenção! Falha na Impressão da Etiqueta! Sequência: 7";

class Etiquetas : public EtiquetasFixture {
 protected:
  // The reprint choice dialog answers with these ticks (and OK).
  void Escolhe(bool identificacao, bool couro) {
    // The earlier hook is copied and called at the end of the new one, so notices are still
    // collected. Each call to this helper adds another layer.
    auto anterior = services_.onModal;
    services_.onModal = [=, this](forms::TForm& f) {
      if (f.name == "F_PontoControleRastreabilidade1SelecionarEtiqueta") {
        auto& d = static_cast<labels::TF_PontoControleRastreabilidade1SelecionarEtiqueta&>(f);
        // A click toggles the box, so it is sent only when the current tick differs from the
        // wanted one. This works whatever state the dialog opens in.
        if (d.chkEtiquetaIdentificacao.checked != identificacao) d.chkEtiquetaIdentificacao.Click();
        if (d.chkEtiquetaCouro.checked != couro) d.chkEtiquetaCouro.Click();
        d.btnOk.Click();
      }
      // Runs for the choice dialog too; the fixture's hook ignores it, because it acts on F_Aviso
      // alone.
      anterior(f);
    };
  }
  // Confirms a second copy of the typed sequence with Enter, as the operator does.
  void SegundaVia(TF_PontoControleRastreabilidade1& t, const std::string& sequencia) {
    // The text must be in the field before the key is sent, since the Enter handler takes the
    // sequence from there.
    Componente<ui::TNumEdit>(t, "edtSequenciaAbate").SetText(sequencia);
    int key = forms::vk::Return;
    AcessoTela::FormKeyDown(t, key, {});
  }
};

TEST_P(Etiquetas, ANewAnimalGetsBothLabelsByteExact) {
  Configura("E", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  AcessoTela::ImprimeEtiquetaIdentificacao(t);
  AcessoTela::ImprimeEtiquetaCouro(t);
  EXPECT_EQ(Impresso(PortaIdentificacao()), kIdentificacao500);
  EXPECT_EQ(Impresso(PortaCouro()), kCouro500);
  EXPECT_TRUE(avisos_.empty());
  EXPECT_TRUE(Existe(500));
  // An ordinary print must leave the reprint flags down, as they tell a second copy from a new
  // animal's label.
  EXPECT_FALSE(AcessoTela::UltimaEtiqueta(t) || AcessoTela::SegundaVia(t));
}

// Label method at the first point: a confirmation stores the sequence, at least four digits,
// as the badge, and the identification label carries it.
TEST_P(Etiquetas, TheLabelMethodsBadgeIsTheZeroPaddedSequence) {
  Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB, "
             "ID_LAYOUT_ETQ_IDENTIFICA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1",
             "1, 'E', 2, 1, 0");
  // The first value is the sequence already used. After 6 comes 7, padded to "0007"; after 12344
  // comes 12345, which has five digits and is stored whole, so four is a minimum width and not a
  // limit.
  for (const auto& [anterior, cracha] : {std::pair{6, "0007"}, std::pair{12344, "12345"}}) {
    SCOPED_TRACE(cracha);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    // The port file outlives a round, so it is removed to make sure the text compared below was
    // printed by this one.
    std::filesystem::remove(PortaIdentificacao());
    // Record 500 is there just to set the last sequence used; the query below leaves it out to
    // find the newly confirmed animal.
    Abatido(500, 12, anterior);
    auto& t = AbreTela(0);
    DialogoEscolhe(101);
    // F1 + 2 is the F3 key. The dialog's answer, 101, is prepared before the key is typed.
    t.Type(forms::vk::F1 + 2);
    // The 16 digits read here become the animal's tag, which is why they appear between the bars
    // of the label checked below.
    t.ProcessaLeitura("1053100012345671");
    AcessoTela::btnConfirmaClick(t);
    // Stops the round if the confirmation failed and shows the technical line, instead of failing
    // later on a record that was not written.
    ASSERT_EQ(t.LinhaMensagem().caption, "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
    const DataSet r =
        Db().Query("SELECT CRACHA, SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE <> 500");
    ASSERT_EQ(r.RecordCount(), 1);
    EXPECT_EQ(r.FieldValue("SEQUENCIA_ABATE").ToInt64(), anterior + 1);
    EXPECT_EQ(r.FieldText(r.FieldIndex("CRACHA")), cracha);
    EXPECT_EQ(Impresso(PortaIdentificacao()),
              "^XA^FD" + std::to_string(anterior + 1) + "|1053100012345671|" + cracha + "^FS^XZ\r\n");
  }
}

// A confirmation whose label fails keeps the label's two red lines, with the print system's
// reason; a reprint that works says so.
TEST_P(Etiquetas, ALabelFailureAtTheConfirmationStaysAndAReprintIsTold) {
  Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB, "
             "ID_LAYOUT_ETQ_IDENTIFICA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1",
             "1, 'E', 2, 1, 0");
  auto& t = AbreTela(0);
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  // Must follow AbreTela, which sets the port to a usable file.
  t.DefinePortaImpressora("/nao-existe/zebra.prn");
  t.ProcessaLeitura("1053100012345671");
  // This reading confirms the animal, in the place of the confirm button used by the test above.
  t.ProcessaLeitura("900000");
  // rfind with position 0 is a prefix test: the wording is fixed here and the sequence number
  // after it is left open.
  EXPECT_EQ(t.LinhaMensagem().caption.rfind("Atenção! Falha na Impressão da Etiqueta! Sequência: ", 0), 0u)
      << t.LinhaMensagem().caption;
  EXPECT_EQ(t.LinhaMensagemTecnica().caption,
            "Mensagem Técnica: Problemas ao abrir a porta /nao-existe/zebra.prn da impressora !");
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::Red);
  EXPECT_EQ(t.LinhaMensagemTecnica().font.size, 9);

  // The port mended, the animal confirmed, its label reprinted.
  t.DefinePortaImpressora(PortaIdentificacao());
  // The tag is not read again: the failed confirmation leaves the animal on the screen, so
  // repeating the confirming reading is enough.
  t.ProcessaLeitura("900000");
  ASSERT_EQ(t.LinhaMensagem().caption, "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  AcessoTela::B_UltimaEtiquetaClick(t);  // no hide labels: no choice, the identification label
  EXPECT_EQ(t.LinhaMensagem().caption, "Etiqueta reimpressa");
  EXPECT_EQ(t.LinhaMensagem().font.color, forms::colors::White);
}

// Every notice shown, here the inactive layout's, and its answer is a journal line.
TEST_P(Etiquetas, ANoticeIsAJournalLine) {
  // The process id keeps test processes running at the same time on separate files, and the
  // removal below clears what an earlier process with the same id may have left.
  const std::string caminho = testing::TempDir() + "/diario-aviso-" + std::to_string(getpid()) + ".jsonl";
  std::remove(caminho.c_str());
  controlpoint::TDiarioOperador diario(caminho);
  Configura("E", "0");
  // The layout is switched off before the screen opens; the reprint then shows the notice and
  // raises an error, and the journal must hold the line in spite of that error.
  Sql("UPDATE MORVA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 1");
  auto& t = AbreTela();
  t.diario = &diario;
  NovoAnimal(500, 7);
  EXPECT_THROW(AcessoTela::B_UltimaEtiquetaClick(t), MorvaError);
  std::ifstream in(caminho);
  std::string linha;
  std::vector<nlohmann::json> linhas;
  while (std::getline(in, linha)) linhas.push_back(nlohmann::json::parse(linha));
  // front() on an empty vector is undefined, so an empty journal has to stop the test here.
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front()["evento"], "resposta");
  // The detail joins the dialog's title, its text and, after the last colon, the button that
  // answered it.
  EXPECT_EQ(linhas.front()["detalhe"],
            "Aviso: O Layout (1) parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o "
            "Layout no cadastro de Parâmetros de Compra Gado!: OK");
  std::remove(caminho.c_str());
}

// Each way the identification label can fail: the notice (when there is one), the two red
// lines, the error raised again; a new animal's record is removed, a reprint removes nothing.
TEST_P(Etiquetas, AFailedIdentificationLabelUndoesOnlyANewAnimal) {
  struct Caso {
    const char* nome;
    const char* preparo;  // SQL run before opening the screen
    bool portaInvalida, reimpressao;
    // Null when the failure shows no notice, as with a port that cannot be opened.
    const char* aviso;
    const char* tecnica;
  };
  const std::string portaRuim = "/nao-existe/zebra.prn";
  // The four layout faults show a notice and then abort, so their technical line is just
  // "Operation aborted"; the two port faults show none and carry their own reason. A blank SQL
  // counts as missing, and layout 99, which has no row, gets that same notice with its own number.
  const Caso casos[] = {
      {"layout inativo", "UPDATE MORVA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 1", false, false,
       "O Layout (1) parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o Layout no "
       "cadastro de Parâmetros de Compra Gado!",
       "Mensagem Técnica: Operation aborted"},
      {"sem layout", "UPDATE MORVA_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = NULL", false, false,
       "É necessário informar o layout a ser impresso no programa \"Parâmetros Compra de Gado\" - Aba \"Abate\" - "
       "\"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout Etiqueta Identificação!",
       "Mensagem Técnica: Operation aborted"},
      {"sem SQL", "UPDATE MORVA_VEN.LAYOUT_EXP SET SQL = '  ' WHERE ID_LAYOUT_EXP = 1", false, false,
       "É necessário informar o SQL para o Layout 1, informado em: \"Parâmetros Compra de Gado\" - Aba \"Abate\" - "
       "\"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout Etiqueta Identificação!",
       "Mensagem Técnica: Operation aborted"},
      {"layout inexistente", "UPDATE MORVA_PEC.PARAMETROS SET ID_LAYOUT_ETQ_IDENTIFICA_ABATE = 99", false, false,
       "É necessário informar o SQL para o Layout 99, informado em: \"Parâmetros Compra de Gado\" - Aba \"Abate\" - "
       "\"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout Etiqueta Identificação!",
       "Mensagem Técnica: Operation aborted"},
      {"porta, animal novo", "", true, false, nullptr,
       "Mensagem Técnica: Problemas ao abrir a porta /nao-existe/zebra.prn da impressora !"},
      {"porta, reimpressão", "", true, true, nullptr,
       "Mensagem Técnica: Problemas ao abrir a porta /nao-existe/zebra.prn da impressora !"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each round starts from one parameter row, no animals and a sound layout 1, because the
    // previous case may have spoiled any of them.
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    Sql("UPDATE MORVA_VEN.LAYOUT_EXP SET ATIVO = 1, SQL = :s WHERE ID_LAYOUT_EXP = 1",
        {{"s", Value(kSqlIdentificacao)}});
    Configura("E", "0");
    // Runs after Configura, since several cases alter the parameter row it inserts, and before
    // AbreTela, so the screen opens on the altered data.
    if (*c.preparo) Sql(c.preparo);
    avisos_.clear();
    auto& t = AbreTela();
    NovoAnimal(500, 7);
    // An anomaly tied to record 500, so the test can tell whether removing the animal also removes
    // its dependent rows.
    Sql("INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, "
        "MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE, RESULTADO_CLASSIFICACAO) VALUES (900, 500, 'S#D.I.A.', 'CAL', 'NE')");
    if (c.portaInvalida) t.DefinePortaImpressora(portaRuim);
    // The reprint looks up the last animal itself, while the direct call prints the record the
    // screen holds, as a confirmation would.
    if (c.reimpressao) {
      EXPECT_THROW(AcessoTela::B_UltimaEtiquetaClick(t), MorvaError);
    } else {
      EXPECT_THROW(AcessoTela::ImprimeEtiquetaIdentificacao(t), MorvaError);
    }
    EXPECT_EQ(avisos_, c.aviso ? std::vector<std::string>{c.aviso} : std::vector<std::string>{});
    EXPECT_EQ(t.LinhaMensagem().caption, kFalha);
    EXPECT_EQ(t.LinhaMensagem().font.color, forms::colors::Red);
    EXPECT_EQ(t.LinhaMensagemTecnica().caption, c.tecnica);
    EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::Red);
    EXPECT_EQ(t.LinhaMensagemTecnica().font.size, 9);
    // The record survives exactly in the reprint case: reimpressao is both the input and the
    // expected result.
    EXPECT_EQ(Existe(500), c.reimpressao);
    // A new animal's anomaly rows go with its record.
    EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA WHERE ID_REGISTRO_ABATE = 500")
                  .FieldValue(0).ToInt64(),
              c.reimpressao ? 1 : 0);
    // In the reprint case the anomaly is still there. It has to go before the next round deletes
    // the animals and inserts row 900 again.
    Sql("DELETE FROM MORVA_PEC.HISTORICO_ANOMALIA");
    // The error leaves the print halfway, yet the flags must be down again, or the next label
    // could be taken for a reprint.
    EXPECT_FALSE(AcessoTela::UltimaEtiqueta(t) || AcessoTela::SegundaVia(t) || AcessoTela::ReimprimirEtiquetaIdentificacao(t));
  }
}

TEST_P(Etiquetas, AHideLabelFailingAfterAGoodIdentificationKeepsTheRecord) {
  Configura("E", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  // Replaces the working hide port that Configura stored, so the first label prints and the second
  // fails.
  t.DefinePortaImpressoraCouro("/nao-existe/couro.prn");
  AcessoTela::ImprimeEtiquetaIdentificacao(t);
  EXPECT_THROW(AcessoTela::ImprimeEtiquetaCouro(t), MorvaError);
  EXPECT_EQ(Impresso(PortaIdentificacao()), kIdentificacao500);
  EXPECT_EQ(t.LinhaMensagem().caption, kFalha);
  // Only the part up to the path is compared, because the reason after it comes from the system.
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: /nao-existe/couro.prn: ", 0), 0u)
      << t.LinhaMensagemTecnica().caption;
  // Unlike a failed identification label, this failure comes when the animal's first label is
  // already printed, and the record stays.
  EXPECT_TRUE(Existe(500));
}

// The hide label's own notices; it never deletes the record.
// The hide label fails after a report the service refused: the record stays, and the technical
// line says both.
TEST_P(Etiquetas, AHideLabelFailingAfterARefusedReportSaysBoth) {
  Configura("E", "1");
  sim::EcoTraceSim servico;
  // Start returns the port the simulator listens on, so the address is built at run time and
  // stored in the integration rows below.
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  // Tokens are held by the class and not by an object, so those left by an earlier test are
  // dropped before this service is called.
  TFMXEcoTrace::EsqueceTokens();
  Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09' WHERE ID_ENTIDADE = 1");
  Sql("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
      "(1, 'ECOTRACE', 'u@x', 's', :u)",
      {{"u", Value(url)}});
  // For this resource the STORED_PROCEDURE column holds the web address to call.
  Sql("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
      "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', :s)",
      {{"s", Value(url + "/api/correlacionamento")}});
  // The refusal is in the body, success false with a message, and that message must reach the
  // operator's technical line.
  servico.SetAnswer("/api/correlacionamento", sim::Answer::FromJson({{"body", R"({"success":false,"msg":"rejeitado"})"}}));
  auto& t = AbreTela();
  t.DefinePortaImpressoraCouro("/nao-existe/couro.prn");
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.ProcessaLeitura("1053100012345671");
  AcessoTela::btnConfirmaClick(t);
  // The confirmation gives the record its own id, so the test counts rows instead of asking for a
  // known one.
  EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE").FieldValue(0).ToInt64(), 1);
  const std::string tecnica = t.LinhaMensagemTecnica().caption;
  EXPECT_NE(tecnica.find("/nao-existe/couro.prn"), std::string::npos) << tecnica;
  const std::string fim = " - EcoTrace recusou o correlacionamento: rejeitado";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap round and
  // substr would throw.
  ASSERT_GE(tecnica.size(), fim.size()) << tecnica;
  // The print failure comes first and the service's refusal is appended, so the refusal is looked
  // for at the very end.
  EXPECT_EQ(tecnica.substr(tecnica.size() - fim.size()), fim) << tecnica;
}

TEST_P(Etiquetas, TheHideLayoutNoticesEndInAFailure) {
  const std::string campo =
      "\"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de Controle\" - Campo "
      "\"Layout\" em \"Imprimir Etiqueta Rastreabilidade Couro";
  struct Caso {
    const char* preparo;
    std::string aviso;
  };
  // The second case sets ATIVO to null and gets the missing-SQL notice, although layout 2 still
  // has its SQL: a hide layout that is not active is treated as one without a query.
  const Caso casos[] = {
      // The notice dialog shows its text trimmed: the trailing blank of this one goes.
      {"UPDATE MORVA_PEC.PARAMETROS SET ID_LAYOUT_ETIQUETA_COURO = NULL",
       "É necessário informar o layout a ser impresso no programa " + campo},
      {"UPDATE MORVA_VEN.LAYOUT_EXP SET ATIVO = NULL WHERE ID_LAYOUT_EXP = 2",
       "É necessário informar o SQL para o Layout 2, informado em: " + campo + "!"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.preparo);
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    // Has no WHERE, so it restores both layouts, including the one the second case alters.
    Sql("UPDATE MORVA_VEN.LAYOUT_EXP SET ATIVO = 1");
    Configura("E", "1");
    Sql(c.preparo);
    avisos_.clear();
    auto& t = AbreTela();
    NovoAnimal(500, 7);
    // The notice alone is not the end of it: the call must also raise, so that the caller knows no
    // label came out.
    EXPECT_THROW(AcessoTela::ImprimeEtiquetaCouro(t), MorvaError);
    EXPECT_EQ(avisos_, std::vector<std::string>{c.aviso});
    EXPECT_EQ(t.LinhaMensagem().caption, kFalha);
    EXPECT_TRUE(Existe(500));
  }
}

TEST_P(Etiquetas, TheHideLabelAppliesOnlyWhenThePointAndTheLotPrintIt) {
  struct Caso {
    const char* couroP1;
    int loteImprime;
    bool imprime;
  };
  // Null and 0 at the point both mean no label, and a point that prints still needs the lot's
  // flag. Of the four pairs only 1 with 1 prints.
  for (const Caso& c : {Caso{"NULL", 1, false}, Caso{"0", 1, false}, Caso{"1", 0, false}, Caso{"1", 1, true}}) {
    SCOPED_TRACE(std::string(c.couroP1) + " " + std::to_string(c.loteImprime));
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    std::filesystem::remove(PortaCouro());
    Configura("E", c.couroP1);
    auto& t = AbreTela(c.loteImprime);
    NovoAnimal(500, 7);
    AcessoTela::ImprimeEtiquetaCouro(t);
    EXPECT_EQ(Impresso(PortaCouro()), c.imprime ? kCouro500 : "(nada)");
    // A label that does not apply is passed over in silence, with neither a notice nor an error.
    EXPECT_TRUE(avisos_.empty());
  }
}

TEST_P(Etiquetas, LastLabelReprintsTheHighestSequenceOfTheDay) {
  Configura("E", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  NovoAnimal(501, 9, "C-1");
  // Sequence 12 is higher than 9, so a search that forgot the company would pick this record
  // instead of 501.
  Abatido(502, 11, 12, 2);  // another company
  Escolhe(true, true);
  AcessoTela::B_UltimaEtiquetaClick(t);
  EXPECT_EQ(Impresso(PortaIdentificacao()), "^XA^FD9|REG501|C-1^FS^XZ\r\n");
  EXPECT_EQ(Impresso(PortaCouro()), "COURO REG501\r\n");
  // The whole list is compared, which also proves that the choice was asked once for both labels
  // and that no notice followed.
  EXPECT_EQ(services_.modalForms, std::vector<std::string>{"F_PontoControleRastreabilidade1SelecionarEtiqueta"});
  EXPECT_TRUE(Existe(500) && Existe(501));
  EXPECT_FALSE(AcessoTela::UltimaEtiqueta(t) || AcessoTela::ReimprimirEtiquetaCouro(t) || AcessoTela::ReimprimirEtiquetaIdentificacao(t));
}

TEST_P(Etiquetas, WithoutHideLabelsTheReprintAsksNothing) {
  Configura("E", "0");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  AcessoTela::B_UltimaEtiquetaClick(t);
  // With one kind of label possible there is nothing to choose, so the reprint goes straight to
  // the printer.
  EXPECT_TRUE(services_.modalForms.empty());
  EXPECT_EQ(Impresso(PortaIdentificacao()), kIdentificacao500);
  EXPECT_EQ(Impresso(PortaCouro()), "(nada)");
}

TEST_P(Etiquetas, AnotherMethodReprintsOnlyAChosenHideLabel) {
  Configura("C", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  // Both boxes are ticked on purpose: under method "C" the identification tick has no effect.
  Escolhe(true, true);
  AcessoTela::B_UltimaEtiquetaClick(t);
  EXPECT_EQ(Impresso(PortaIdentificacao()), "(nada)");
  EXPECT_EQ(Impresso(PortaCouro()), kCouro500);
  // The second copy is not offered under this method, so its button leaves the sequence panel
  // closed.
  AcessoTela::B_SegundaViaClick(t);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
}

TEST_P(Etiquetas, LastLabelOnADayWithoutAnimals) {
  Configura("E", "1");
  auto& t = AbreTela();
  Escolhe(true, true);
  AcessoTela::B_UltimaEtiquetaClick(t);
  // The identification layout ran for record 0: no row, nothing printed, nothing said.
  EXPECT_EQ(Impresso(PortaIdentificacao()), "(nada)");
  // Both labels were asked for but one notice is expected, since the identification side finds no
  // row and stays silent.
  EXPECT_EQ(avisos_, std::vector<std::string>{"Atenção! Nenhum Animal localizado para esta Data de Abate 15/12/2026!"});
  EXPECT_TRUE(t.LinhaMensagem().caption.empty() || t.LinhaMensagem().caption != kFalha);
}

TEST_P(Etiquetas, AHideReprintFollowsTheLotOnTheScreen) {
  Configura("E", "1");
  // Turns the flag off in the database for order 1, while AbreTela sets the screen's copy
  // separately; the two halves of the test play one against the other.
  Sql("UPDATE MORVA_PEC.ORDEM_COMPRA_GADO SET IMPRIMIR_ETIQUETA_COURO = 0 WHERE ID_ORDEM_COMPRA_GADO = 1");
  {
    // The screen's lot prints no hide labels: nothing, even for an animal whose lot does.
    auto& t = AbreTela(0);
    Abatido(600, 12, 3);
    Escolhe(false, true);
    AcessoTela::B_UltimaEtiquetaClick(t);
    EXPECT_EQ(Impresso(PortaCouro()), "(nada)");
    EXPECT_TRUE(avisos_.empty());
  }
  // The screen's lot prints them, the animal's does not: the notice names its sequence.
  auto& t = AbreTela(1);
  // Sequence 7 is above the 3 of record 600, so the last label now falls on this animal, whose lot
  // does not print.
  NovoAnimal(500, 7);
  Escolhe(false, true);
  AcessoTela::B_UltimaEtiquetaClick(t);
  EXPECT_EQ(Impresso(PortaCouro()), "(nada)");
  EXPECT_EQ(avisos_, std::vector<std::string>{
                         "Atenção! Animal sequência 7 não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!"});
}

TEST_P(Etiquetas, SecondCopyOfAMissingSequence) {
  Configura("E", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  Escolhe(true, true);
  AcessoTela::B_SegundaViaClick(t);
  ASSERT_TRUE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
  EXPECT_EQ(Componente<ui::TNumEdit>(t, "edtSequenciaAbate").font.color, forms::colors::Blue);
  EXPECT_EQ(t.ActiveControl(), &Componente<ui::TNumEdit>(t, "edtSequenciaAbate"));
  // The day's one animal has sequence 7, so 99 finds nothing.
  SegundaVia(t, "99");
  // This is a plain message and not an F_Aviso notice, so it is looked for in the messages list.
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Etiqueta não encontrada"});
  EXPECT_FALSE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
  EXPECT_EQ(Componente<ui::TNumEdit>(t, "edtSequenciaAbate").Text(), "");
  EXPECT_EQ(Impresso(PortaIdentificacao()), "(nada)");
  EXPECT_EQ(Impresso(PortaCouro()), "(nada)");
}

TEST_P(Etiquetas, SecondCopyWithOnlyTheHideLabelPrintsBoth) {
  Configura("E", "1");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  NovoAnimal(501, 9, "C-1");
  // The screen stands at sequence 9 while 7 is typed below, so the labels of record 500 prove that
  // the typed value decides and not the animal on the screen.
  AcessoTela::RegistroAbate(t).sequenciaAbate = Value(9);
  Escolhe(false, true);
  AcessoTela::B_SegundaViaClick(t);
  ASSERT_TRUE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
  SegundaVia(t, "7");
  // The identification box was left unticked, yet its label is printed: for a second copy with
  // this method, the tick does not hold it back.
  EXPECT_EQ(Impresso(PortaIdentificacao()), kIdentificacao500);
  EXPECT_EQ(Impresso(PortaCouro()), kCouro500);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
  EXPECT_TRUE(Mensagens().empty());
  // Enter on an empty field closes the panel without printing.
  Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible = true;
  // The panel was shown by hand just above, so this checks Enter alone, without the button that
  // normally opens it.
  SegundaVia(t, "");
  EXPECT_FALSE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
}

// The printer button: one port without hide labels, both with them; only OK changes them.
TEST_P(Etiquetas, ThePrinterDialogsChangeThePortsOnOk) {
  Configura("E", "0");
  auto& t = AbreTela();
  t.DefinePortaImpressora("LPT2");
  std::string mostrado;
  // Replaces the fixture's hook instead of wrapping it, so notices are not collected from here on.
  services_.onModal = [&](forms::TForm& f) {
    auto& d = static_cast<labels::TF_Impressora&>(f);
    mostrado = d.cbPortaImpressao.Text();
    d.cbPortaImpressao.SetText("COM1");
    // Leaves by the exit button after typing COM1; the port must still be LPT2 afterwards.
    d.B_Sair.Click();
  };
  AcessoTela::B_ImpressoraClick(t);
  EXPECT_EQ(mostrado, "LPT2");
  EXPECT_EQ(AcessoTela::ParametrosTela(t).portaImpressora, "LPT2");
  services_.onModal = [&](forms::TForm& f) {
    auto& d = static_cast<labels::TF_Impressora&>(f);
    EXPECT_EQ(f.ActiveControl(), &d.cbPortaImpressao);
    d.cbPortaImpressao.SetText("COM1");
    d.btnOk.Click();
  };
  AcessoTela::B_ImpressoraClick(t);
  EXPECT_EQ(AcessoTela::ParametrosTela(t).portaImpressora, "COM1");
  EXPECT_EQ(services_.modalForms, (std::vector<std::string>{"F_Impressora", "F_Impressora"}));

  // With hide labels: a hide port that is no item of the list shows nothing, and OK stores
  // the empty choice.
  Sql("UPDATE MORVA_PEC.PARAMETROS SET IMPRIMIR_ETIQUETA_COURO_P1 = 1");
  auto& t2 = AbreTela();
  t2.DefinePortaImpressora("TSPRN");
  t2.DefinePortaImpressoraCouro("//servidor/zebra");
  services_.onModal = [&](forms::TForm& f) {
    // Inside the lambda a failed ASSERT returns from the lambda alone. It stands before the cast,
    // which would be invalid for another form.
    ASSERT_EQ(f.name, "F_ImpressoraCouro");
    auto& d = static_cast<labels::TF_ImpressoraCouro&>(f);
    EXPECT_EQ(d.cbPortaImpressao.Text(), "TSPRN");
    // Index -1 means that no item is selected: the stored path is not in the list, and the box
    // does not show it as free text.
    EXPECT_EQ(d.cbPortaImpressaoEtqCouro.ItemIndex(), -1);
    d.cbPortaImpressao.SetText("PRN");
    d.btnOk.Click();
  };
  AcessoTela::B_ImpressoraClick(t2);
  EXPECT_EQ(AcessoTela::ParametrosTela(t2).portaImpressora, "PRN");
  EXPECT_EQ(AcessoTela::ParametrosTela(t2).portaImpressoraCouro, "");
}

// "Carregar GRF" opens the graphics screen for the identification layout.
TEST_P(Etiquetas, TheGraphicsScreenOpensForTheIdentificationLayout) {
  Configura("E", "0");
  Sql("INSERT INTO MORVA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Logotipos'), (2, 'Selos')");
  // The links are crossed, layout 1 with package 2 and layout 2 with package 1, so a screen that
  // ignored the layout would tick the wrong package.
  Sql("INSERT INTO MORVA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (1, 2), (2, 1)");
  auto& t = AbreTela();
  ASSERT_TRUE(Componente<forms::TButton>(t, "B_CarregarGRF").visible);
  EXPECT_EQ(AcessoTela::Layout_EXP_GRF(t), 1);
  std::string layouts, marcados;
  services_.onModal = [&](forms::TForm& f) {
    ASSERT_EQ(f.name, "F_ImpressaoGRF7");
    auto& g = static_cast<labels::TF_ImpressaoGRF7&>(f);
    for (int r = 0; r < g.Q_Layout.RecordCount(); ++r) layouts += g.Q_Layout.TextAt(r, 1) + ";";
    // Column 0 is the tick of each package. "01" reads as package 1 unticked and package 2 ticked,
    // which matches layout 1's single link.
    for (int r = 0; r < g.Q_Grf.RecordCount(); ++r) marcados += g.Q_Grf.TextAt(r, 0);
    g.B_Sair.Click();
  };
  Componente<forms::TButton>(t, "B_CarregarGRF").Click();
  EXPECT_EQ(layouts, "Identificação;");
  EXPECT_EQ(marcados, "01");
}

TEST_P(Etiquetas, AStoppedQueueIsNamedInTheTechnicalLine) {
  if (!CupsAvailable()) GTEST_SKIP() << "needs root and Debian's cups (scripts/setup installs it)";
  CupsServer cups;
  ASSERT_TRUE(cups.Accepting());
  // The queue's device captures jobs into a file, so no real printer is needed.
  ASSERT_EQ(cups.Admin("-p zebra -v capture:" + cups.Out() + " -E"), 0);
  // The port name TSPRN used below names no queue, so the job goes to the default one, set here.
  ASSERT_EQ(cups.Admin("-d zebra"), 0);
  const std::string servidor = "CUPS_SERVER=" + std::string(getenv("CUPS_SERVER"));
  // Two separate states: cupsdisable stops the queue from printing and cupsreject makes it refuse
  // new jobs. The expected line mentions both.
  ASSERT_EQ(std::system((servidor + " /usr/sbin/cupsdisable zebra && " + servidor + " /usr/sbin/cupsreject zebra").c_str()),
            0);
  Configura("E", "0");
  auto& t = AbreTela();
  NovoAnimal(500, 7);
  t.DefinePortaImpressora("TSPRN");
  EXPECT_THROW(AcessoTela::ImprimeEtiquetaIdentificacao(t), MorvaError);
  EXPECT_EQ(t.LinhaMensagem().caption, kFalha);
  // The comparison stops at "(paused" because the rest of the state text comes from the print
  // system.
  EXPECT_EQ(
      t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: Problemas ao abrir a porta TSPRN da impressora ! - "
                                             "CUPS: impressora zebra parada, não aceita trabalhos (paused",
                                             0),
      0u)
      << t.LinhaMensagemTecnica().caption;
  EXPECT_FALSE(Existe(500));
}

// The TEST_P bodies above run only through this instantiation, which supplies the backends; a test
// added to the suite is covered without further registration.
MORVA_INSTANTIATE_BACKENDS(Etiquetas);

}  // namespace
}  // namespace morva::test
