/*
 * Seeds a fresh database with a small plant and opens the slaughter-line screen on it, for tests
 * that type, read and confirm on that screen. SetUp opens the session as company 1 and inserts the
 * reference rows, but creates no screen. A test then adds its parameter row, any earlier slaughter
 * records and the dialog's answer, and calls Abre, which builds the screen on the same connection
 * under a fixed clock. The short accessors read that screen, so they are valid only after Abre.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/Componente.h"
#include "tests/support/RelogioTeste.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {

// A small plant on a fresh database: company 1 with two lots of the day, 10 and 5 heads, in
// schedule order 1 and 2; a document per lot; reference lists. Each test writes the
// company's parameter row it needs and opens the screen.
class PontoControleFixture : public BackendTest {
 protected:
  static constexpr const char* kEstacao = "ESTACAO-TESTE";
  static DateTime Dia() { return DateTime::FromDate(2026, 12, 15); }

  void SetUp() override {
    BackendTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so it has to be tested here
    // before the database is used.
    if (IsSkipped()) return;
    setenv("ClientName", kEstacao, 1);
    library_.Open(database_->params(), "1");
    Planta();
  }
  void TearDown() override {
    // The screen is destroyed here, while the session whose connection it was given is still open.
    tela_.reset();
    unsetenv("ClientName");
  }

  db::Connection& Db() { return library_.DBXConnection(); }
  void Sql(const std::string& sql, const db::Params& p = {}) { Db().Execute(sql, p); }

  // The ids are written by hand and later rows refer to earlier ones, so changing an id means
  // following it through the statements below. Lot 11 hangs from order 1, receipt 1 and GTA 1; lot
  // 12 from order 2, receipt 2 and GTA 2.
  void Planta() {
    Sql("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, BUSCAR_SEQ_RASTREABILIDADE, TIPO_SEQUENCIA_ABATE, "
        "CODIGO_PAIS_EMPRESA) VALUES (1, 0, 'E', '1058')");
    Sql("INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um'), (2, 'Dois')");
    Sql("INSERT INTO MORVA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, CARIMBO_RECEPCAO) VALUES (1, 'CAM-1'), (2, 'CAM-2')");
    Sql("INSERT INTO MORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (1, 'João Pecuarista')");
    // The bands meet without a gap or overlap, so the three DIA animals below, of 20, 10 and 30
    // months, fall in bands 2, 1 and 3.
    Sql("INSERT INTO MORVA_PEC.IDADE (ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM) VALUES "
        "(1, 1, 'Até 12 meses', 0, 12), (2, 2, '13 a 24 meses', 13, 24), (3, 3, '25 a 36 meses', 25, 36)");
    Sql("INSERT INTO MORVA_PEC.LINHA_ABATE (ID_LINHA_ABATE, DESCRICAO, PADRAO) VALUES (1, 'Linha 1', 1)");
    Sql("INSERT INTO MORVA_PEC.RACA (ID_RACA, CODIGO_RACA, DESCRICAO, ID_LINHA_ABATE) VALUES "
        "(1, '10', 'Nelore', 1), (2, '20', 'Angus', 1)");
    Sql("INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (1, 'Bovinos')");
    Sql("INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES "
        "(1, 'Boi', 'M', 1, 1), (2, 'Vaca', 'F', 1, 1)");
    Sql("INSERT INTO MORVA_PEC.TIPIFICACAO_CARCACA (ID_TIPIFICACAO_CARCACA, DESCRICAO, ATIVO) VALUES "
        "(1, 'Macho inteiro', 1), (2, 'Castrado', 1)");
    Sql("INSERT INTO MORVA_PEC.QUALIDADE_CARCACA (ID_QUALIDADE_CARCACA, DESCRICAO) VALUES (1, 'Boa'), (2, 'Ótima')");
    Sql("INSERT INTO MORVA_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, VISIB_CALHA, ATIVO) VALUES "
        "('B#D.I.A.', 'Brinco sem D.I.A.', 0, 1), ('S#D.I.A.', 'Sexo difere', 0, 1), "
        "('CONTUSAO', 'Contusão na carcaça', 1, 1), ('HEMATOMA', 'Hematoma', 1, 1)");
    // Destination 2 names 3 as its downgraded destination; 1 and 3 name none. Only destination 1
    // has a chronology requirement, with 30 as its month limit.
    Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO, EXIGENCIA_CRONOLOGIA, "
        "MES_MAXIMO_CRONOLOGIA, MOTIVO_DESCLASS_CRONOLOGIA, ID_DESTINO_REBAIXADO) VALUES "
        "(1, 'UE', 'União Europeia', 1, 30, NULL, NULL), (2, 'CN', 'China', 0, NULL, NULL, 3), "
        "(3, 'MI', 'Mercado interno', 0, NULL, NULL, NULL)");
    // Destination 1 has both D.I.A. reasons, destination 3 only the one for sex, and destination 2
    // has no row at all.
    Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) VALUES "
        "(1, 'B#D.I.A.', 1), (1, 'S#D.I.A.', 1), (3, 'S#D.I.A.', 1)");
    Sql("INSERT INTO MORVA_PEC.SIGLA_IDENT_RASTREABILIDADE (ID_SIGLA_IDENT_RASTREABILIDADE, ID_DESTINO_ABATE, SIGLA, "
        "IDENTIFICACAO_SIGLA, ATIVO) VALUES (1, 2, 'SB', 'SEM BRINCO', 1)");
    // Only order 1 prints hide labels, so lot 11 covers that case and lot 12 the opposite one.
    Sql("INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE, "
        "ID_ENTIDADE_PROPRIETARIO, IMPRIMIR_ETIQUETA_COURO) VALUES (1, 1, :d, 1, 1), (2, 1, :d, 1, 0)",
        {{"d", Value(Dia())}});
    Sql("INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO, EQUIPAMENTO_CODIGO) "
        "VALUES (1, 1, 1), (2, 2, 2)");
    Sql("INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, "
        "QUANTIDADE) VALUES (1, 1, 1, 10), (2, 2, 2, 5)");
    Sql("INSERT INTO MORVA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
        "ID_ESPECIE_GADO, QUANTIDADE) VALUES (1, 1, 1, 10), (2, 2, 2, 5)");
    // A lot's id and its number differ on purpose of use: Abatido takes the id (11 or 12),
    // DialogoEscolhe the number (101 or 102).
    Sql("INSERT INTO MORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, NUMERO_LOTE, DATA, SEQUENCIA, ID_ORDEM_COMPRA_GADO, "
        "ID_DESTINO_ABATE, RASTREADO) VALUES (11, 101, :d, 1, 1, 1, 1), (12, 102, :d, 2, 2, 2, 0)",
        {{"d", Value(Dia())}});
    Sql("INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
        "CURRAL, QUANTIDADE) VALUES (1, 11, 1, 'C01', 10), (2, 12, 2, 'C02', 5)");
    // The head counts add up to the lots: 4 + 6 males make the 10 of lot 11, and 5 females the 5
    // of lot 12.
    Sql("INSERT INTO MORVA_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO_GTA, DESCLASSIFICADO, FAIXA1_M, FAIXA2_M, "
        "FAIXA2_F) VALUES (1, 1, '000001', 0, 4, 6, NULL), (2, 2, '000002', 0, NULL, NULL, 5)");
    Sql("INSERT INTO MORVA_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, ID_RACA, DESCLASSIFICADO) VALUES "
        "(1, 1, '1053100012345671', 'M', 20, 1, 0), (2, 1, '1053100012345682', 'M', 10, 2, 0), "
        "(3, 2, '1055000054321091', 'F', 30, 1, 0)");
  }

  // The company's parameter row: `colunas` and `valores` as SQL text.
  void Parametros(const std::string& colunas, const std::string& valores) {
    // Both texts go into the statement as they are, so string values need their own quotes and the
    // two lists must match in length. With both empty the row holds just the company's code.
    Sql("INSERT INTO MORVA_PEC.PARAMETROS (CODIGO_EMPRESA" + (colunas.empty() ? "" : ", " + colunas) + ") VALUES (1" +
        (valores.empty() ? "" : ", " + valores) + ")");
  }
  // A slaughter record of the day.
  void Abatido(int id, int lote, int sequencia, int empresa = 1, const std::string& rfid = "") {
    // The ear tag comes from the id, so id 7 gives REG7. Sex and age band are fixed at M and 2
    // whatever the lot, and an empty rfid is stored as NULL.
    Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
        "SEQUENCIA_ABATE, NUMERO_BRINCO, SEXO, ID_IDADE, TAG_RFID) VALUES (:i, :d, :e, :l, :s, :b, 'M', 2, :r)",
        {{"i", Value(id)}, {"d", Value(Dia())}, {"e", Value(empresa)}, {"l", Value(lote)}, {"s", Value(sequencia)},
         {"b", Value("REG" + std::to_string(id))}, {"r", rfid.empty() ? Value::Null() : Value(rfid)}});
  }

  // Creates and shows the screen (FormShow runs) on the day.
  controlpoint::TF_PontoControleRastreabilidade1& Abre() {
    tela_ = std::make_unique<controlpoint::TF_PontoControleRastreabilidade1>(Db());
    // The fraction is the time of day: 0.4 of 24 hours is 09:36. The clock is set before Show, so
    // FormShow already runs on the plant's day.
    tela_->relogioServidor = [](db::Connection&) { return DateTime(Dia().Days() + 0.4); };
    relogio_ = std::make_unique<RelogioTeste>(*tela_);
    services_.Show(*tela_);
    return *tela_;
  }
  controlpoint::TF_PontoControleRastreabilidade1& Tela() { return *tela_; }
  std::string Mensagem() { return tela_->LinhaMensagem().caption; }
  forms::Color CorMensagem() { return tela_->LinhaMensagem().font.color; }
  int Passo() { return tela_->Operacao().atalhoAcionado; }
  // The dialog answers OK on the row of that lot number (or cancels with 0).
  void DialogoEscolhe(int numeroLote) {
    // The number is captured by value because the handler runs later, when the dialog opens. A
    // second call replaces the first answer, and other forms get no key.
    services_.onModal = [numeroLote](forms::TForm& f) {
      if (f.name != "F_PontoControlePesquisaLote") return;
      auto& d = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(f);
      if (numeroLote == 0) {
        d.Type(forms::vk::Escape);
        return;
      }
      // Record numbers start at 1. The break leaves the cursor on the matching row, which is the
      // one current when Return is typed.
      for (int r = 1; r <= d.Q_PesquisaLote.RecordCount(); ++r) {
        d.Q_PesquisaLote.SetRecNo(r);
        if (d.Q_PesquisaLote.FieldValue("NUMERO_LOTE").ToInt64() == numeroLote) break;
      }
      d.Type(forms::vk::Return);
    };
  }

  // Declared before the screen, so it is destroyed after it and the connection outlives its user.
  TGlobal_Library library_;
  ScriptedServices services_;
  std::unique_ptr<controlpoint::TF_PontoControleRastreabilidade1> tela_;
  std::unique_ptr<RelogioTeste> relogio_;
};

}  // namespace morva::test
