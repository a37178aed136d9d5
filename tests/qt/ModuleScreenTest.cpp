// The screen opened through the module's four entries, rendered by Qt offscreen.
#include <dlfcn.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TestDatabase.h"

namespace {

// Acts as the host: loads the module at run time, passes it the connection text, picks a company
// and opens the screen, then checks the grabbed picture and leaves through the "Sair" button. The
// Qt application exists only after the dbSync call, so everything that touches widgets comes
// later.
TEST(ModuleScreen, OpensThroughTheEntriesAndIsDrawn) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  morva::test::TestDatabase db("sqlite");
  // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, rather than at a
  // later call.
  void* module = dlopen(MORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // dlsym gives untyped pointers: each cast must match its entry's real signature, since neither
  // compiler nor linker checks it.
  auto dbSync = reinterpret_cast<void (*)(void*, void*, const char*)>(dlsym(module, "DBSyncXE"));
  auto open = reinterpret_cast<void (*)(void*, uint32_t)>(dlsym(module, "Ex_F_PontoControleRastreabilidade1"));
  auto setEmpresa = reinterpret_cast<void (*)(double)>(dlsym(module, "SetEmpresa"));
  auto libExit = reinterpret_cast<void (*)()>(dlsym(module, "LibExit"));
  ASSERT_TRUE(dbSync && open && setEmpresa && libExit);

  const std::string text = "SERVER NAME=" + db.params().server + "\r\nDEFAULT COMPANY=1\r\n";
  dbSync(nullptr, nullptr, text.c_str());
  ASSERT_NE(QCoreApplication::instance(), nullptr);  // the module made one: the host had none
  setEmpresa(2);
  open(nullptr, 0);  // non-modal
  QCoreApplication::processEvents();

  QWidget* screen = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().startsWith("Ponto de Controle da Rastreabilidade #1 - ")) screen = w;
  ASSERT_NE(screen, nullptr);
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  const QImage image = screen->grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/ponto-controle.png"), "PNG"));
  EXPECT_EQ(image.size(), screen->size());

  // What is drawn where the components stand: the message area's grey, and the tool bar's
  // "Sair" with its text (pixels darker than the button's face).
  auto at = [&](const char* name) {
    // EXPECT, not ASSERT, because ASSERT cannot return from a lambda that yields a value; a
    // missing widget becomes an empty rectangle, which the caller's isEmpty check stops on.
    QWidget* w = screen->findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w ? QRect(w->mapTo(screen, QPoint(0, 0)), w->size()) : QRect();
  };
  const QRect mensagem = at("pnlMensagem");
  ASSERT_FALSE(mensagem.isEmpty());
  EXPECT_EQ(image.pixelColor(mensagem.left() + 3, mensagem.bottom() - 3), QColor(0x10, 0x10, 0x10));  // the message area's dark background
  QRect botao;
  for (QPushButton* b : screen->findChildren<QPushButton*>())
    if (b->text() == "&Sair") botao = QRect(b->mapTo(screen, QPoint(0, 0)), b->size());
  ASSERT_FALSE(botao.isEmpty());
  const QColor face = image.pixelColor(botao.left() + 2, botao.top() + 2);
  int escuros = 0;
  // Both bounds are inclusive because QRect's right() is left + width - 1. With a face lightness
  // of 240, pixels below 160 count as text.
  for (int y = botao.top(); y <= botao.bottom(); ++y)
    for (int x = botao.left(); x <= botao.right(); ++x)
      escuros += image.pixelColor(x, y).lightness() < face.lightness() - 80;
  EXPECT_GT(escuros, 10) << "no caption drawn on the tool bar button";

  QPushButton* sair = nullptr;
  for (QPushButton* b : screen->findChildren<QPushButton*>())
    if (b->text() == "&Sair") sair = b;
  ASSERT_NE(sair, nullptr);
  EXPECT_EQ(sair->toolTip(), "Fechar a janela");
  sair->click();
  QCoreApplication::processEvents();
  // Reads through the old pointer, so closing must hide the widget, not delete it.
  EXPECT_FALSE(screen->isVisible());
  libExit();
}

}  // namespace
