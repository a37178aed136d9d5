// The renderer repaints only what an event changed.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

#include "platform/forms/TForm.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TLabel.h"
#include "platform/forms/TProgressBar.h"
#include "qt/QtApplication.h"
#include "qt/GridModel.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"
#include "tests/support/ScriptedServices.h"

namespace morva::qt {
namespace {

using namespace forms;

class Tela : public TForm {
 public:
  Tela() : TForm("Tela"), lbl(this, "lbl"), grid(this, "grid") {
    caption = "Tela";
    keyPreview = true;
    lbl.SetBounds(0, 0, 200, 20);
    grid.SetBounds(0, 30, 400, 300);
    grid.columns = {{"N", "Número", 80}, {"T", "Texto", 200}};
    dados = DataSet(std::vector<FieldDef>{{"N", FieldKind::Int32}, {"T", FieldKind::Text}});
    for (int i = 1; i <= 2000; ++i) dados.AppendRow({Value(i), Value("linha " + std::to_string(i))});
    dados.First();
    grid.SetData(&dados);
    OnKeyDown = [this](TControl&, int& key, Shift) {
      if (key == vk::Letter('L')) lbl.caption = "tecla L";
    };
  }
  TLabel lbl;
  TGrid grid;
  DataSet dados;
};

// A progress bar follows its model: range and position, repainted when they change.
TEST(QtFormWindow, AProgressBarShowsItsPosition) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  TForm tela("Progresso");
  TProgressBar barra(&tela, "barra");
  barra.SetBounds(0, 0, 300, 18);
  barra.max = 3;
  QtFormWindow& janela = Services().WindowOf(tela);
  tela.MarkShown();
  janela.show();
  janela.Sync();
  auto* qb = janela.findChild<QProgressBar*>();
  ASSERT_NE(qb, nullptr);
  EXPECT_EQ(qb->maximum(), 3);
  EXPECT_EQ(qb->value(), 0);
  barra.position = 2;
  janela.Sync();
  EXPECT_EQ(qb->value(), 2);
}

// In the middle of a wait on the screen's thread (another station's lock) the window shows a
// changed caption at once: painted before the call returns, with no event loop running.
TEST(QtFormWindow, PaintNowPaintsTheChangeBeforeReturning) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  TForm tela("Espera");
  tela.width = 300;
  tela.height = 60;
  TLabel aviso(&tela, "aviso");
  aviso.SetBounds(0, 0, 300, 20);
  forms::ScreenServices::Current().Show(tela);
  QtFormWindow& janela = Services().WindowOf(tela);
  QCoreApplication::processEvents();
  QLabel* q = janela.findChild<QLabel*>();
  ASSERT_NE(q, nullptr);
  struct ContaPinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      n += e->type() == QEvent::Paint;
      return false;
    }
  } pinturas;
  q->installEventFilter(&pinturas);
  // A key the operator typed meanwhile (here already in Qt's queue) is taken no earlier than
  // the wait's end: painting delivers no input.
  int teclas = 0;
  tela.keyPreview = true;
  tela.OnKeyDown = [&](TControl&, int&, Shift) { ++teclas; };
  QCoreApplication::postEvent(&janela, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
  aviso.caption = "Aguardando outra estação concluir a confirmação...";
  forms::ScreenServices::Current().PaintNow();
  EXPECT_EQ(q->text().toStdString(), aviso.caption);
  EXPECT_GE(pinturas.n, 1);
  EXPECT_EQ(teclas, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(teclas, 1);
  q->removeEventFilter(&pinturas);
  Services().Forget(tela);
}

// A wrapped message is drawn a size smaller rather than cut: a word wider than its label, or
// more lines than its height; a text that fits keeps the designed size.
TEST(QtFormWindow, AWrappedTextThatDoesNotFitIsDrawnSmallerNotCut) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  struct Caso {
    const char* texto;
    bool menor;
  } casos[] = {
      {"CONFIRMADO!", false},  // first: the designed size the others are held against
      {"Empresa 99 sem parâmetros do Ponto de Controle (MORVA_PEC.PARAMETROS); a tela funciona sem eles.", true},
      {"Falha na confirmação: o animal NÃO foi registrado! Verifique a conexão com o banco de dados e "
       "tente de novo; se a falha continuar, chame o supervisor da linha.",
       true},
  };
  double projetado = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TForm tela("Mensagem");
    tela.width = 420;
    tela.height = 160;
    TLabel msg(&tela, "msg");
    msg.SetBounds(0, 0, 420, 160);
    msg.wordWrap = true;
    msg.font.size = 28;
    msg.font.bold = true;
    msg.caption = c.texto;
    QtFormWindow& janela = Services().WindowOf(tela);
    tela.MarkShown();
    janela.show();
    janela.Sync();
    auto* q = janela.findChild<QLabel*>();
    ASSERT_NE(q, nullptr);
    const QRect precisa = QFontMetrics(q->font()).boundingRect(QRect(QPoint(0, 0), q->size()), Qt::TextWordWrap, q->text());
    EXPECT_LE(precisa.width(), q->width());
    EXPECT_LE(precisa.height(), q->height());
    const double tamanho = q->font().pixelSize() > 0 ? q->font().pixelSize() : q->font().pointSizeF();
    if (!c.menor) projetado = tamanho;
    if (c.menor) {
      EXPECT_LT(tamanho, projetado);
    }
    Services().Forget(tela);
  }
}

// A grid over a day's rows: a new row put at the top is one inserted row for the view (no
// rebuild), replaced rows rebuild it, and fitted columns show their titles and the values in
// sight whole.
TEST(QtFormWindow, AGridGrowsByItsNewRowsAndFitsItsColumns) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  Tela tela;
  tela.grid.columns = {{"N", "Habilitação", 10}, {"T", "Texto", 10}};
  tela.grid.fitColumns = true;
  QtFormWindow& janela = Services().WindowOf(tela);
  tela.MarkShown();
  janela.show();
  janela.Sync();
  auto* tabela = janela.findChild<QTableView*>();
  ASSERT_NE(tabela, nullptr);
  auto* modelo = static_cast<GridModel*>(tabela->model());
  const int resets = modelo->Resets();
  ASSERT_EQ(modelo->rowCount(), 2000);

  for (int i = 0; i < 3; ++i) {
    tela.dados.InsertRow(0, {Value(3000 + i), Value("25 a 36 meses, uma linha bem mais longa " + std::to_string(i))});
    tela.dados.First();
    janela.Sync();
  }
  EXPECT_EQ(modelo->Resets(), resets);
  EXPECT_EQ(modelo->rowCount(), 2003);
  EXPECT_EQ(modelo->index(0, 1).data().toString().toStdString(), "25 a 36 meses, uma linha bem mais longa 2");
  EXPECT_EQ(modelo->index(3, 0).data().toString().toStdString(), "1");
  EXPECT_EQ(tabela->currentIndex().row(), 0);
  const QFontMetrics fm(tabela->font());
  EXPECT_GE(tabela->columnWidth(0), tabela->horizontalHeader()->sectionSizeHint(0));
  EXPECT_GT(tabela->columnWidth(1), fm.horizontalAdvance("25 a 36 meses, uma linha bem mais longa 2"));

  tela.dados = DataSet(std::vector<FieldDef>{{"N", FieldKind::Int32}, {"T", FieldKind::Text}});
  tela.dados.AppendRow({Value(1), Value("só")});
  janela.Sync();
  EXPECT_EQ(modelo->Resets(), resets + 1);
  EXPECT_EQ(modelo->rowCount(), 1);
  Services().Forget(tela);
}

TEST(QtFormWindow, RepaintsOnlyWhatTheEventChanged) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  Tela tela;
  QtFormWindow& janela = Services().WindowOf(tela);
  tela.MarkShown();
  tela.FocusControl(&tela.grid);
  janela.show();
  janela.Sync();
  auto* tabela = janela.findChild<QTableView*>();
  ASSERT_NE(tabela, nullptr);
  auto* modelo = static_cast<GridModel*>(tabela->model());
  const int resets = modelo->Resets();

  // A key that changes nothing repaints nothing.
  QKeyEvent nada(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
  QCoreApplication::sendEvent(&janela, &nada);
  EXPECT_EQ(janela.LastRepainted(), 0);

  // Moving the cursor repaints the grid without rebuilding its cells.
  QKeyEvent desce(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&janela, &desce);
  EXPECT_EQ(janela.LastRepainted(), 1);
  EXPECT_EQ(tabela->currentIndex().row(), 1);
  EXPECT_EQ(modelo->Resets(), resets);

  // A caption: only the label.
  QKeyEvent l(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
  QCoreApplication::sendEvent(&janela, &l);
  EXPECT_EQ(janela.LastRepainted(), 1);
  bool achou = false;
  for (QLabel* q : janela.findChildren<QLabel*>()) achou = achou || q->text() == "tecla L";
  EXPECT_TRUE(achou);

  // A failure in a handler is shown in the standard error box; the window lives on.
  tela.OnKeyDown = [](TControl&, int& key, Shift) {
    if (key == vk::F1 + 1) throw std::runtime_error("ORA-03113: end-of-file on communication channel");
  };
  {
    test::ScriptedServices scripted;
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(&janela, &f2);
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, "ORA-03113: end-of-file on communication channel");
    EXPECT_EQ(scripted.messages[0].icon, MsgIcon::Error);
  }

  // New rows rebuild the cells.
  tela.dados.SetFieldValue(1, Value("mudou"));
  janela.Sync();
  EXPECT_EQ(modelo->index(1, 1).data().toString(), "mudou");
  Services().Forget(tela);
}

}  // namespace
}  // namespace morva::qt
