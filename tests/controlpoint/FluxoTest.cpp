// The workflow: steps by key and by barcode command, the keyboard wedge, the refusals.
#include <gtest/gtest.h>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;
// Turns the number printed on a function key into its key code: F(1) is F1 itself and F(5) is F1 +
// 4. It rests on the codes being consecutive and counts from 1, so F(0) would name the key code
// before F1.
constexpr int F(int n) { return forms::vk::F1 + n - 1; }

// Badge read elsewhere (label method at this point), comparing mode, gender, stamp and
// typification shown; lot 101 chosen and its first document read.
class Fluxo : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    // A skip raised in the base SetUp ends only that function, so this one has to ask for itself
    // before it touches the database.
    if (IsSkipped()) return;
    // Two parallel lists matched by position, seven columns and seven values:
    // MODO_DESCLASSIFICACAO_RASTREAB takes the 2, the comparing mode. They are written before any
    // test opens its screen. A column added to the first list needs its value at the same place in
    // the second.
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB, "
               "INFORMA_GENERO_PRIMEIRO_PONTO, INFORMAR_VEICULO_PONTO1, NAO_ALTERA_CLASSIF_PONTO_ANT, "
               "MOTIVO_DESCLASSIFICA_CANALETA",
               "1, 'E', 2, 1, 1, 1, 'CONTUSAO'");
  }
  // Opens the screen and takes it to the point where an ear tag is awaited. The dialog's answer is
  // arranged before F3 is typed, because that key is what brings the lot dialog up.
  TF_PontoControleRastreabilidade1& ComLote(int lote = 101) {
    auto& t = Abre();
    DialogoEscolhe(lote);
    t.Type(F(3));
    return t;
  }
  // Goes one step further than ComLote: the reading fills sex M, age band 2 and breed Nelore, and
  // leaves the sex step armed. The tests that begin here measure their changes against those
  // values.
  TF_PontoControleRastreabilidade1& ComBrinco() {
    auto& t = ComLote();
    t.ProcessaLeitura("1053100012345671");
    return t;
  }
};

TEST_P(Fluxo, AnEarTagReadingFillsTheAnimalAndArmsTheSexStep) {
  auto& t = ComBrinco();
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_EQ(Mensagem(), "Brinco OK");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "M");
  // The age field holds the code of the age band, not an age: band 2 here, while the label beside
  // it shows the 20 months.
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "2");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblDescricaoIdadeMeses").caption, "20 meses");
  EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), "Nelore");
  EXPECT_EQ(Passo(), passo::Sexo);  // label method: no badge to read
  EXPECT_TRUE(Componente<forms::TButton>(t, "btnConfirma").enabled);
  // Every field idle again after a reading.
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtBrinco").enabled);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtSexo").enabled);
}

// Each barcode command: the step it leaves armed and what it changed.
TEST_P(Fluxo, BarcodeCommands) {
  // One scan: the text read, the step that must be armed afterwards, and a check of the screen and
  // its record. A case with nothing more to check passes an empty lambda.
  struct Caso {
    const char* lido;
    int passo;
    std::function<void(TF_PontoControleRastreabilidade1&)> verifica;
  };
  // Each case starts from the values ComBrinco leaves: M, band 2, Nelore. That is how a refused
  // value shows: "Iabc" and "R99" expect the old 2 and Nelore still in place, while their step is
  // armed all the same.
  const Caso casos[] = {
      {"S2", passo::Sexo, [](auto& t) {
         EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "F");
         EXPECT_TRUE(t.Registro().anomalias.sexo.Conta());  // the document says M
         EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").color, Red);
       }},
      {"S1", passo::Sexo, [](auto& t) {
         EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "M");
         // The scanned sex equals the document's M, so in comparing mode no mark is left.
         EXPECT_FALSE(t.Registro().anomalias.sexo.desclassificado);
       }},
      // S3 names no sex: the step is armed and the sex stays as it was.
      {"S3", passo::Sexo, [](auto& t) {
         EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "M");
         // The field and the record are checked apart, since the screen could keep its text while
         // the record lost its value.
         EXPECT_EQ(t.Registro().sexo.value.ToText(), "M");
         EXPECT_FALSE(t.Registro().anomalias.sexo.desclassificado);
       }},
      {"I3", passo::Idade, [](auto& t) {
         EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "3");
         EXPECT_EQ(t.Registro().idade.idFaixa.ToInt64(), 3);
       }},
      {"Iabc", passo::Idade, [](auto& t) { EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "2"); }},
      {"R20", passo::Raca, [](auto& t) {
         EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), "Angus");
         // The document says Nelore, so Angus differs from it and the breed is marked.
         EXPECT_TRUE(t.Registro().anomalias.raca.desclassificado);
       }},
      {"R99", passo::Raca, [](auto& t) { EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), "Nelore"); }},
      {"T2", passo::Tipificacao, [](auto& t) { EXPECT_EQ(t.Registro().Tipificacao.idTipificacao.ToInt64(), 2); }},
      {"Q1", passo::Qualidade, [](auto& t) { EXPECT_EQ(t.Registro().Qualidade.descricao.ToText(), "Boa"); }},
      {"G1", passo::Genero, [](auto& t) { EXPECT_EQ(t.Registro().especie.descricao.ToText(), "Boi"); }},
      {"DMCONTUSAO", passo::Desclassificacao, [](auto& t) {
         // An ASSERT, because the next lines index the first item. It leaves only this lambda; the
         // loop then goes on with the next case.
         ASSERT_EQ(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items.size(), 1u);
         EXPECT_EQ(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items[0].text, "CONTUSAO");
         EXPECT_TRUE(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items[0].checked);
         EXPECT_TRUE(t.Registro().anomalias.desclassificadoCanaleta);
         EXPECT_EQ(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").color, Red);
       }},
      {"DMNADA", passo::Desclassificacao,
       [](auto& t) { EXPECT_TRUE(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items.empty()); }},
      {"F5", passo::Sexo, [](auto& t) { EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "F"); }},
      {"F6", passo::Idade, [](auto&) {}},
      {"F7", passo::Raca, [](auto&) {}},
      {"F1", passo::Tipificacao, [](auto&) {}},
      {"F11", passo::Qualidade, [](auto&) {}},
      {"F9", passo::Genero, [](auto& t) { EXPECT_EQ(AcessoTela::Generos(t).RecordCount(), 1); }},
      // Not commands: read as an identification, which the sex step ignores.
      {"F10", passo::Sexo,
       [](auto& t) { EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671"); }},
      {"F12", passo::Sexo, [](auto& t) { EXPECT_TRUE(t.Operacao().leuBrinco); }},
      {"F4", passo::Cracha,
       [](auto& t) { EXPECT_EQ(t.LinhaMensagem().caption, "A Etiqueta será impressa ao CONFIRMAR com F12!"); }},
      {"F3", passo::Brinco, [](auto& t) { EXPECT_EQ(t.Registro().numeroLoteAbate.ToInt64(), 101); }},
      {"F2", passo::Brinco, [](auto&) {}},
  };
  // A new screen for each case, so that no command builds on what the one before it changed.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    auto& t = ComBrinco();
    // ComBrinco has already used the lot dialog once. The answer is arranged again for the "F3"
    // case, whose scan asks for the lot a second time.
    DialogoEscolhe(101);
    t.ProcessaLeitura(c.lido);
    EXPECT_EQ(Passo(), c.passo);
    c.verifica(t);
    // After a reading every field is idle.
    EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtSexo").enabled);
    EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtRaca").enabled);
  }
}

TEST_P(Fluxo, TextsThatAreNotCommandsAreEarTags) {
  // The text read, the number that must reach both the field and the record, and the message
  // shown.
  struct Caso {
    const char* lido;
    const char* brinco;
    const char* mensagem;
  };
  // "BC00123" loses its BC prefix and the padded reading loses its blanks and line end, while
  // "F10", "F12" and "SB" are kept whole as numbers.
  const Caso casos[] = {
      {"F10", "F10", "D.I.A. Não Localizado!"},
      {"F12", "F12", "D.I.A. Não Localizado!"},
      {"SB", "SB", "Animal Sem Brinco!"},  // an acronym, not a sex command
      {"BC00123", "00123", "D.I.A. Não Localizado!"},
      {"  1053100012345671\r\n", "1053100012345671", "Brinco OK"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    // Only the lot is chosen here, so the ear tag step is the armed one. With the sex step armed,
    // "F10" would be ignored instead, as BarcodeCommands shows.
    auto& t = ComLote();
    EXPECT_EQ(Passo(), passo::Brinco);
    t.ProcessaLeitura(c.lido);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), c.brinco);
    EXPECT_EQ(t.Registro().numeroBrinco.ToText(), c.brinco);
    // Also true for a number whose document was not found: the reading counts, the message tells
    // the operator, and the work moves on to the sex step.
    EXPECT_TRUE(t.Operacao().leuBrinco);
    EXPECT_EQ(Mensagem(), c.mensagem);
    EXPECT_EQ(Passo(), passo::Sexo);
  }
}

TEST_P(Fluxo, KeyboardWedge) {
  auto& t = ComLote();
  // The leading X marks the start of a code coming from the wedge. The characters gather in a
  // buffer, X included, until Return hands them over without it.
  t.TypeText("X1053100012345671");
  EXPECT_EQ(AcessoTela::CodigoBarraUSB(t), "X1053100012345671");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");  // nothing typed anywhere meanwhile
  t.Type(forms::vk::Return);
  // The buffer has to be empty again, or the next code would be joined to this one.
  EXPECT_TRUE(AcessoTela::CodigoBarraUSB(t).empty());
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_EQ(Mensagem(), "Brinco OK");
  // Lower case starts it too, and the code is upper-cased: "xs2" is the command "S2".
  t.TypeText("xs2");
  t.Type(forms::vk::Return);
  // The document's sex is M, so an F here can only come from the second code.
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "F");
}

TEST_P(Fluxo, F5TogglesTheSex) {
  auto& t = ComBrinco();
  std::vector<std::string> vistos;
  for (int i = 0; i < 3; ++i) {
    t.Type(F(5));
    vistos.push_back(Componente<forms::TEdit>(t, "edtSexo").Text());
  }
  // Starting from M, three presses give F, M, F: the first press already changes the value, it
  // does not merely open the field.
  EXPECT_EQ(vistos, (std::vector<std::string>{"F", "M", "F"}));
  // A key leaves its field open and focused for typing, unlike a barcode reading, after which the
  // fields are idle.
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlEdtSexo").enabled);
  EXPECT_TRUE(Componente<forms::TEdit>(t, "edtSexo").Focused());
}

TEST_P(Fluxo, F9WithAnEmptyOrUnknownAge) {
  struct Caso {
    const char* idade;
    const char* tecnica;
  };
  for (const Caso& c : {Caso{"", "É necessário informar a Idade antes !"}, Caso{"9", "IDADE informada não cadastrada!!"}}) {
    auto& t = ComBrinco();
    // The reading has just filled band 2, so the age is overwritten afterwards to get the empty
    // and the unknown case.
    Componente<forms::TEdit>(t, "edtIdade").SetText(c.idade);
    t.Type(F(9));
    EXPECT_EQ(t.LinhaMensagemTecnica().caption, c.tecnica);
    EXPECT_EQ(t.LinhaMensagemTecnica().font.color, White);
    EXPECT_EQ(t.LinhaMensagemTecnica().font.size, 15);
    // The gender depends on the age, so F9 is turned back to the age step and the gender field
    // below stays closed.
    EXPECT_EQ(Passo(), passo::Idade);
    EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtGenero").enabled);
    EXPECT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoIdade").color, (forms::Color{0xF7EAA4}));
  }
}

TEST_P(Fluxo, StepsWithoutAnEarTagAskForIt) {
  auto& t = ComLote();
  // All five keys go to the same screen, one after another: each refusal must arm the ear tag step
  // again and leave nothing open that would alter the next one.
  for (int tecla : {F(6), F(7), F(8), F(1), F(11)}) {
    t.Type(tecla);
    EXPECT_EQ(Mensagem(), "É necessário LER O BRINCO antes !") << tecla;
    EXPECT_EQ(Passo(), passo::Brinco) << tecla;
  }
  t.Type(F(5));  // the sex step stays armed
  EXPECT_EQ(Passo(), passo::Sexo);
  t.Type(F(2));
  EXPECT_TRUE(Componente<forms::TEdit>(t, "edtBrinco").Focused());
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlEdtBrinco").enabled);
}

TEST_P(Fluxo, WithoutALotTheEarTagStepArmsTheLot) {
  auto& t = Abre();
  t.Type(F(2));
  EXPECT_EQ(Mensagem(), "Selecione o Lote para informar o Brinco!");
  // The missing earlier step is armed in place of the one asked for, so the operator is led to
  // choose the lot first.
  EXPECT_EQ(Passo(), passo::Lote);
}

TEST_P(Fluxo, F10ChoosesTheLotsOnlyStamp) {
  auto& t = ComBrinco();
  t.Type(F(10));
  EXPECT_EQ(Passo(), passo::Carimbo);
  // No stamp was picked by hand: with a single one in the lot the key selects it, and the record
  // receives its id along with the text shown.
  EXPECT_EQ(t.Registro().id_recebimento_gado.ToInt64(), 1);
  EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkCarimbo").Text(), "CAM-1");
  EXPECT_TRUE(Componente<forms::TLookupList>(t, "dblkCarimbo").Focused());
}

TEST_P(Fluxo, F8MarksTheManualDisqualification) {
  auto& t = ComBrinco();
  t.Type(F(8));
  // The key offers the whole list, two reasons here, and drops it down. The barcode "DMCONTUSAO"
  // leaves only the reason it names.
  EXPECT_EQ(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items.size(), 2u);
  EXPECT_TRUE(t.Registro().anomalias.desclassificadoCanaleta);
  EXPECT_TRUE(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").droppedDown);
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlEdtDesclassificacao").color, Red);
}

TEST_P(Fluxo, EarTagTypedByHand) {
  auto& t = ComLote();
  t.Type(F(2));
  ASSERT_TRUE(Componente<forms::TEdit>(t, "edtBrinco").Focused());
  // While the number is typed by hand the form must not see the keys first, or its shortcuts and
  // the wedge buffer would compete with the field. Return gives the preview back, also when the
  // number is refused.
  EXPECT_FALSE(t.keyPreview);
  t.TypeText("12A4");
  EXPECT_EQ(t.Operacao().brincoManual, 1);
  t.Type(forms::vk::Return);
  // The letter in "12A4" makes the number invalid.
  EXPECT_EQ(Mensagem(), "NÚMERO DO BRINCO INVÁLIDO!");
  EXPECT_TRUE(t.keyPreview);
  // The refusal closed the manual entry, so F2 has to open it again before the second number is
  // typed.
  t.Type(F(2));
  t.TypeText("1053100012345671");
  t.Type(forms::vk::Return);
  EXPECT_EQ(Mensagem(), "Brinco OK");
  EXPECT_TRUE(t.Operacao().leuBrinco);
}

TEST_P(Fluxo, ManualBarcodeAndSlaughterDate) {
  auto& t = ComLote();
  // The answers are used in order, one for each prompt below: the barcode first, then the three
  // dates. A prompt added between them would shift all that follow.
  services_.inputAnswers = {std::string("bc777"), std::string("01/12/2026"), std::string("31/02/2026"),
                            std::string("   ")};
  t.Type(forms::vk::Letter('B'), forms::Shift{true, true, false});
  // The BC prefix is recognised in lower case too and is removed, leaving 777.
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "777");
  t.Type(forms::vk::Letter('D'), forms::Shift{true, true, false});
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtDataAbate").Text(), "01/12/2026");
  t.Type(forms::vk::Letter('D'), forms::Shift{true, true, false});
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtDataAbate").Text(), "15/12/2026");  // not a date: the server's
  // A date different from the server's 15/12/2026, so that "unchanged" can be told apart from
  // falling back to the server's date.
  AcessoTela::SetDataAbate(t, DateTime::FromDate(2026, 12, 2));
  t.Type(forms::vk::Letter('D'), forms::Shift{true, true, false});
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtDataAbate").Text(), "02/12/2026");  // blank answer: unchanged
}

TEST_P(Fluxo, EnterWithoutASequenceClosesTheReprintPanel) {
  auto& t = ComLote();
  Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible = true;
  // A sequence of 0 counts as none given: Return then closes the panel and clears the field.
  Componente<ui::TNumEdit>(t, "edtSequenciaAbate").SetText("0");
  t.Type(forms::vk::Return);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "PanelSequenciaAbate").visible);
  EXPECT_EQ(Componente<ui::TNumEdit>(t, "edtSequenciaAbate").Text(), "");
}

TEST_P(Fluxo, F1WithTheTypificationRowHiddenOnlyIdlesTheFields) {
  Sql("UPDATE MORVA_PEC.PARAMETROS SET NAO_ALTERA_CLASSIF_PONTO_ANT = 0");
  auto& t = ComBrinco();
  // F5 first opens a field and lights its shortcut, so that F1 has something to put out; without
  // it the checks below would prove little.
  t.Type(F(5));
  ASSERT_TRUE(Componente<forms::TPanel>(t, "pnlEdtSexo").enabled);
  ASSERT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoSexo").color, (forms::Color{0xF7EAA4}));
  t.Type(F(1));
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlEdtSexo").enabled);
  // No refresh: not even the shortcut highlight comes back.
  for (const char* nome : {"pnlAtalhoSexo", "pnlAtalhoTipificacao", "pnlAtalhoConfirma"})
    EXPECT_EQ(Componente<forms::TPanel>(t, nome).color, forms::colors::Silver) << nome;
  // The step is armed even though its row is hidden.
  EXPECT_EQ(Passo(), passo::Tipificacao);
}

TEST_P(Fluxo, ConfirmationChecksArmTheMissingStep) {
  auto& t = ComLote();
  // "900000" is the confirmation command. The checks run in order and stop at the first thing
  // missing: the ear tag here, and the gender once the tag's document has supplied sex, age and
  // breed.
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "Informe o BRINCO para poder CONFIRMAR!");
  EXPECT_EQ(Passo(), passo::Brinco);
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "Informe o GÊNERO para poder CONFIRMAR!");
  EXPECT_EQ(Passo(), passo::Genero);
}

TEST_P(Fluxo, LotClosedAfterAConfirmation) {
  // Five records, ids 200 to 204, fill lot 102 to its limit; the quantity label below reads 5 - 5.
  for (int i = 0; i < 5; ++i) Abatido(200 + i, 12, 11 + i);
  auto& t = ComLote(102);
  t.ProcessaLeitura("1055000054321091");
  EXPECT_EQ(Mensagem(), "Lote Esgotado !");
  // A full lot refuses the reading itself, unlike an unknown number, which still counts as read.
  // The confirmation therefore stays disabled.
  EXPECT_FALSE(t.Operacao().leuBrinco);
  EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
  // The step that follows a confirmation is called directly, since in a full lot no animal can be
  // confirmed to reach it.
  AcessoTela::Atalho(t, passo::Confirmado);
  EXPECT_EQ(Mensagem(), "LOTE ENCERRADO!");
  EXPECT_EQ(CorMensagem(), Red);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "5 - 5");
  EXPECT_EQ(Passo(), passo::Brinco);
  // With room left the next ear tag is awaited.
  Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = 204");
  // The step counts the lot anew each time: without record 204 it holds 4 of 5, and the same call
  // now asks for the next animal.
  AcessoTela::Atalho(t, passo::Confirmado);
  EXPECT_EQ(Mensagem(), "Aguardando Leitura do BRINCO!");
  EXPECT_EQ(CorMensagem(), White);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlAguardandoBrinco").visible);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "4 - 5");
}

// A TEST_P body runs only through an instantiation; this one supplies the backends for the whole
// suite.
MORVA_INSTANTIATE_BACKENDS(Fluxo);

}  // namespace
}  // namespace morva::test
