// The picture beside a label written to the label folder, through the module's entries: drawn
// at the station's printer resolution, as that printer prints the program.
#include <dlfcn.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "hostdb/DemoPlant.h"
#include "platform/db/Connection.h"
#include "tests/support/TestDatabase.h"

namespace {

TEST(EtiquetaResolucao, AThreeHundredDpiStationsLabelPictureIsDrawnAtThreeHundredDpi) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ClientName", "ESTACAO-300", 1);
  morva::test::TestDatabase db("sqlite");
  {
    auto raw = db.OpenRaw();
    morva::hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 10;
    o.station = "ESTACAO-300";
    morva::hostdb::LoadDemoPlant(*raw, o);
    // This station's printer: "2", 300 dpi.
    raw->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '2' WHERE ESTACAO = 'ESTACAO-300'");
  }
  const std::string etiquetas = testing::TempDir() + "/etiquetas-300-" + std::to_string(getpid());
  std::filesystem::remove_all(etiquetas);
  setenv("MORVA_ETIQUETAS_DIR", etiquetas.c_str(), 1);
  unsetenv("MORVA_ETIQUETA_MM");

  void* module = dlopen(MORVA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto dbSync = reinterpret_cast<void (*)(void*, void*, const char*)>(dlsym(module, "DBSyncXE"));
  auto open = reinterpret_cast<void (*)(void*, uint32_t)>(dlsym(module, "Ex_F_PontoControleRastreabilidade1"));
  auto libExit = reinterpret_cast<void (*)()>(dlsym(module, "LibExit"));
  const std::string text = "SERVER NAME=" + db.params().server + "\r\nDEFAULT COMPANY=2\r\n";
  dbSync(nullptr, nullptr, text.c_str());
  open(nullptr, 0);
  QCoreApplication::processEvents();
  QWidget* tela = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().startsWith("Ponto de Controle da Rastreabilidade #1 - ")) tela = w;
  ASSERT_NE(tela, nullptr);

  // "Ultima Etiqueta": the day's last label, as a person at that station prints it.
  QPushButton* ultima = nullptr;
  for (QPushButton* b : tela->findChildren<QPushButton*>())
    if (b->text().remove('&') == "Ultima Etiqueta") ultima = b;
  ASSERT_NE(ultima, nullptr);
  ultima->click();
  QCoreApplication::processEvents();
  std::vector<std::filesystem::path> gravados;
  for (const auto& e : std::filesystem::directory_iterator(etiquetas)) gravados.push_back(e.path());
  std::sort(gravados.begin(), gravados.end());
  ASSERT_EQ(gravados.size(), 2u);
  ASSERT_EQ(gravados[0].extension(), ".png");
  ASSERT_EQ(gravados[1].extension(), ".zpl");
  std::ifstream zpl(gravados[1]);
  std::stringstream programa;
  programa << zpl.rdbuf();
  // The 300 dpi template went to the printer; its picture is that printer's label: 100 x 75 mm
  // at 300 dpi, one pixel a dot, and says so.
  EXPECT_NE(programa.str().find("^PW1182"), std::string::npos) << programa.str();
  const QImage previa(QString::fromStdString(gravados[0].string()));
  EXPECT_EQ(previa.width(), 1182);
  EXPECT_EQ(previa.height(), 887);
  EXPECT_EQ(previa.dotsPerMeterX(), std::lround(300 / 0.0254));
  EXPECT_EQ(previa.dotsPerMeterY(), std::lround(300 / 0.0254));
  EXPECT_NEAR(previa.width() / (previa.dotsPerMeterX() / 1000.0), 100.0, 0.1);  // millimetres

  tela->close();
  QCoreApplication::processEvents();
  libExit();
  unsetenv("MORVA_ETIQUETAS_DIR");
  std::filesystem::remove_all(etiquetas);
}

}  // namespace
