/*
 * Seeds two label layouts and sends their output to files, so a test can drive the control-point
 * screen and compare the printed bytes. SetUp inserts the layouts and hooks the modal callback. A
 * test then calls Configura for the parameters, AbreTela for the screen and NovoAnimal for the
 * record; NovoAnimal comes last because it also fills the record held by the open screen. Impresso
 * reads back what reached a port, and avisos_ what was shown.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/labels/LabelFiles.h"
#include "ui/TF_Aviso.h"

namespace morva::test {

// The demo plant with an identification layout (engine, key 1), a hide layout (fixed width,
// key 2) printing to files, and the notices shown collected.
class EtiquetasFixture : public PontoControleFixture {
 protected:
  static constexpr const char* kSqlIdentificacao =
      "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.CRACHA FROM MORVA_PEC.REGISTRO_ABATE R "
      " WHERE R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE AND R.CODIGO_EMPRESA = :EMPRESA";
  static constexpr const char* kSqlCouro =
      "SELECT R.NUMERO_BRINCO, R.SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE R "
      " WHERE R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE";

  void SetUp() override {
    PontoControleFixture::SetUp();
    // A skip raised in the base SetUp does not end this function, so it has to return by itself
    // before touching the database.
    if (IsSkipped()) return;
    folder_ = std::make_unique<PrintFolder>();
    Sql("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA, NOVO_LAYOUT, ATIVO) "
        "VALUES (1, 'Identificação', :s, '^XA^FD<<SEQUENCIA_ABATE>>|<<NUMERO_BRINCO>>|<<CRACHA>>^FS^XZ', 1, 1)",
        {{"s", Value(kSqlIdentificacao)}});
    // With NOVO_LAYOUT null, the label is built from the record and field rows inserted below
    // instead of a text template.
    Sql("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, NOVO_LAYOUT, ATIVO) "
        "VALUES (2, 'Couro', :s, NULL, 1)",
        {{"s", Value(kSqlCouro)}});
    Sql("INSERT INTO MORVA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM) VALUES (21, 2, 1)");
    // Type 'V' prints CONTEUDO itself and 'C' the column it names. "COURO" padded to 6 plus the
    // tag gives "COURO REG500"; the expected line has no blanks after the tag, although its field
    // is 8 wide.
    Sql("INSERT INTO MORVA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO, "
        "TAMANHO) VALUES (1, 21, 1, 'V', 'COURO', 6), (2, 21, 2, 'C', 'NUMERO_BRINCO', 8)");
    services_.onModal = [this](forms::TForm& f) {
      if (f.name == "F_Aviso") avisos_.push_back(static_cast<ui::TF_Aviso&>(f).lblAviso.caption);
    };
  }
  void TearDown() override {
    // The base closes down while the print folder still exists. After a skip folder_ is null, and
    // resetting it does nothing.
    PontoControleFixture::TearDown();
    folder_.reset();
  }

  // The company's parameters: identification method, hide labels at this point (null: the
  // column left empty), and the hide port.
  void Configura(const std::string& metodo, const char* couroP1) {
    // couroP1 enters the SQL unquoted, so the text "NULL" becomes a database null; a null pointer
    // must not be passed.
    Parametros("METODO_IDENTIFICA_ANIMAL_ABATE, ID_LAYOUT_ETQ_IDENTIFICA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1, "
               "ID_LAYOUT_ETIQUETA_COURO, PORTA_IMPRESSAO_PONTO1_COURO",
               "'" + metodo + "', 1, " + couroP1 + ", 2, '" + PortaCouro() + "'");
  }
  std::string PortaIdentificacao() const { return folder_->File("identificacao.prn"); }
  std::string PortaCouro() const { return folder_->File("couro.prn"); }
  std::string Impresso(const std::string& porta) const {
    return std::filesystem::exists(porta) ? ReadAll(porta) : std::string("(nada)");
  }

  // Opens the screen with the identification port on a file and the lot's hide flag.
  controlpoint::TF_PontoControleRastreabilidade1& AbreTela(int loteImprimeCouro = 1) {
    auto& t = Abre();
    t.DefinePortaImpressora(PortaIdentificacao());
    // Set after opening and in the screen's record alone: the lot's row in the database keeps its
    // own flag.
    AcessoTela::RegistroAbate(t).ImprimirEtiquetaCouro = loteImprimeCouro;
    return t;
  }
  // A record just written by a confirmation, as the screen holds it.
  void NovoAnimal(int id, int sequencia, const std::string& cracha = "C-9") {
    Abatido(id, 11, sequencia);
    // The layout's SQL reads the badge from the row, so it is stored there as well as in the
    // screen's record.
    Sql("UPDATE MORVA_PEC.REGISTRO_ABATE SET CRACHA = :c WHERE ID_REGISTRO_ABATE = :i",
        {{"c", Value(cracha)}, {"i", Value(id)}});
    auto& r = AcessoTela::RegistroAbate(Tela());
    r.idRegistroAbate = Value(static_cast<double>(id));
    r.sequenciaAbate = Value(sequencia);
    r.numeroCracha = Value(cracha);
  }
  bool Existe(int id) {
    return !Db().Query("SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :i", {{"i", Value(id)}})
                .IsEmpty();
  }
  // Plain messages are kept apart from the F_Aviso notices, which go to avisos_.
  std::vector<std::string> Mensagens() const {
    std::vector<std::string> m;
    for (const auto& x : services_.messages) m.push_back(x.text);
    return m;
  }

  std::unique_ptr<PrintFolder> folder_;
  std::vector<std::string> avisos_;
};

}  // namespace morva::test
