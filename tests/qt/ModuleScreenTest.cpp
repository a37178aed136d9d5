// The screen opened through the module's four entries, rendered by Qt offscreen.
#include <dlfcn.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TestDatabase.h"

namespace {

TEST(ModuleScreen, OpensThroughTheEntriesAndIsDrawn) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  morva::test::TestDatabase db("sqlite");
  void* module = dlopen(MORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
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
    if (w->isVisible() && w->windowTitle() == "Ponto de Controle da Rastreabilidade #1") screen = w;
  ASSERT_NE(screen, nullptr);
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  const std::string png = std::string(MORVA_SCREENSHOT_DIR) + "/ponto-controle.png";
  ASSERT_TRUE(screen->grab().save(QString::fromStdString(png), "PNG"));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  QPushButton* sair = nullptr;
  for (QPushButton* b : screen->findChildren<QPushButton*>())
    if (b->text() == "&Sair") sair = b;
  ASSERT_NE(sair, nullptr);
  EXPECT_EQ(sair->toolTip(), "Fechar a janela");
  sair->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(screen->isVisible());
  libExit();
}

}  // namespace
