// A reader on the Qt event loop: its packets arrive through a socket notifier, a hang-up stops
// that notifier (no busy loop) and starts the screen's reconnection timer.
#include <QApplication>
#include <QTimer>

#include <filesystem>

#include <gtest/gtest.h>

#include "devices/Leitores.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TLamp.h"
#include "platform/forms/TTimer.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"
#include "tests/devices/Pty.h"

namespace morva {
namespace {

// Lets the loop run until `done` holds, each turn waiting for the next event (the guard only
// keeps a broken build from waiting forever).
template <typename Done>
void RunLoopUntil(Done done) {
  for (int i = 0; i < 20 && !done(); ++i) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(1000);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

TEST(QtReaders, AHangUpStopsTheNotifierAndTheTimerBringsTheReaderBack) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string tmp = testing::TempDir() + "/qt-leitores-" + std::to_string(getpid());
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_CONFIG_HOME", tmp.c_str(), 1);
  qt::EnsureApplication();

  forms::TForm form("F_Leitores");
  form.caption = "Leitores";
  form.width = 200;
  form.height = 80;
  forms::TLamp led(&form, "ComLed1");
  forms::TTimer tmr(&form, "tmrReconexao");
  devices::TLeitores leitores;
  std::vector<std::string> lidos, tecnicas;
  leitores.ProcessaLeitura = [&](const std::string& t) { lidos.push_back(t); };
  leitores.MensagemTecnica = [&](const std::string& t, bool) { tecnicas.push_back(t); };
  leitores.BindLamps(&led, nullptr);
  leitores.BindTimer(&tmr);
  forms::ScreenServices::Current().Show(form);
  QTimer* timer = qt::Services().WindowOf(form).findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());

  auto r1 = std::make_unique<test::Pty>();
  const std::string link = tmp + "/leitor";
  std::filesystem::create_symlink(r1->path, link);
  devices::TParametrizacaoPeriferico p;
  p.Parametrizado = true;
  p.Leitor.Tipo = "S";
  p.Leitor.PortaComunicacao = link;
  p.Leitor.StringFim = "\r";
  p.Leitor.BitsSegundos = 9600;
  p.Leitor.BitsDados = 8;
  p.Leitor.BitsParada = 1;
  leitores.Abre(p);
  ASSERT_TRUE(leitores.ComPort.Connected());
  r1->Write("0105310000123456\r");
  RunLoopUntil([&] { return !lidos.empty(); });
  EXPECT_EQ(lidos, std::vector<std::string>{"0105310000123456"});

  r1.reset();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(leitores.ComPort.Connected());
  EXPECT_FALSE(led.lit);
  EXPECT_EQ(tecnicas.size(), 1u);  // told once, however often the loop turns
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), devices::TLeitores::kIntervaloReconexao);

  test::Pty back;
  std::filesystem::remove(link);
  std::filesystem::create_symlink(back.path, link);
  form.DispatchTimer(tmr);  // the tick the timer would give
  qt::Services().Refresh();
  EXPECT_TRUE(leitores.ComPort.Connected());
  EXPECT_TRUE(led.lit);
  EXPECT_FALSE(timer->isActive());
  back.Write("0105310000654321\r");
  RunLoopUntil([&] { return lidos.size() == 2; });
  EXPECT_EQ(lidos.back(), "0105310000654321");

  leitores.Fecha(p);
  form.Close();
  forms::ScreenServices::Current().Forget(form);
  QCoreApplication::processEvents();
  unsetenv("TMPDIR");
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace morva
