// The control point fits the screens plants have: drawn by the real Qt window at 1366×768 and
// 1920×1080 (and in what is left of 1366×768 under a title bar and a panel), no widget lies
// outside its parent and no text is wider than the widget that shows it; the lot dialog's
// columns show their titles and values whole.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"
#include "tests/controlpoint/PlantaDemoFixture.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;

std::string Nome(const QWidget* w) {
  return w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
}

// Every fault of one window as it is drawn now: widgets outside their parent, texts wider (or
// taller) than where they are drawn, grid columns narrower than their titles and values.
std::vector<std::string> Cortes(QWidget& janela) {
  std::vector<std::string> cortes;
  auto corte = [&](const QWidget* w, const std::string& o_que) { cortes.push_back(Nome(w) + ": " + o_que); };
  auto largo = [&](const QWidget* w, const QString& texto, int precisa, int tem) {
    if (precisa > tem)
      corte(w, "\"" + texto.toStdString() + "\" needs " + std::to_string(precisa) + " px, has " + std::to_string(tem));
  };
  for (QWidget* w : janela.findChildren<QWidget*>()) {
    // The widgets of the form's controls (the renderer names them); not Qt's own insides.
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_") || !w->isVisibleTo(&janela)) continue;
    const QWidget* pai = w->parentWidget();
    if (!pai->rect().contains(w->geometry()))
      corte(w, "lies outside " + Nome(pai) + " (" + std::to_string(w->geometry().right()) + "," +
                   std::to_string(w->geometry().bottom()) + " in " + std::to_string(pai->width()) + "×" +
                   std::to_string(pai->height()) + ")");
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      const QRect area = l->contentsRect();
      const QRect texto = fm.boundingRect(QRect(0, 0, area.width(), 100000),
                                          int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
      largo(l, l->text(), texto.width(), area.width());
      // A text that wraps keeps all its lines.
      if (l->wordWrap() && texto.height() > area.height())
        corte(l, "\"" + l->text().toStdString() + "\" is " + std::to_string(texto.height()) + " px tall, has " +
                     std::to_string(area.height()));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // The frame and the edit's own margin of 2 px on each side.
      const int moldura = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
      largo(e, e->text(), fm.horizontalAdvance(e->text()), e->width() - 2 * moldura - 4);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox opt;
      opt.initFrom(cb);
      opt.editable = cb->isEditable();
      opt.frame = cb->hasFrame();
      const QRect campo = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
      for (int i = 0; i < cb->count(); ++i) largo(cb, cb->itemText(i), fm.horizontalAdvance(cb->itemText(i)), campo.width() - 4);
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
      QString texto = b->text();
      texto.remove('&');
      largo(b, texto, fm.horizontalAdvance(texto) + 4, b->width());
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
      QHeaderView* h = t->horizontalHeader();
      for (int c = 0; c < t->model()->columnCount(); ++c) {
        const QString titulo = t->model()->headerData(c, Qt::Horizontal).toString();
        largo(t, "title " + titulo, h->sectionSizeHint(c), h->sectionSize(c));
        largo(t, "values of " + titulo, static_cast<QAbstractItemView*>(t)->sizeHintForColumn(c), t->columnWidth(c));
      }
      largo(t, "its columns", h->length(), t->viewport()->width());
      if (t->model()->rowCount() > 0 && static_cast<QAbstractItemView*>(t)->sizeHintForRow(0) > t->rowHeight(0))
        corte(t, "its rows are " + std::to_string(t->rowHeight(0)) + " px tall, their text needs " +
                     std::to_string(static_cast<QAbstractItemView*>(t)->sizeHintForRow(0)));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
      const QStringList linhas = m->toPlainText().split('\n');
      const int margem = 2 * int(m->document()->documentMargin());
      for (const QString& linha : linhas) largo(m, linha, fm.horizontalAdvance(linha) + margem, m->viewport()->width());
      if (linhas.size() * fm.lineSpacing() + margem > m->viewport()->height()) corte(m, "its lines are taller than it");
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
      largo(lw, "its items", static_cast<QAbstractItemView*>(lw)->sizeHintForColumn(0), lw->viewport()->width());
    }
  }
  return cortes;
}

std::string Junta(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "  " + s + "\n";
  return out;
}

class JanelaCabe : public PlantaDemoFixture {
 protected:
  void SetUp() override {
    PlantaDemoFixture::SetUp();
    if (IsSkipped()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt::EnsureApplication();
    // Dialogs stay scripted; only the windows under test are drawn by Qt.
    forms::ScreenServices::SetCurrent(&services_);
    std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  }
  std::unique_ptr<TF_PontoControleRastreabilidade1> Abre(const char* empresa) {
    library_.Open(database_->params(), empresa);
    auto t = std::make_unique<TF_PontoControleRastreabilidade1>(library_.DBXConnection());
    t->relogioServidor = [](db::Connection&) { return Dia(); };
    services_.Show(*t);
    return t;
  }
  void Fecha(forms::TForm& f) {
    f.Close();
    qt::Services().Forget(f);
    QCoreApplication::processEvents();
  }
  // Draws the window at that size and returns what is cut.
  std::vector<std::string> Desenha(qt::QtFormWindow& janela, QSize tamanho, const std::string& foto) {
    janela.resize(tamanho);
    janela.Sync();
    QCoreApplication::processEvents();
    janela.Sync();
    EXPECT_EQ(janela.size(), tamanho);
    janela.grab().save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/" + foto + ".png"), "PNG");
    return Cortes(janela);
  }
  TGlobal_Library library_;
  ScriptedServices services_;
};

// Company 1 shows every row (gender, typification, the generated sequences); the longest
// breed is chosen and the longest messages are up.
TEST_P(JanelaCabe, NothingIsCutAtThePlantsScreenSizes) {
  auto t = Abre("1");
  ASSERT_TRUE(Componente<forms::TPanel>(*t, "pnlTipificacaoQualidade").visible);
  ASSERT_TRUE(Componente<forms::TPanel>(*t, "pnlSequenciasGeradas").visible);
  ASSERT_GT(AcessoTela::SequenciasGeradas(*t).RecordCount(), 0);
  qt::QtFormWindow& janela = qt::Services().WindowOf(*t);
  janela.show();

  struct Estado {
    const char* nome;
    std::function<void()> aplica;
  };
  Value cruzamento;
  for (int r = 0; r < AcessoTela::Racas(*t).RecordCount(); ++r)
    if (AcessoTela::Racas(*t).TextAt(r, AcessoTela::Racas(*t).FieldIndex("DESCRICAO")) == "Cruzamento Industrial")
      cruzamento = AcessoTela::Racas(*t).ValueAt(r, AcessoTela::Racas(*t).FieldIndex("ID_RACA"));
  ASSERT_FALSE(cruzamento.IsUnassigned());
  const Estado estados[] = {
      {"raca", [&] {
         Componente<forms::TLookupList>(*t, "dblkRaca").SetKeyValue(cruzamento);
         AcessoTela::Mensagem(*t, "Está parametrizado para seguir a sequência da ESCALA DE ABATE.", White);
       }},
      {"falha-etiqueta", [&] {
         AcessoTela::Mensagem(*t, "Atenção! Falha na Impressão da Etiqueta! Sequência: 1234", Red);
         AcessoTela::MensagemTecnica(*t, "Mensagem Técnica: CUPS: serviço de impressão indisponível", Red, 9);
       }},
      {"leitor-fora", [&] {
         AcessoTela::Mensagem(*t, "CONFIRMADO!", White);
         AcessoTela::MensagemTecnica(*t, "Leitor CodBar desconectado da porta \"/dev/ttyUSB0\". Ele volta a funcionar sozinho.", Red, 12);
       }},
  };
  const struct {
    int largura, altura;
  } tamanhos[] = {{1366, 768}, {1366, 705}, {1920, 1080}, {1024, 768}};
  for (const auto& tam : tamanhos) {
    for (const Estado& e : estados) {
      const std::string nome = std::to_string(tam.largura) + "x" + std::to_string(tam.altura) + "-" + e.nome;
      SCOPED_TRACE(nome);
      e.aplica();
      ASSERT_EQ(Componente<forms::TLookupList>(*t, "dblkRaca").Text(), "Cruzamento Industrial");
      const auto cortes = Desenha(janela, QSize(tam.largura, tam.altura), "janela-" + nome);
      EXPECT_TRUE(cortes.empty()) << Junta(cortes);
      // The layout keeps its proportions: one scale, fitted to the window.
      const double escala = janela.Scale();
      EXPECT_NEAR(escala, std::min(tam.largura / double(janela.DesignWidth()), tam.altura / double(t->height)), 1e-9);
      // The generated sequences' grid takes the room its columns need, beside the operator's area.
      EXPECT_GE(janela.DesignWidth(), t->width);
      EXPECT_LE(janela.DesignWidth(), t->width + 120);
      auto* mensagem = janela.findChild<QLabel*>("pnlMensagem");
      ASSERT_NE(mensagem, nullptr);
      EXPECT_NEAR(mensagem->height(), Componente<forms::TPanel>(*t, "pnlMensagem").height * escala, 2);
      EXPECT_NEAR(janela.findChild<QLabel*>("lblMensagem")->font().pixelSize(), 29 * escala, 1);
    }
  }
  Fecha(*t);
}

// The lot dialog opens as wide as its columns need, and keeps them whole when made larger.
TEST_P(JanelaCabe, TheLotDialogShowsItsColumnsWhole) {
  library_.Open(database_->params(), "1");
  TF_PontoControlePesquisaLote d(library_.DBXConnection());
  d.SetParametros(1, Dia());
  d.Abre();
  ASSERT_GE(d.Q_PesquisaLote.RecordCount(), 3);
  qt::QtFormWindow& janela = qt::Services().WindowOf(d);
  d.MarkShown();
  janela.Sync();
  janela.show();
  janela.Sync();
  QCoreApplication::processEvents();
  const QSize natural = janela.size();
  EXPECT_GE(natural.width(), d.width);
  EXPECT_EQ(natural.height(), d.height);
  janela.grab().save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/pesquisa-lote.png"), "PNG");
  {
    const auto cortes = Cortes(janela);
    EXPECT_TRUE(cortes.empty()) << Junta(cortes);
  }
  for (const QSize tamanho : {QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(tamanho.width()));
    const auto cortes = Desenha(janela, tamanho, "pesquisa-lote-" + std::to_string(tamanho.width()));
    EXPECT_TRUE(cortes.empty()) << Junta(cortes);
  }
  Fecha(d);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, JanelaCabe, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace morva::test
