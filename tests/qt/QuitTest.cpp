// A signal to the host ends the session even while a notice waits for its OK: the notice
// closes, the screen under it closes, and nothing opens after.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/forms/TForm.h"
#include "qt/HostLoop.h"
#include "qt/QtApplication.h"
#include "qt/QtServices.h"
#include "ui/MostraAviso.h"

namespace morva::qt {
namespace {

using namespace forms;

bool Visivel(const QString& titulo) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == titulo) return true;
  return false;
}

TEST(QuitRequest, ASignalWhileANoticeIsUpClosesTheNoticeAndTheScreen) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  TForm tela("Tela");
  tela.caption = "Tela";
  tela.SetBounds(0, 0, 300, 200);
  int fechada = 0;
  tela.OnClose = [&](TForm&) { ++fechada; };
  bool avisoVisto = false, depoisDoAviso = false;
  int segundoAviso = -1;
  // The screen's handler shows a notice; the signal arrives while it waits for OK.
  tela.OnShow = [&](TForm&) {
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->isModal() && w->windowTitle() != "Tela") avisoVisto = true;
        RequestQuit();
      });
      ui::MostraAviso("O Crachá será lido no 2º Ponto de Controle!", 15, false);
      depoisDoAviso = true;
      // What the handler would show next opens nothing.
      TForm outro("Outro");
      outro.caption = "Outro";
      segundoAviso = Services().ShowModal(outro);
    });
  };
  QTimer guarda;  // keeps a broken build from hanging the test
  guarda.setSingleShot(true);
  QObject::connect(&guarda, &QTimer::timeout, [] { ADD_FAILURE() << "the session did not end"; std::_Exit(1); });
  guarda.start(20000);
  const int resultado = Services().ShowModal(tela);
  guarda.stop();
  EXPECT_TRUE(avisoVisto);
  EXPECT_TRUE(depoisDoAviso);
  EXPECT_EQ(segundoAviso, mr::Cancel);
  EXPECT_EQ(resultado, mr::Cancel);
  EXPECT_EQ(fechada, 1);
  EXPECT_FALSE(Visivel("Tela"));
  EXPECT_FALSE(Visivel("Outro"));
  // After the request nothing opens: not a screen, not a message box, and the loop returns.
  TForm depois("Depois");
  depois.caption = "Depois";
  bool mostrada = false;
  depois.OnShow = [&](TForm&) { mostrada = true; };
  EXPECT_EQ(Services().ShowModal(depois), mr::Cancel);
  EXPECT_FALSE(mostrada);
  EXPECT_EQ(Services().MessageBox("texto", "título", MsgIcon::Warning, MsgButtons::Ok), mr::Cancel);
  EXPECT_EQ(RunEventLoop(), 0);
}

}  // namespace
}  // namespace morva::qt
