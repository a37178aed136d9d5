// Every text the operator reads on the control point reaches a contrast of 4.5:1 (large text,
// the big alarms, 3:1), measured on the pixels the real Qt window draws, in each state of the
// message lines and the fields.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/forms/TGrid.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;

double Luminancia(QRgb c) {
  auto canal = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

double Contraste(QRgb a, QRgb b) {
  const double la = Luminancia(a), lb = Luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text drawn in `area` of the picture: its background is the most frequent
// colour, its text the colour (drawn on a few pixels at least, so not a stray edge of
// anti-aliasing) that stands out most from it. 0 when the area holds one colour only.
double ContrasteDoTexto(const QImage& img, QRect area, QRgb* fundo = nullptr, QRgb* texto = nullptr) {
  area = area.intersected(img.rect());
  std::map<QRgb, int> cores;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++cores[img.pixel(x, y) | 0xFF000000u];
  if (cores.size() < 2) return 0;
  const QRgb bg = std::max_element(cores.begin(), cores.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double melhor = 0;
  QRgb fg = bg;
  for (const auto& [cor, n] : cores)
    if (n >= 4 && Contraste(cor, bg) > melhor) {
      melhor = Contraste(cor, bg);
      fg = cor;
    }
  if (fundo) *fundo = bg;
  if (texto) *texto = fg;
  return melhor;
}

class ContrasteTela : public PontoControleFixture {};

TEST_P(ContrasteTela, EveryTextOnTheScreenIsLegibleInEveryState) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qt::EnsureApplication();
  // Dialogs stay scripted; only the screen is drawn by Qt.
  forms::ScreenServices::SetCurrent(&services_);
  Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, NAO_ALTERA_CLASSIF_PONTO_ANT, "
             "INFORMA_GENERO_PRIMEIRO_PONTO, INFORMAR_VEICULO_PONTO1, EXIBIR_QUADRO_PONTO1",
             "1, 'E', 1, 1, 1, 1");
  Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
      "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA, SEXO, ID_IDADE) VALUES (90, :d, 1, 11, 1, '1053100012345682', 2, 'M', 1)",
      {{"d", Value(Dia())}});
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  qt::QtFormWindow& janela = qt::Services().WindowOf(t);
  janela.show();

  struct Estado {
    const char* nome;
    std::function<void()> aplica;
  };
  const Estado estados[] = {
      {"aguardando", [&] { AcessoTela::Atalho(t, passo::Brinco); }},
      {"brinco-sem-dia", [&] { t.ProcessaLeitura("99887766"); }},  // a red field, its anomaly
      {"brinco-ok", [&] {
         AcessoTela::Atalho(t, passo::Brinco);
         t.ProcessaLeitura("1053100012345671");
       }},
      {"ja-lido", [&] {  // a red refusal
         AcessoTela::Atalho(t, passo::Brinco);
         t.ProcessaLeitura("1053100012345682");
       }},
      {"leitura-invalida", [&] { t.LeitoresDaEstacao().ComDataPacket.OnPacket(std::string(40, '9')); }},
      {"lote-encerrado", [&] {
         AcessoTela::Mensagem(t, "CONFIRMADO!", White);
         AcessoTela::MensagemTecnica(t, "LOTE ENCERRADO!", Red, 20);
       }},
      {"falha-etiqueta", [&] {
         AcessoTela::Mensagem(t, "Atenção! Falha na Impressão da Etiqueta! Sequência: 12", Red);
         AcessoTela::MensagemTecnica(t, "Mensagem Técnica: CUPS: serviço de impressão indisponível", Red, 9);
       }},
      {"idade-antes", [&] { AcessoTela::MensagemTecnica(t, "É necessário informar a Idade antes !", White, 15); }},
      {"leitor-fora", [&] {
         AcessoTela::MensagemTecnica(t, "Leitor CodBar desconectado da porta \"COM1\". Ele volta a funcionar sozinho.", Red, 12);
       }},
  };
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  int medidos = 0;
  for (const Estado& e : estados) {
    SCOPED_TRACE(e.nome);
    e.aplica();
    janela.Sync();
    QCoreApplication::processEvents();
    const QImage img = janela.grab().toImage();
    img.save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/contraste-" + e.nome + ".png"), "PNG");
    auto mede = [&](QWidget* w, const QString& texto) {
      if (!w->isVisible() || texto.trimmed().isEmpty()) return;
      // Inside the frame an edit or a bordered panel draws.
      const QRect area(w->mapTo(&janela, QPoint(0, 0)) + QPoint(3, 3), w->size() - QSize(6, 6));
      QRgb fundo = 0, cor = 0;
      const double c = ContrasteDoTexto(img, area, &fundo, &cor);
      ++medidos;
      // Large text (24 px, or 18.7 px bold: the big alarms) needs 3:1, every other text 4.5:1.
      const QFont f = w->font();
      const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
      const double minimo = px >= 24 || (f.bold() && px >= 18.66) ? 3.0 : 4.5;
      EXPECT_GE(c, minimo) << w->objectName().toStdString() << " \"" << texto.toStdString() << "\": "
                        << QColor(cor).name().toStdString() << " on " << QColor(fundo).name().toStdString();
    };
    for (QLabel* l : janela.findChildren<QLabel*>())
      if (l->findChildren<QWidget*>().isEmpty()) mede(l, l->text());
    for (QLineEdit* l : janela.findChildren<QLineEdit*>()) mede(l, l->text());
    if (std::string(e.nome) == "ja-lido") {
      EXPECT_EQ(t.LinhaMensagem().caption, "Brinco já foi lido");
      EXPECT_EQ(t.LinhaMensagem().font.color, Red);
    }
    if (std::string(e.nome) == "brinco-sem-dia") {
      EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").color, Red);
    }
  }
  EXPECT_GT(medidos, 100);
  // The message lines were measured in each state, red and white.
  t.Close();
  qt::Services().Forget(t);
  QCoreApplication::processEvents();
}

// A grid's rows, the selected one included, and its titles: the selection colour is the
// renderer's own, so a platform style lighter than 4.5:1 cannot come back unseen.
TEST(ContrasteGrade, EveryRowOfAGridIsLegibleTheSelectedOneIncluded) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qt::EnsureApplication();
  forms::TForm tela("Grade");
  tela.width = 420;
  tela.height = 240;
  forms::TGrid grade(&tela, "grade");
  grade.SetBounds(0, 0, 420, 240);
  grade.columns = {{"N", "Lote", 80}, {"T", "Procedência", 300}};
  DataSet dados(std::vector<FieldDef>{{"N", FieldKind::Int32}, {"T", FieldKind::Text}});
  for (int i = 1; i <= 6; ++i) dados.AppendRow({Value(100 + i), Value("Fazenda São João " + std::to_string(i))});
  dados.First();
  grade.SetData(&dados);
  dados.SetRecNo(3);
  qt::QtFormWindow& janela = qt::Services().WindowOf(tela);
  tela.MarkShown();
  janela.show();
  janela.Sync();
  auto* tabela = janela.findChild<QTableView*>();
  ASSERT_NE(tabela, nullptr);
  tabela->selectRow(2);
  QCoreApplication::processEvents();
  const QImage img = janela.grab().toImage();
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  img.save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/contraste-grade.png"), "PNG");
  auto linha = [&](int row) {
    const QRect r = tabela->visualRect(tabela->model()->index(row, 1));
    return QRect(tabela->viewport()->mapTo(&janela, r.topLeft()) + QPoint(2, 1), r.size() - QSize(4, 2));
  };
  struct Caso {
    const char* nome;
    QRect area;
  } casos[] = {
      {"linha selecionada", linha(2)},
      {"linha comum", linha(0)},
      {"título", QRect(tabela->horizontalHeader()->mapTo(&janela, QPoint(2, 2)),
                        QSize(tabela->columnWidth(0) - 4, tabela->horizontalHeader()->height() - 4))},
  };
  QRgb fundoSelecionada = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QRgb fundo = 0, cor = 0;
    const double contraste = ContrasteDoTexto(img, c.area, &fundo, &cor);
    if (&c == &casos[0]) fundoSelecionada = fundo;
    EXPECT_GE(contraste, 4.5) << QColor(cor).name().toStdString() << " on " << QColor(fundo).name().toStdString();
  }
  // The selection is drawn at all: its row stands apart from an ordinary one.
  QRgb fundoComum = 0;
  ContrasteDoTexto(img, casos[1].area, &fundoComum);
  EXPECT_NE(fundoSelecionada, fundoComum);
  qt::Services().Forget(tela);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ContrasteTela, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace morva::test
