// The control point through the module's entries, in the real Qt window offscreen: keys and a
// reader on a pseudo-terminal reach the screen, and the journal tells what it showed.
#include <dlfcn.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "hostdb/DemoPlant.h"
#include "platform/db/Connection.h"
#include "tests/support/TestDatabase.h"

namespace {

std::vector<nlohmann::json> Diario(const std::string& caminho) {
  std::ifstream in(caminho);
  std::vector<nlohmann::json> out;
  for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
  return out;
}

// Runs the event loop until the journal holds `n` lines (at most ~10 s of events).
std::vector<nlohmann::json> Espera(const std::string& caminho, size_t n) {
  for (int i = 0; i < 200; ++i) {
    auto linhas = Diario(caminho);
    if (linhas.size() >= n) return linhas;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return Diario(caminho);
}

QLabel* RotuloCom(QWidget* w, const QString& texto) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text() == texto && l->isVisible()) return l;
  return nullptr;
}

TEST(ControlPointWindow, KeysAndReaderPacketsReachTheScreenAndTheJournal) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ClientName", "ESTACAO-QT", 1);
  int master = -1, slave = -1;
  char nome[256];
  ASSERT_EQ(openpty(&master, &slave, nome, nullptr, nullptr), 0);
  close(slave);

  morva::test::TestDatabase db("sqlite");
  {
    auto raw = db.OpenRaw();
    morva::hostdb::DemoOptions o;
    o.days = 1;
    o.animalsPerDay = 30;
    o.station = "ESTACAO-QT";
    morva::hostdb::LoadDemoPlant(*raw, o);
    raw->Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET PORTA_LEITOR = :p, TIPO_LEITOR = 'S', "
                 "TERMINAL_SEM_PORTA_SERIAL = 0, STRING_INICIO_LEITOR = :i, STRING_FIM_LEITOR = :f, "
                 "BITS_SEGUNDOS_LEITOR = 9600, BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1 "
                 "WHERE ESTACAO = 'ESTACAO-QT'",
                 {{"p", morva::Value(std::string(nome))}, {"i", morva::Value("\x02")}, {"f", morva::Value("\x03")}});
  }
  const std::string diario = testing::TempDir() + "/diario-qt-" + std::to_string(getpid()) + ".jsonl";
  std::filesystem::remove(diario);
  setenv("MORVA_JOURNAL", diario.c_str(), 1);
  // The labels go to a folder, as morva-host --demo sends them (this machine may have no printer).
  const std::string etiquetas = testing::TempDir() + "/etiquetas-qt-" + std::to_string(getpid());
  std::filesystem::remove_all(etiquetas);
  setenv("MORVA_ETIQUETAS_DIR", etiquetas.c_str(), 1);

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
  // Company 2 follows the schedule: the lot is chosen at start.
  EXPECT_NE(RotuloCom(tela, "Está parametrizado para seguir a sequência da ESCALA DE ABATE."), nullptr);

  // An ear tag from reader 1 (the pseudo-terminal named by its device path).
  const std::string pacote = "\x02" "99887766\x03";
  ASSERT_EQ(write(master, pacote.data(), pacote.size()), static_cast<ssize_t>(pacote.size()));
  auto linhas = Espera(diario, 1);
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0]["evento"], "leitor1");
  EXPECT_EQ(linhas[0]["detalhe"], "99887766");
  EXPECT_EQ(linhas[0]["mensagem"]["texto"], "D.I.A. Não Localizado!");
  EXPECT_EQ(linhas[0]["atalhoAcionado"], 116);  // the label method: the sex step is next
  EXPECT_NE(RotuloCom(tela, "D.I.A. Não Localizado!"), nullptr);

  // A barcode command through the keyboard wedge: "X", the code, Enter.
  for (const auto& [k, t] : {std::pair{Qt::Key_X, QString("X")}, {Qt::Key_F, QString("F")}, {Qt::Key_6, QString("6")},
                             {Qt::Key_Return, QString("\r")}}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, t);
    QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : tela, &e);
  }
  linhas = Espera(diario, 6);
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_EQ(linhas[4]["evento"], "leitura");
  EXPECT_EQ(linhas[4]["detalhe"], "F6");
  EXPECT_EQ(linhas[5]["detalhe"], "Enter");
  EXPECT_EQ(linhas[5]["atalhoAcionado"], 117);

  // F5 in the window: the sex step, whose field takes the focus.
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : tela, &f5);
  linhas = Espera(diario, 7);
  ASSERT_EQ(linhas.size(), 7u);
  EXPECT_EQ(linhas[6]["evento"], "tecla");
  EXPECT_EQ(linhas[6]["detalhe"], "F5");
  EXPECT_EQ(linhas[6]["atalhoAcionado"], 116);

  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  EXPECT_TRUE(tela->grab().save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/ponto-controle-leitura.png"), "PNG"));

  // "Ultima Etiqueta": the day's last label, written to the folder with its picture beside it.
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
  EXPECT_EQ(gravados[0].extension(), ".png");
  EXPECT_EQ(gravados[1].extension(), ".zpl");
  EXPECT_EQ(gravados[0].stem(), gravados[1].stem());
  const QImage previa(QString::fromStdString(gravados[0].string()));
  EXPECT_EQ(previa.width(), 800);  // the program's ^PW, one pixel a dot
  unsetenv("MORVA_ETIQUETAS_DIR");
  std::filesystem::remove_all(etiquetas);

  QPushButton* sair = nullptr;
  for (QPushButton* b : tela->findChildren<QPushButton*>())
    if (b->text() == "&Sair") sair = b;
  ASSERT_NE(sair, nullptr);
  sair->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(tela->isVisible());
  libExit();
  close(master);
  unsetenv("MORVA_JOURNAL");
}

}  // namespace
