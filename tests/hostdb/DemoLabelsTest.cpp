// The demo's label layouts drawn with the longest value every field of theirs can hold.
#include <gtest/gtest.h>

#include <QRectF>

#include <regex>
#include <string>
#include <string_view>

#include "hostdb/DemoPlant.h"
#include "platform/zplpreview/ZplPreview.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace sql {
extern const std::string_view schema_sql;
}
namespace {

// The declared size of a column in the host's schema: n of VARCHAR2(n), p of NUMBER(p).
int TamanhoDeclarado(const std::string& tabela, const std::string& coluna) {
  const std::string schema(sql::schema_sql);
  const size_t inicio = schema.find("CREATE TABLE " + tabela + " (");
  if (inicio == std::string::npos) return 0;
  const size_t fim = schema.find("\n)", inicio);
  const std::string corpo = schema.substr(inicio, fim - inicio);
  std::smatch m;
  const std::regex linha("\\n  " + coluna + " +(VARCHAR2|NUMBER)\\((\\d+)\\)");
  return std::regex_search(corpo, m, linha) ? std::stoi(m[2]) : 0;
}

// The longest value of a column: every digit of a number; for text, the widest capital in
// words of eight letters where the column holds words, or unbroken where it holds a code.
std::string MaisLongo(const std::string& tabela, const std::string& coluna, char tipo) {
  const int n = TamanhoDeclarado(tabela, coluna);
  std::string r;
  for (int i = 0; i < n; ++i) r += tipo == '9' ? '9' : tipo == 'P' && i % 9 == 8 ? ' ' : 'W';
  return r;
}

struct Coluna {
  const char* placeholder;
  const char* tabela;
  const char* coluna;
  char tipo;  // '9' number, 'P' words, 'C' code
};

// What each placeholder of the demo's layouts comes from (their SQL).
const Coluna kColunas[] = {
    {"SEQUENCIA_ABATE", "MORVA_PEC.REGISTRO_ABATE", "SEQUENCIA_ABATE", '9'},
    {"NUMERO_BRINCO", "MORVA_PEC.REGISTRO_ABATE", "NUMERO_BRINCO", 'C'},
    {"NUMERO_LOTE", "MORVA_PEC.LOTE_ABATE", "NUMERO_LOTE", '9'},
    {"SEQ_LOTE", "MORVA_PEC.LOTE_ABATE", "SEQUENCIA", '9'},
    {"EMPRESA", "MORVA_FIS.EMPRESA", "NOME_FANTASIA", 'P'},
    {"SEXO", "MORVA_PEC.REGISTRO_ABATE", "SEXO", 'C'},
    {"IDADE", "MORVA_PEC.IDADE", "DESCRICAO", 'P'},
    {"RACA", "MORVA_PEC.RACA", "DESCRICAO", 'P'},
    {"DESTINO", "MORVA_PEC.DESTINO_ABATE", "SIGLA", 'C'},
    {"RESULTADO_CLASSIFICACAO", "MORVA_PEC.REGISTRO_ABATE", "RESULTADO_CLASSIFICACAO", 'C'},
};

// Fills every placeholder; one the table does not know fails the test.
std::string Preenche(std::string zpl) {
  // The title's text, given by the layout's SQL in UTF-16 hexadecimal digits.
  const std::string titulo = "<<UNICODE TITULO_HEX>>";
  for (size_t p; (p = zpl.find(titulo)) != std::string::npos;) zpl.replace(p, titulo.size(), "Frigorífico");
  const std::string data = "<<DATA_ABATE>>";  // TO_CHAR(..., 'DD/MM/YYYY')
  for (size_t p; (p = zpl.find(data)) != std::string::npos;) zpl.replace(p, data.size(), "28/12/2026");
  for (const Coluna& c : kColunas) {
    const std::string marca = std::string("<<") + c.placeholder + ">>";
    const std::string valor = MaisLongo(c.tabela, c.coluna, c.tipo);
    EXPECT_FALSE(valor.empty()) << c.tabela << "." << c.coluna;
    for (size_t p; (p = zpl.find(marca)) != std::string::npos;) zpl.replace(p, marca.size(), valor);
  }
  EXPECT_EQ(zpl.find("<<"), std::string::npos) << zpl;
  return zpl;
}

TEST(DemoLabels, TheLongestValuesStayOnTheLabelAndOffTheBarcode) {
  test::TestDatabase db("sqlite");
  auto c = db.OpenRaw();
  DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 10;
  LoadDemoPlant(*c, o);
  DataSet layouts = c->Query(
      "SELECT ID_LAYOUT_EXP, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI "
      "FROM MORVA_VEN.LAYOUT_EXP WHERE NOVO_LAYOUT = 1 ORDER BY ID_LAYOUT_EXP");
  int desenhados = 0;
  for (layouts.First(); !layouts.Eof(); layouts.Next()) {
    for (const auto& [coluna, dpi] : {std::pair{1, 203}, {2, 300}, {3, 600}}) {
      SCOPED_TRACE("layout " + layouts.FieldValue(0).ToText() + " a " + std::to_string(dpi) + " dpi");
      const std::string zpl = Preenche(layouts.FieldValue(coluna).ToText());
      // The label's own length: without it nothing tells where the label ends.
      ASSERT_NE(zpl.find("^LL"), std::string::npos);
      const zplpreview::PreviaEtiqueta p = zplpreview::DesenhaZpl(zpl, dpi);
      EXPECT_TRUE(p.naoDesenhados.empty()) << p.naoDesenhados.front();
      const QRectF etiqueta(0, 0, p.largura, p.altura);
      std::vector<QRectF> textos, codigos;
      for (const zplpreview::CampoDesenhado& f : p.campos) {
        const QRectF r(f.x, f.y, f.largura, f.altura);
        EXPECT_TRUE(etiqueta.contains(r)) << f.tipo << " em " << f.x << "," << f.y << " " << f.largura << "x"
                                          << f.altura << " fora de " << p.largura << "x" << p.altura;
        (f.tipo == 'B' ? codigos : textos).push_back(r);
      }
      ASSERT_EQ(codigos.size(), 1u);
      EXPECT_EQ(textos.size(), 6u);
      for (const QRectF& t : textos)
        for (const QRectF& b : codigos)
          EXPECT_FALSE(t.intersects(b)) << "texto em " << t.x() << "," << t.y() << " " << t.width() << "x"
                                        << t.height() << " sobre o código em " << b.x() << "," << b.y() << " "
                                        << b.width() << "x" << b.height();
      ++desenhados;
    }
  }
  EXPECT_EQ(desenhados, 6);
}

}  // namespace
}  // namespace morva::hostdb
