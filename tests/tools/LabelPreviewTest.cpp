#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "platform/core/DataSet.h"
#include "tests/support/LeituraCodigos.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/LinhaDeComando.h"
#include "tools/morva-hostdb/Commands.h"
#include "tools/morva-hostdb/LabelPreview.h"

namespace morva::tool {
namespace {

std::string Le(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The station name for the printer resolution, as the host gives it; restored afterwards.
class Estacao {
 public:
  explicit Estacao(const std::string& nome) {
    if (const char* v = std::getenv("ClientName")) antes_ = v;
    setenv("ClientName", nome.c_str(), 1);
  }
  ~Estacao() {
    if (antes_) setenv("ClientName", antes_->c_str(), 1);
    else unsetenv("ClientName");
  }

 private:
  std::optional<std::string> antes_;
};

// A demo plant of a fixed day and seed, so that its labels are the same on every run.
class LabelPreviewDb : public test::BackendTest {
 protected:
  void SetUp() override {
    test::BackendTest::SetUp();
    if (IsSkipped()) return;
    hostdb::DemoOptions o;
    o.date = *DateTime::ParseIso("2026-06-01");
    o.days = 2;
    o.animalsPerDay = 10;
    o.seed = 7;
    hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
    TGlobal_Library library;
    library.Open(database_->params(), "1");
    const DataSet r = library.DBXConnection().Query(
        "SELECT ID_REGISTRO_ABATE, TO_CHAR(DATA_ABATE, 'YYYY-MM-DD') AS DIA, SEQUENCIA_ABATE FROM "
        "MORVA_PEC.REGISTRO_ABATE WHERE CODIGO_EMPRESA = 1 ORDER BY ID_REGISTRO_ABATE");
    ASSERT_FALSE(r.IsEmpty());
    registro_ = r.FieldText(0);
    dia_ = r.FieldText(1);
    sequencia_ = r.FieldText(2);
  }

  // Runs the label command with a preview only (port "-"); returns its output.
  std::string Previa(const std::string& layout, const std::string& arquivo, int codigo = 0) {
    std::ostringstream out;
    EXPECT_EQ(RunLabel(Parse({"label", database_->params().server, layout, "-", "ID_REGISTRO_ABATE=" + registro_,
                              "EMPRESA=1", "DATA_ABATE=" + dia_, "CRACHA=77", "--preview", arquivo}),
                       out),
              codigo);
    return out.str();
  }

  std::string registro_, dia_, sequencia_;
};

TEST_P(LabelPreviewDb, ThePreviewsBarcodeReadsAsTheLabelsSequenceAtTheStationsResolution) {
  struct Caso {
    const char* estacao;
    int dpi;
  };
  for (const Caso& c : {Caso{"LINHA-01", 203}, Caso{"LINHA-02", 300}}) {
    Estacao estacao(c.estacao);
    const std::string arquivo = testing::TempDir() + "/previa-" + GetParam() + "-" + c.estacao + ".png";
    const std::string saida = Previa("1", arquivo);
    EXPECT_NE(saida.find("(" + std::to_string(c.dpi) + " dpi"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("não desenhados"), std::string::npos) << saida;
    const std::vector<test::CodigoLido> lidos = test::LeCodigosPng(Le(arquivo), c.dpi / 8);
    ASSERT_EQ(lidos.size(), 1u) << c.estacao;
    EXPECT_EQ(lidos[0].formato, "Code128");
    EXPECT_EQ(lidos[0].texto, sequencia_);
  }
}

// The picture is the label stock: the program's ^PW/^LL, else the station's stock
// (MORVA_ETIQUETA_MM) for the side the program does not give. The demo's layouts give both.
TEST_P(LabelPreviewDb, ThePreviewIsTheLabelStocksSize) {
  struct Caso {
    const char* estacao;
    const char* estoque;
    bool comLL;  // the layout keeps its ^LL (the cases without it come last: they change it)
    int largura, altura;
  };
  const Caso casos[] = {
      {"LINHA-01", "100x50", true, 800, 600},    // the program's own ^PW800^LL600 (75 mm) wins
      {"LINHA-02", "100x50", true, 1182, 887},   // the 300 dpi program's own size
      {"LINHA-01", "100x50", false, 800, 400},   // ^PW800, the stock's 50 mm at 203 dpi
      {"LINHA-02", "100x50", false, 1182, 591},  // the 300 dpi program's ^PW, 50 mm at 300 dpi
      {"LINHA-01", "", false, 800, 0},           // no stock: as tall as what is drawn
  };
  bool semLL = false;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.estacao) + " " + c.estoque + (c.comLL ? " ^LL" : ""));
    if (!c.comLL && !semLL) {
      TGlobal_Library library;
      library.Open(database_->params(), "1");
      library.DBXConnection().Execute(
          "UPDATE MORVA_VEN.LAYOUT_EXP SET LAYOUT_ETIQUETA = REPLACE(LAYOUT_ETIQUETA, '^LL600', ''), "
          "LAYOUT_ETIQUETA_300DPI = REPLACE(LAYOUT_ETIQUETA_300DPI, '^LL887', '') WHERE ID_LAYOUT_EXP = 1");
      semLL = true;
    }
    Estacao estacao(c.estacao);
    setenv("MORVA_ETIQUETA_MM", c.estoque, 1);
    const std::string arquivo = testing::TempDir() + "/previa-estoque-" + GetParam() + ".png";
    const std::string saida = Previa("1", arquivo);
    unsetenv("MORVA_ETIQUETA_MM");
    const QImage img = QImage::fromData(reinterpret_cast<const uchar*>(Le(arquivo).data()),
                                        static_cast<int>(Le(arquivo).size()));
    EXPECT_EQ(img.width(), c.largura) << saida;
    if (c.altura > 0) {
      EXPECT_EQ(img.height(), c.altura) << saida;
    } else {
      EXPECT_LT(img.height(), 600) << saida;  // what the demo's label draws ends above its 75 mm
    }
    EXPECT_NE(saida.find(std::to_string(img.width()) + " x " + std::to_string(img.height()) + " pontos"),
              std::string::npos)
        << saida;
  }
}

TEST_P(LabelPreviewDb, ALayoutWithCommandsOutsideTheSubsetListsThem) {
  Estacao estacao("LINHA-01");
  database_->Open()->Execute(
      "INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA, NOVO_LAYOUT, ATIVO) "
      "VALUES (90, 'Com logotipo', :S, :Z, 1, 1)",
      {{"S", Value("SELECT R.SEQUENCIA_ABATE, :CRACHA CRACHA_LIDO FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.ID_REGISTRO_ABATE = "
                   ":ID_REGISTRO_ABATE AND R.CODIGO_EMPRESA = :EMPRESA AND R.DATA_ABATE = :DATA_ABATE "
                   "")},
       {"Z", Value("^XA^FO10,10^XGR:LOGO.GRF,1,1^FS^FO10,80^A0N,30,30^FD<<SEQUENCIA_ABATE>>^FS"
                   "^FO10,120^GFA,2,2,1,FFFF^FS^XZ")}});
  const std::string arquivo = testing::TempDir() + "/previa-logo-" + GetParam() + ".png";
  const std::string saida = Previa("90", arquivo);
  EXPECT_NE(saida.find("Comandos fora do subconjunto da prévia, não desenhados: ^XG, ^GF\n"), std::string::npos)
      << saida;
  EXPECT_TRUE(std::filesystem::exists(arquivo));
}

TEST_P(LabelPreviewDb, AFixedWidthLayoutHasNoPreviewAndAPreviewOnlyNeedsAFile) {
  const std::string arquivo = testing::TempDir() + "/previa-texto-" + GetParam() + ".png";
  std::ostringstream out;
  EXPECT_THROW(RunLabel(Parse({"label", database_->params().server, "3", "-", "ID_REGISTRO_ABATE=" + registro_,
                               "EMPRESA=1", "--preview", arquivo}),
                        out),
               MorvaError);
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  EXPECT_THROW(RunLabel(Parse({"label", database_->params().server, "1", "-", "ID_REGISTRO_ABATE=" + registro_}), out),
               UsageError);
}

MORVA_INSTANTIATE_BACKENDS(LabelPreviewDb);

// The golden pictures: the demo's identification label at 203 and 300 dpi, as reviewed by a
// person. MORVA_UPDATE_GOLDEN=1 writes them anew (then look at them before committing).
TEST(LabelPreviewGolden, TheDemoIdentificationLabelLooksAsReviewed) {
  test::UseTestRolePassword();
  test::TestDatabase database("sqlite");
  hostdb::DemoOptions o;
  o.date = *DateTime::ParseIso("2026-06-01");
  o.days = 2;
  o.animalsPerDay = 10;
  o.seed = 7;
  hostdb::LoadDemoPlant(*database.OpenRaw(), o);
  TGlobal_Library library;
  library.Open(database.params(), "1");
  const DataSet r = library.DBXConnection().Query(
      "SELECT ID_REGISTRO_ABATE, TO_CHAR(DATA_ABATE, 'YYYY-MM-DD') AS DIA FROM MORVA_PEC.REGISTRO_ABATE "
      "WHERE CODIGO_EMPRESA = 1 ORDER BY ID_REGISTRO_ABATE");
  ASSERT_FALSE(r.IsEmpty());
  const char* dados = std::getenv("MORVA_TEST_DATA");
  ASSERT_NE(dados, nullptr);
  for (const auto& [estacao, nome] : {std::pair{"LINHA-01", "identificacao-203dpi.png"},
                                      std::pair{"LINHA-02", "identificacao-300dpi.png"}}) {
    Estacao e(estacao);
    const std::string arquivo = testing::TempDir() + "/golden-" + nome;
    std::ostringstream out;
    ASSERT_EQ(RunLabel(Parse({"label", database.params().server, "1", "-", "ID_REGISTRO_ABATE=" + r.FieldText(0),
                              "EMPRESA=1", "DATA_ABATE=" + r.FieldText(1), "CRACHA=77", "--preview", arquivo}),
                       out),
              0);
    const std::string golden = std::string(dados) + "/zplpreview/" + nome;
    if (std::getenv("MORVA_UPDATE_GOLDEN")) std::filesystem::copy_file(arquivo, golden,
                                                                       std::filesystem::copy_options::overwrite_existing);
    QImage feita(QString::fromStdString(arquivo)), esperada(QString::fromStdString(golden));
    ASSERT_FALSE(esperada.isNull()) << golden;
    ASSERT_EQ(feita.size(), esperada.size()) << nome;
    feita = feita.convertToFormat(QImage::Format_Grayscale8);
    esperada = esperada.convertToFormat(QImage::Format_Grayscale8);
    // A small tolerance: font rasterisers may move a few edge pixels between releases.
    int64_t diferentes = 0;
    for (int y = 0; y < feita.height(); ++y)
      for (int x = 0; x < feita.width(); ++x)
        if (std::abs(qGray(feita.pixel(x, y)) - qGray(esperada.pixel(x, y))) > 64) ++diferentes;
    EXPECT_LE(diferentes, static_cast<int64_t>(feita.width()) * feita.height() / 200)
        << nome << ": " << diferentes << " pixels differ";
  }
}

}  // namespace
}  // namespace morva::tool
