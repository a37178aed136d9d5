// The slaughter lot: the schedule blocks, the lot search dialog, the lot's data and rules, and
// the next slaughter sequence.
#include <gtest/gtest.h>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;

class Lote : public PontoControleFixture {};

// Two lots of 10 and 5 heads: the next sequence decides the lot.
TEST_P(Lote, ScheduleChoosesTheLotByTheNextSequence) {
  Parametros("UTILIZA_SEQ_ESCALA_ABATE", "1");
  struct Caso {
    int registrados;  // records of the day already written
    int lote;         // lot chosen (0: none)
  };
  const Caso casos[] = {{0, 101}, {9, 101}, {10, 102}, {14, 102}, {15, 0}};
  int escritos = 0;
  for (const Caso& c : casos) {
    for (; escritos < c.registrados; ++escritos) Abatido(100 + escritos, escritos < 10 ? 11 : 12, escritos + 1);
    auto& t = Abre();
    SCOPED_TRACE(c.registrados);
    if (c.lote == 0) {
      EXPECT_FALSE(t.Operacao().selecionouLoteAbate);
      EXPECT_TRUE(t.Registro().idLoteAbate.IsNull());
      EXPECT_EQ(Componente<forms::TLabel>(t, "lblSeqLote").caption, "?");
      EXPECT_EQ(Passo(), passo::Lote);
      continue;
    }
    EXPECT_TRUE(t.Operacao().selecionouLoteAbate);
    EXPECT_EQ(t.Registro().numeroLoteAbate.ToInt64(), c.lote);
    EXPECT_EQ(Mensagem(), "Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
    EXPECT_EQ(Componente<forms::TLabel>(t, "lblSequenciaAbate").caption, std::to_string(c.registrados + 1));
    EXPECT_EQ(Passo(), passo::Brinco);
    EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlAguardandoBrinco").visible);
  }
}

TEST_P(Lote, ScheduleLoadsTheLotsDataAndRules) {
  Parametros("UTILIZA_SEQ_ESCALA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1", "1, 1");
  Abatido(1, 11, 1);
  Abatido(2, 11, 2);
  auto& t = Abre();
  const TRegistroAbate& r = t.Registro();
  EXPECT_EQ(r.idLoteAbate.ToInt64(), 11);
  EXPECT_EQ(r.idOrdemCompraGado.ToInt64(), 1);
  EXPECT_EQ(r.sequenciaLote.ToInt64(), 1);
  EXPECT_EQ(r.quantidadeCbLote.ToInt64(), 10);
  EXPECT_EQ(r.quantidadeCbAbatidaLote.ToInt64(), 2);
  EXPECT_EQ(r.qtdeMachoRecebimento.ToInt64(), 10);
  EXPECT_EQ(r.qtdeFemeaRecebimento.ToInt64(), 0);
  EXPECT_EQ(r.destino.siglaDestinoAbate.ToText(), "UE");
  EXPECT_EQ(r.destino.mesMaximoCronologia.ToInt64(), 30);
  EXPECT_EQ(r.ImprimirEtiquetaCouro, 1);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlEtiquetaCouro").visible);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblSeqLote").caption, "1");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "2 - 10");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblHabilitacao").caption, "UE");
  // GTA counts and the destination's rules.
  EXPECT_EQ(r.Gta.qtdMacho, 10);
  EXPECT_EQ(r.Gta.qtdFemea, 0);
  EXPECT_EQ(r.Gta.faixa2_m.ToInt64(), 6);
  EXPECT_DOUBLE_EQ(r.Gta.qtdDIAGTA, 2);
  EXPECT_TRUE(r.anomalias.DIA.validar);
  EXPECT_TRUE(r.anomalias.sexo.validar);
  EXPECT_FALSE(r.anomalias.idade.validar);
  EXPECT_EQ(r.anomalias.formaClassificacao, "DIA");
  // Default acronyms: the destination defines none.
  EXPECT_EQ(AcessoTela::Siglas(t).SB, "SB");
  EXPECT_EQ(AcessoTela::Siglas(t).NR, "NR");
  EXPECT_EQ(AcessoTela::Siglas(t).SB_EX, "SB-EX");
}

TEST_P(Lote, ManualChoiceConfirmedAndCancelled) {
  Parametros("", "");
  auto& t = Abre();
  DialogoEscolhe(102);
  t.Type(forms::vk::F1 + 2);  // F3
  EXPECT_EQ(services_.modalForms.back(), "F_PontoControlePesquisaLote");
  EXPECT_TRUE(t.Operacao().selecionouLoteAbate);
  const TRegistroAbate& r = t.Registro();
  EXPECT_EQ(r.idLoteAbate.ToInt64(), 12);
  // Downgraded destination: CN becomes MI for the label and every rule.
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblHabilitacao").caption, "MI");
  EXPECT_TRUE(r.anomalias.sexo.validar);
  EXPECT_EQ(r.anomalias.formaClassificacao, "GTA");
  // The lot's own destination defines the SB acronym.
  EXPECT_EQ(AcessoTela::Siglas(t).SB, "SEM BRINCO");
  EXPECT_EQ(AcessoTela::Siglas(t).NR, "NR");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "0 - 5");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblSequenciaAbate").caption, "1");
  EXPECT_EQ(Passo(), passo::Brinco);
  EXPECT_EQ(r.Gta.qtdFemea, 5);

  // Cancelled: the previous lot stays.
  DialogoEscolhe(0);
  t.Type(forms::vk::F1 + 2);
  EXPECT_EQ(t.Registro().idLoteAbate.ToInt64(), 12);
  EXPECT_TRUE(t.Operacao().selecionouLoteAbate);
}

TEST_P(Lote, ManualChoiceWithTheLetterReaderReturnsToTheEarTag) {
  Parametros("UTILIZA_SEQ_ESCALA_ABATE", "0");
  Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TIPO_LEITOR, TERMINAL_SEM_PORTA_SERIAL) "
      "VALUES (:e, 1, 'L', 1)",
      {{"e", Value(kEstacao)}});
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  EXPECT_EQ(Passo(), passo::Brinco);
  EXPECT_TRUE(Componente<forms::TEdit>(t, "edtBrinco").Focused());
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlAguardandoBrinco").visible);
}

TEST_P(Lote, SearchDialogListsTheDaysLotsInScheduleOrder) {
  Sql("INSERT INTO MORVA_PEC.PARAMETROS (CODIGO_EMPRESA, IMPRIMIR_ETIQUETA_COURO_P1) VALUES (1, 1)");
  Abatido(1, 11, 1);
  TF_PontoControlePesquisaLote d(Db());
  d.SetParametros(1, Dia());
  d.Abre();
  EXPECT_EQ(d.caption, "Pesquisa Lote");
  ASSERT_EQ(d.Q_PesquisaLote.RecordCount(), 2);
  const DataSet& q = d.Q_PesquisaLote;
  auto at = [&q](int r, const char* c) { return q.TextAt(r, q.FieldIndex(c)); };
  EXPECT_EQ(at(0, "NUMERO_LOTE"), "101");
  EXPECT_EQ(at(0, "CURRAL"), "C01");
  EXPECT_EQ(at(0, "QUANTIDADE_CABECAS"), "10");
  EXPECT_EQ(at(0, "QTDE_MACHO"), "10");
  EXPECT_EQ(at(0, "QTDE_FEMEA"), "0");
  EXPECT_EQ(at(0, "QUANTIDADE_CABECAS_ABATIDAS"), "1");
  EXPECT_EQ(at(0, "DESCRICAO_RASTREADO"), "RASTR.");
  EXPECT_EQ(at(0, "PECUARISTA"), "João Pecuarista");
  EXPECT_EQ(at(0, "IMPRIMIR_ETIQUETA_COURO"), "1");
  EXPECT_EQ(at(1, "NUMERO_LOTE"), "102");
  EXPECT_EQ(at(1, "SIGLA_DESTINO_REBAIXADA"), "MI");  // downgraded destination
  EXPECT_EQ(at(1, "ESPECIE"), "Vaca");
  std::vector<std::string> titulos;
  for (const auto& c : d.gridLotes.columns) titulos.push_back(c.title);
  EXPECT_EQ(titulos, (std::vector<std::string>{"Seq", "Lote", "Curral", "O.C.", "Pecuarista", "Cidade", "Quantidade",
                                               "", "Procedência", "Espécie"}));
  EXPECT_EQ(d.B_Sair.caption, "<F11> &Cancela");
  EXPECT_EQ(d.B_Ok.caption, "<F12> &Ok");
}

TEST_P(Lote, SearchDialogKeys) {
  Parametros("", "");
  struct Caso {
    int tecla;
    int resultado;
  };
  const Caso casos[] = {{forms::vk::Return, forms::mr::Ok},
                        {forms::vk::F12, forms::mr::Ok},
                        {forms::vk::Escape, forms::mr::Cancel},
                        {forms::vk::F1 + 10, forms::mr::Cancel}};
  for (const Caso& c : casos) {
    TF_PontoControlePesquisaLote d(Db());
    d.SetParametros(1, Dia());
    d.Abre();
    services_.onModal = [&c](forms::TForm& f) { f.Type(c.tecla); };
    EXPECT_EQ(services_.ShowModal(d), c.resultado) << c.tecla;
  }
  TF_PontoControlePesquisaLote d(Db());
  d.SetParametros(1, Dia());
  d.Abre();
  services_.onModal = [](forms::TForm& f) {
    auto& dlg = static_cast<TF_PontoControlePesquisaLote&>(f);
    dlg.Q_PesquisaLote.SetRecNo(2);
    dlg.gridLotes.DblClick();
  };
  EXPECT_EQ(services_.ShowModal(d), forms::mr::Ok);
  EXPECT_EQ(d.Q_PesquisaLote.FieldValue("NUMERO_LOTE").ToInt64(), 102);
}

// Every way the screen loads a lot (the schedule, the search dialog's row) counts its heads
// and its records as the lot rule's own read does, so "the lot is full" is one answer. Lot 101 here also has a pen of another order's
// item and a record of the day before.
TEST_P(Lote, EveryLotQueryCountsTheLotsRoomAsTheLotRule) {
  Sql("INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, "
      "QUANTIDADE) VALUES (3, 2, 1, 3)");
  Sql("INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
      "CURRAL, QUANTIDADE) VALUES (3, 11, 3, 'C03', 3)");
  Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
      "SEQUENCIA_ABATE, NUMERO_BRINCO) VALUES (1, :d, 1, 11, 1, 'ONTEM')",
      {{"d", Value(DateTime::FromDate(2026, 12, 14))}});
  const db::QueryItem vaga = TConsultasLote::VagaLote(Value(11));
  const TVagaLote regra = TVagaLote::De(Db().Query(vaga.sql, vaga.params));
  ASSERT_EQ(regra.cabecas, 13);
  ASSERT_EQ(regra.abatidos, 1);
  const std::string quantidade = std::to_string(regra.abatidos) + " - " + std::to_string(regra.cabecas);

  Parametros("", "");
  TF_PontoControlePesquisaLote d(Db());
  d.SetParametros(1, Dia());
  d.Abre();
  ASSERT_EQ(d.Q_PesquisaLote.RecordCount(), 2);
  ASSERT_EQ(d.Q_PesquisaLote.FieldValue("NUMERO_LOTE").ToInt64(), 101);
  EXPECT_EQ(d.Q_PesquisaLote.FieldValue("QUANTIDADE_CABECAS").ToInt64(), regra.cabecas);
  EXPECT_EQ(d.Q_PesquisaLote.FieldValue("QUANTIDADE_CABECAS_ABATIDAS").ToInt64(), regra.abatidos);

  struct Caso {
    const char* como;
    const char* escala;
  };
  const Caso casos[] = {{"escala", "1"}, {"pesquisa", "0"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.como);
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Parametros("UTILIZA_SEQ_ESCALA_ABATE", c.escala);
    auto& t = Abre();
    if (std::string(c.escala) == "0") {
      DialogoEscolhe(101);
      t.Type(forms::vk::F1 + 2);
    }
    ASSERT_EQ(t.Registro().idLoteAbate.ToInt64(), 11);
    EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, quantidade);
  }
}

// OK on a day without lots chooses none: a lot 0 would pass for a lot until the database
// refused the record.
TEST_P(Lote, AnEmptyDayGivesNoLot) {
  Parametros("", "");
  auto& t = Abre();
  AcessoTela::SetDataAbate(t, DateTime::FromDate(2026, 12, 16));
  services_.onModal = [](forms::TForm& f) {
    if (f.name == "F_PontoControlePesquisaLote") f.Type(forms::vk::Return);
  };
  t.Type(forms::vk::F1 + 2);
  EXPECT_TRUE(t.Registro().idLoteAbate.IsNull());
  EXPECT_FALSE(t.Operacao().selecionouLoteAbate);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblSeqLote").caption, "?");
}

// The sequence rules: per company or shared, from the lot's block, and the country code.
TEST_P(Lote, SlaughterSequence) {
  Parametros("", "");
  Abatido(1, 11, 1);
  Abatido(2, 11, 2);
  Abatido(3, 12, 7, 2);  // another company's record of the day
  auto& t = Abre();
  DialogoEscolhe(102);
  t.Type(forms::vk::F1 + 2);
  struct Caso {
    int busca;
    const char* tipo;
    int esperado;
  };
  const Caso casos[] = {
      {0, "E", 3},  // the company's highest + 1
      {0, "G", 8},  // every company of the date shares one sequence
      {1, "E", 8},  // lot 102's block starts at 11... but the lot has a record: its highest + 1
  };
  for (const Caso& c : casos) {
    Sql("UPDATE MORVA.CONFIG_MORVA SET BUSCAR_SEQ_RASTREABILIDADE = :b, TIPO_SEQUENCIA_ABATE = :t",
        {{"b", Value(c.busca)}, {"t", Value(c.tipo)}});
    AcessoTela::CarregaParametros(t);
    AcessoTela::CalculaSequenciaAbate(t);
    EXPECT_EQ(t.Registro().sequenciaAbate.ToInt64(), c.esperado) << c.busca << c.tipo;
    EXPECT_EQ(Componente<forms::TLabel>(t, "lblSequenciaAbate").caption, std::to_string(c.esperado));
  }
  // A lot without records starts at its block's first number.
  Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = 12");
  AcessoTela::CalculaSequenciaAbate(t);
  EXPECT_EQ(t.Registro().sequenciaAbate.ToInt64(), 11);
  // Paraguay: the ear tag is the sequence number.
  Sql("UPDATE MORVA.CONFIG_MORVA SET CODIGO_PAIS_EMPRESA = '5860'");
  AcessoTela::CalculaSequenciaAbate(t);
  EXPECT_EQ(t.Registro().numeroBrinco.ToText(), "11");
}

MORVA_INSTANTIATE_BACKENDS(Lote);

}  // namespace
}  // namespace morva::test
