/*
 * Drives a station's two serial readers through opening, reading, loss, return and closing, with
 * pseudo-terminals standing in for the devices. Bytes a test writes to a Pty reach TLeitores when
 * ScriptedServices is pumped, are cut into packets by the station's start and end strings, and
 * land in lists through the callbacks the fixture installs. Lamps, technical messages, modal
 * messages and the reconnection timer are watched alongside, and the timer's ticks are fired by
 * hand. The later tests settle where PORT.INI is read and written, when an old copy is adopted or
 * refused, and how its sections load and store. Those paths depend on environment variables, so
 * both fixtures set them before any settings folder is asked for.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "devices/Estacao.h"
#include "devices/Leitores.h"
#include "devices/PortIni.h"
#include "devices/TF_ConfiguracaoPorta.h"
#include "platform/forms/TLamp.h"
#include "platform/forms/TTimer.h"
#include "tests/devices/Pty.h"
#include "tests/support/LogCapturado.h"
#include "tests/support/ScriptedServices.h"

namespace morva::devices {
namespace {

using test::Pty;

// Shared state for the reader tests. leitores_ keeps hold of the lamps and the timer through
// BindLamps and BindTimer, so it is declared after them and is destroyed before them.
class LeitoresTest : public ::testing::Test {
 protected:
  // Gives the test a folder of its own and connects every output of leitores_ to a member that the
  // test can inspect. The callbacks capture this, so they are valid only while the fixture lives.
  void SetUp() override {
    // The process id and the test's name keep runs in parallel, and tests of the same run, from
    // sharing a PORT.INI.
    tmp_ = testing::TempDir() + "/leitores-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(tmp_);
    // Both variables point into tmp_: Fecha and the setup button write PORT.INI, and without this
    // they would write it to the folder of whoever runs the tests.
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp_ + "/config").c_str(), 1);
    // Read through a callback at the time of a packet, so a test can change atalho_ between two
    // writes and the next packet sees the new step.
    leitores_.atalhoAcionado = [this] { return atalho_; };
    leitores_.setBrincoManual = [this](int v) { brincoManual_ = v; };
    // The prefixes "1:" and "2:" record which handler received a reading, so one list shows both
    // the routing and the order across readers.
    leitores_.ProcessaLeitura = [this](const std::string& t) { lidos_.push_back("1:" + t); };
    leitores_.ProcessaLeituraRFID = [this](const std::string& t) { lidos_.push_back("2:" + t); };
    // The two lists grow together: desconectados_[i] is the flag that came with tecnicas_[i]. A
    // test that clears one must clear the other.
    leitores_.MensagemTecnica = [this](const std::string& t, bool desconectado) {
      tecnicas_.push_back(t);
      desconectados_.push_back(desconectado);
    };
    leitores_.BindLamps(&led1_, &ledRFID_);
    leitores_.BindTimer(&tmrReconexao_);
  }
  // The ports are closed before their surroundings go away, and remove_all takes an error_code so
  // that a failed cleanup does not throw out of TearDown.
  void TearDown() override {
    leitores_.ComPort.Close();
    leitores_.ComPortRFID.Close();
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  // Delivers what the ports received until `count` readings arrived (or nothing more comes,
  // or a descriptor keeps calling with nothing to read).
  void Receive(size_t count) {
    // count is the total in lidos_ since it was last cleared, not the number of new readings:
    // after Receive(2), two more are awaited with Receive(4). The loop ends early when a pump
    // serves nothing, and the limit of 100 stops a descriptor that stays ready without yielding a
    // reading.
    for (int pumps = 0; lidos_.size() < count && pumps < 100; ++pumps)
      if (services_.Pump(1000) == 0) break;
  }
  // A parametrized station with both readers serial and in use. The readers differ on purpose:
  // reader 1 has a start and an end string, 9600 and one stop bit, reader 2 only an end string,
  // 19200 and two stop bits, so settings applied to the wrong port show up.
  TParametrizacaoPeriferico Estacao(const Pty& r1, const Pty& r2) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.Leitor.Tipo = "S";
    p.Leitor.PortaComunicacao = r1.path;
    p.Leitor.StringInicio = "\x02";
    p.Leitor.StringFim = "\x03";
    p.Leitor.BitsSegundos = 9600;
    p.Leitor.BitsDados = 8;
    p.Leitor.BitsParada = 1;
    p.Leitor2.Tipo = "S";
    p.AtivaLeitor2 = 1;
    p.Leitor2.PortaComunicacao = r2.path;
    p.Leitor2.StringFim = "\r\n";
    p.Leitor2.BitsSegundos = 19200;
    p.Leitor2.BitsParada = 2;
    return p;
  }

  // The screen's timer; the tests deliver its ticks.
  void Tick() {
    // A fatal assertion in a helper leaves only the helper: with the timer disabled the tick is
    // not delivered, the failure is recorded and the calling test goes on.
    ASSERT_TRUE(tmrReconexao_.enabled);
    tmrReconexao_.OnTimer(tmrReconexao_);
  }

  // Holds the test's PORT.INI and the links that stand for device paths.
  std::string tmp_;
  test::ScriptedServices services_;
  forms::TLamp led1_{nullptr, "ComLed1"}, ledRFID_{nullptr, "ComLedRFID"};
  forms::TTimer tmrReconexao_{nullptr, "tmrReconexao"};
  TLeitores leitores_;
  // brincoManual_ starts at 1 so that a call of setBrincoManual(0) is visible as a change.
  int atalho_ = 0, brincoManual_ = 1;
  std::vector<std::string> lidos_, tecnicas_;
  std::vector<bool> desconectados_;
};

// Covers packets whole, several in one write, and cut between writes, on both readers at once.
TEST_F(LeitoresTest, PacketsOfBothReadersReachTheirHandlersSplitExactly) {
  Pty r1, r2;
  leitores_.Abre(Estacao(r1, r2));
  ASSERT_TRUE(leitores_.ComPort.Connected());
  ASSERT_TRUE(leitores_.ComPortRFID.Connected());
  EXPECT_TRUE(led1_.lit);
  EXPECT_TRUE(ledRFID_.lit);
  EXPECT_TRUE(services_.messages.empty());

  // The literals are split after \x02 because a hex escape swallows all hex digits that follow it.
  // "lixo" precedes any start string and is dropped, two packets are complete, and the trailing
  // "0105" must be kept until the next write.
  r1.Write("lixo\x02" "0105310000123456\x03\x02" "F3\x03\x02" "0105");
  Receive(2);
  // Completes the kept start: "0105" and "310000654321" become the single reading
  // 0105310000654321.
  r1.Write("310000654321\x03");
  // Reader 2 has no start string, so its packets are simply what lies between end strings. The
  // tail "9820000000" waits for "00002" below and gives 982000000000002, which shows that each
  // reader buffers separately.
  r2.Write("982000000000001\r\n9820000000");
  Receive(4);
  r2.Write("00002\r\n");
  Receive(5);
  EXPECT_EQ(lidos_, (std::vector<std::string>{"1:0105310000123456", "1:F3", "1:0105310000654321",
                                              "2:982000000000001", "2:982000000000002"}));
  EXPECT_EQ(brincoManual_, 1);  // the last step was not the ear tag's
  // With atalho_ at 0 the five packets above left the flag at 1; with 113 the next packet of
  // reader 1 must set it to 0.
  atalho_ = 113;
  r1.Write("\x02" "BC123\x03");
  Receive(6);
  EXPECT_EQ(brincoManual_, 0);
}

// A reader pulled out: the port closes (its descriptor is no longer watched, so nothing spins),
// the lamp goes out, and the other reader goes on.
TEST_F(LeitoresTest, AnUnpluggedReaderClosesItsPortAndPutsItsLampOut) {
  Pty r1, r2;
  leitores_.Abre(Estacao(r1, r2));
  ASSERT_TRUE(leitores_.ComPort.Connected());
  // The second packet has no end string yet, so just one reading comes out before the cable is
  // pulled, and the cut one must not appear later as a reading.
  r1.Write("\x02" "0105310000123456\x03\x02" "01053");
  Receive(1);
  EXPECT_EQ(lidos_, std::vector<std::string>{"1:0105310000123456"});
  r1.Unplug();
  services_.Pump(0);
  EXPECT_FALSE(leitores_.ComPort.Connected());
  EXPECT_FALSE(led1_.lit);
  EXPECT_EQ(services_.watchers.size(), 1u);  // only reader 2 is still watched
  EXPECT_EQ(services_.Pump(0), 0);           // and the hung-up one calls nobody any more
  EXPECT_EQ(tecnicas_, std::vector<std::string>{"Leitor CodBar desconectado da porta \"" + r1.path +
                                                "\". Ele volta a funcionar sozinho quando for reconectado."});
  EXPECT_TRUE(leitores_.ComPort.WaitingForDevice());
  EXPECT_TRUE(tmrReconexao_.enabled);
  // The wait for the device runs on the interval that TLeitores publishes, so a change of the
  // constant needs no change here.
  EXPECT_EQ(tmrReconexao_.interval, TLeitores::kIntervaloReconexao);
  EXPECT_TRUE(services_.messages.empty());  // nothing modal stops the line
  EXPECT_TRUE(leitores_.ComPortRFID.Connected());
  r2.Write("982000000000001\r\n");
  Receive(2);
  EXPECT_EQ(lidos_.back(), "2:982000000000001");
}

// The device comes back at the same path (here a link the test points at a new pseudo-terminal):
// a tick of the timer finds it, opens it with the same settings, lights the lamp and says so.
TEST_F(LeitoresTest, AnUnpluggedReaderReopensWhenItsDeviceIsBack) {
  // Installed before the readers open, so that the log lines compared at the end include
  // everything this test causes.
  test::LogCapturado log;
  auto r1 = std::make_unique<Pty>();
  Pty r2;
  const std::string link = tmp_ + "/leitor-usb";
  // A new pseudo-terminal gets whatever path the system gives it, so the station is configured
  // with a link whose name stays the same while its target changes.
  std::filesystem::create_symlink(r1->path, link);
  TParametrizacaoPeriferico p = Estacao(*r1, r2);
  p.Leitor.PortaComunicacao = link;
  // With reader 2 out of use the timer's state depends on reader 1 alone.
  p.AtivaLeitor2 = 0;
  leitores_.Abre(p);
  ASSERT_TRUE(leitores_.ComPort.Connected());
  EXPECT_FALSE(tmrReconexao_.enabled);  // nothing to wait for
  r1->Write("\x02" "0105");               // a packet cut by the unplugging
  // Lets the port take "0105" into its packet buffer before the hang-up; otherwise there would be
  // no half packet for the reopening to discard.
  services_.Pump(1000);
  r1.reset();
  services_.Pump(1000);
  ASSERT_TRUE(leitores_.ComPort.WaitingForDevice());

  Tick();  // not back yet: still waiting, nothing said
  EXPECT_FALSE(leitores_.ComPort.Connected());
  EXPECT_FALSE(led1_.lit);
  EXPECT_TRUE(tmrReconexao_.enabled);
  EXPECT_EQ(tecnicas_.size(), 1u);

  Pty back;
  // A link cannot be created over an existing name, so the one to the vanished terminal is removed
  // first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(back.path, link);
  Tick();
  EXPECT_TRUE(leitores_.ComPort.Connected());
  EXPECT_TRUE(led1_.lit);
  EXPECT_FALSE(leitores_.ComPort.WaitingForDevice());
  EXPECT_FALSE(tmrReconexao_.enabled);
  ASSERT_EQ(tecnicas_.size(), 2u);
  EXPECT_EQ(tecnicas_[1], "Leitor CodBar reconectado na porta \"" + link + "\".");
  EXPECT_EQ(leitores_.ComPort.Settings().baudRate, 9600);
  // Tests the emptied buffer: had "0105" survived, the "999" and its end string would complete it
  // into a reading 0105999. With nothing kept, "999" has no start string and is dropped, and only
  // the full packet after it is delivered.
  back.Write("999\x03\x02" "0105310000654321\x03");
  Receive(1);
  EXPECT_EQ(lidos_, std::vector<std::string>{"1:0105310000654321"});  // the cut packet is gone
  EXPECT_TRUE(services_.messages.empty());
  // The hang-up and the return are in the system log as on the technical line.
  const auto linhas = log.Linhas();
  // Exactly two lines: the loss at the higher priority Aviso, the return as Nota, with the tick
  // that found nothing adding none.
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], std::make_pair(PrioridadeLog::Aviso, tecnicas_[0]));
  EXPECT_EQ(linhas[1], std::make_pair(PrioridadeLog::Nota, tecnicas_[1]));
}

// Closing the screen, or choosing another port, ends the wait for a pulled-out reader.
TEST_F(LeitoresTest, ClosingAPulledOutReaderEndsTheWait) {
  // Declared apart from r1, which sits behind a pointer so that destroying it mid-test acts as
  // pulling the device out.
  Pty r2;
  auto r1 = std::make_unique<Pty>();
  TParametrizacaoPeriferico p = Estacao(*r1, r2);
  leitores_.Abre(p);
  r1.reset();
  services_.Pump(1000);
  services_.Pump(0);
  ASSERT_TRUE(leitores_.ComPort.WaitingForDevice());
  ASSERT_TRUE(leitores_.ComPortRFID.Connected());
  // Fecha has to deal with both states at once here: reader 1 closed but waiting, reader 2 open.
  leitores_.Fecha(p);
  EXPECT_FALSE(leitores_.ComPort.WaitingForDevice());
  EXPECT_FALSE(leitores_.ComPortRFID.Connected());
  EXPECT_FALSE(tmrReconexao_.enabled);
  Pty back;  // back at another path; a tick already queued reopens nothing
  // Calls the handler directly instead of Tick(), which insists on an enabled timer; the point is
  // a tick that arrives after the timer was switched off.
  tmrReconexao_.OnTimer(tmrReconexao_);
  EXPECT_FALSE(leitores_.ComPort.Connected());

  // The same through the setup button: the operator's choice replaces the wait.
  leitores_.Abre(Estacao(back, r2));
  back.Unplug();
  services_.Pump(1000);
  services_.Pump(0);
  ASSERT_TRUE(leitores_.ComPort.WaitingForDevice());
  // Plays the operator: it runs when a form is shown modally, fills in the port and clicks OK. The
  // cast holds because the setup dialog is the one form these clicks open.
  services_.onModal = [&](forms::TForm& f) {
    auto& d = static_cast<TF_ConfiguracaoPorta&>(f);
    // A path that cannot open makes the check meaningful: the wait ends because a new choice was
    // made, not because some device was found.
    d.cbPorta.SetText("/dev/nao-existe-leitor");
    f.DispatchClick(d.btnOk);
  };
  leitores_.B_PortaClick();
  EXPECT_FALSE(leitores_.ComPort.WaitingForDevice());
  EXPECT_FALSE(tmrReconexao_.enabled);
}

TEST_F(LeitoresTest, AMissingOrBusyPortIsReportedByNameAndReader2StillOpens) {
  Pty r2;
  // Only there to fill the first argument of Estacao; its path is replaced on the line after next.
  Pty ausente;
  TParametrizacaoPeriferico p = Estacao(ausente, r2);
  p.Leitor.PortaComunicacao = "/dev/nao-existe-leitor";
  leitores_.Abre(p);
  EXPECT_FALSE(leitores_.ComPort.Connected());
  EXPECT_FALSE(led1_.lit);
  EXPECT_TRUE(leitores_.ComPortRFID.Connected());
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text,
            "Porta de Comunicação parametrizada \"/dev/nao-existe-leitor\" não existe ou está indisponível.");
  EXPECT_EQ(services_.messages[0].caption, ".:: Advertência ::.");
  EXPECT_EQ(services_.messages[0].icon, forms::MsgIcon::Warning);

  // A port somebody else holds is just as unavailable.
  Pty r1;
  // Keeps the port open through a second object, so the path exists but cannot be had.
  // PortaComunicacaoExiste must answer false here too, which means that it tests for use and not
  // merely for presence.
  serial::SerialPort outro;
  outro.settings.port = r1.path;
  outro.Open();
  EXPECT_FALSE(PortaComunicacaoExiste(r1.path));
  EXPECT_FALSE(ConfigurarLeitor(&leitores_.ComPort, &leitores_.ComDataPacket, Estacao(r1, r2)));
  // One message from Abre and one from ConfigurarLeitor: asking PortaComunicacaoExiste on its own
  // shows nothing.
  EXPECT_EQ(services_.messages.size(), 2u);
  // Null pointers are answered with false and a message of their own, even though the station's
  // port could also have been refused.
  EXPECT_FALSE(ConfigurarLeitor(nullptr, nullptr, Estacao(r1, r2)));
  EXPECT_EQ(services_.messages.back().text, "Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
}

// A reader missing when the screen opens (nothing at its path yet, for reader 1 and for
// reader 2) is reported once, then looked for by the same timer as a reader pulled out, with
// the station's settings, until its device appears.
TEST_F(LeitoresTest, AReaderMissingAtStartIsLookedForUntilItAppears) {
  // Both passes use the same fixture, so the lists are cleared at the top and Fecha ends each pass
  // with the ports released.
  for (const int leitor : {1, 2}) {
    SCOPED_TRACE(leitor);
    tecnicas_.clear();
    desconectados_.clear();
    services_.messages.clear();
    Pty r1, r2;
    // Names a path where nothing exists yet; the link is created only when the device is meant to
    // appear.
    const std::string link = tmp_ + "/leitor-" + std::to_string(leitor);
    TParametrizacaoPeriferico p = Estacao(r1, r2);
    (leitor == 1 ? p.Leitor : p.Leitor2).PortaComunicacao = link;
    (leitor == 1 ? p.Leitor : p.Leitor2).BitsSegundos = 19200;
    // From here on porta is the reader that is missing and outra the one that must open
    // regardless, whichever number the pass has.
    TComPort& porta = leitor == 1 ? leitores_.ComPort : leitores_.ComPortRFID;
    TComPort& outra = leitor == 1 ? leitores_.ComPortRFID : leitores_.ComPort;
    leitores_.Abre(p);
    EXPECT_FALSE(porta.Connected());
    EXPECT_TRUE(porta.WaitingForDevice());
    EXPECT_TRUE(outra.Connected());
    EXPECT_EQ(services_.messages.size(), 1u);  // the warning of the start, once
    EXPECT_TRUE(tmrReconexao_.enabled);
    // The modal warning comes while opening, the technical line is complete only after this call.
    // It must add one line for the missing reader and none for the one that opened.
    leitores_.AvisaAusentes();
    const std::string nome = leitor == 1 ? "Leitor CodBar" : "Leitor RFID";
    ASSERT_EQ(tecnicas_.size(), 1u);
    EXPECT_EQ(tecnicas_[0], nome + " desconectado da porta \"" + link +
                                "\". Ele volta a funcionar sozinho quando for reconectado.");
    // The flag separates the two kinds of line: true for a reader that is missing, false further
    // down for the one that came back.
    EXPECT_TRUE(desconectados_[0]);

    Tick();  // still nothing there: nothing more is said, nothing modal
    EXPECT_FALSE(porta.Connected());
    EXPECT_EQ(tecnicas_.size(), 1u);
    EXPECT_EQ(services_.messages.size(), 1u);

    Pty aparece;
    std::filesystem::create_symlink(aparece.path, link);
    Tick();
    EXPECT_TRUE(porta.Connected());
    EXPECT_FALSE(tmrReconexao_.enabled);
    // 19200 was set for whichever reader is missing, and for reader 1 that differs from the 9600
    // of Estacao, so the reopened port must have taken the station's values and not defaults.
    EXPECT_EQ(porta.Settings().baudRate, 19200);
    ASSERT_EQ(tecnicas_.size(), 2u);
    EXPECT_EQ(tecnicas_[1], nome + " reconectado na porta \"" + link + "\".");
    EXPECT_FALSE(desconectados_[1]);
    // Receive counts from the start of the list, so leftovers of the first pass would satisfy
    // Receive(1) at once.
    lidos_.clear();
    aparece.Write(leitor == 1 ? "\x02" "0105310000123456\x03" : "982000000000001\r\n");
    Receive(1);
    EXPECT_EQ(lidos_, std::vector<std::string>{leitor == 1 ? "1:0105310000123456" : "2:982000000000001"});
    leitores_.Fecha(p);
    std::filesystem::remove(link);
  }
}

// A station row that names a port but a reader type other than serial opens nothing: the grey
// lamp is explained on the technical line, without a modal warning.
TEST_F(LeitoresTest, AReaderThatIsNotSerialIsExplained) {
  // One station row and the technical lines it must produce, in order. Each entry of ditos is only
  // the beginning of a line, so the third case can stop after the port's name.
  struct Caso {
    const char* tipo1;
    const char* tipo2;
    int ativa2;
    std::vector<std::string> ditos;
  };
  const Caso casos[] = {
      {"L", "S", 1, {"Leitor CodBar na porta \"COM3\" não é aberto: o tipo do leitor da estação é \"L\""}},
      {"S", "", 1, {"Leitor RFID na porta \"COM4\" não é aberto: o tipo do leitor da estação é \"\""}},
      {"L", "L", 0, {"Leitor CodBar na porta \"COM3\""}},  // reader 2 not in use: not told
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tipo1) + "/" + c.tipo2);
    tecnicas_.clear();
    desconectados_.clear();
    services_.messages.clear();
    Pty r1, r2;
    TParametrizacaoPeriferico p = Estacao(r1, r2);
    p.Leitor.Tipo = c.tipo1;
    p.Leitor2.Tipo = c.tipo2;
    p.AtivaLeitor2 = c.ativa2;
    // Only a reader of another type gets a COM name. A serial one keeps its pseudo-terminal and
    // opens, so no missing-port warning can mix with the lines under test.
    if (p.Leitor.Tipo != "S") p.Leitor.PortaComunicacao = "COM3";
    if (p.Leitor2.Tipo != "S") p.Leitor2.PortaComunicacao = "COM4";
    leitores_.Abre(p);
    // Fails only when the lamp is lit for a reader 1 that is not serial; in the second case reader
    // 1 is serial and its lamp may be on.
    EXPECT_FALSE(led1_.lit && p.Leitor.Tipo != "S");
    leitores_.AvisaAusentes();
    ASSERT_EQ(tecnicas_.size(), c.ditos.size());
    for (size_t i = 0; i < c.ditos.size(); ++i) {
      // rfind with position 0 finds the text only at the very beginning, which makes this a prefix
      // test.
      EXPECT_EQ(tecnicas_[i].rfind(c.ditos[i], 0), 0u) << tecnicas_[i];
      // An unopened type is not a disconnection: no device is awaited, so the flag stays false.
      EXPECT_FALSE(desconectados_[i]);
    }
    EXPECT_TRUE(services_.messages.empty());
    leitores_.Fecha(p);
  }
  // Without serial ports at the station nothing is said.
  tecnicas_.clear();
  Pty r1, r2;
  TParametrizacaoPeriferico p = Estacao(r1, r2);
  p.Leitor.Tipo = "L";
  // The type "L" above would be explained on its own; this setting must silence it.
  p.TerminalSemPortaSerial = 1;
  leitores_.Abre(p);
  leitores_.AvisaAusentes();
  EXPECT_TRUE(tecnicas_.empty());
}

TEST_F(LeitoresTest, StationValuesWithinWhatAReaderAccepts) {
  Pty r1, r2;
  TParametrizacaoPeriferico p = Estacao(r1, r2);
  // The rows run in order on the same port, and a speed outside the accepted list leaves the one
  // before it. So 300 in the last row yields 14400 from the fourth, and moving a row changes what
  // the next ones expect.
  struct Case { int baud; double stop; int expectedBaud; serial::StopBits expectedStop; };
  const Case cases[] = {{115200, 1, 9600, serial::StopBits::One},  // outside the list: the previous speed
                        {19200, 2, 19200, serial::StopBits::Two},
                        {4800, 0, 4800, serial::StopBits::Two},
                        {14400, 1.5, 14400, serial::StopBits::OneAndHalf},
                        {300, 1, 14400, serial::StopBits::One}};
  for (const Case& c : cases) {
    p.Leitor.BitsSegundos = c.baud;
    p.Leitor.BitsParada = c.stop;
    // Parity and flow control are the same in each row and must come through whether or not the
    // speed was accepted.
    p.Leitor.Paridade = TParidadePeriferico::ppMarca;
    p.Leitor.ControleFluxo = TControleFluxo::cfSoftware;
    ASSERT_TRUE(ConfigurarLeitor(&leitores_.ComPort, &leitores_.ComDataPacket, p)) << c.baud;
    EXPECT_EQ(leitores_.ComPort.Settings().baudRate, c.expectedBaud) << c.baud;
    EXPECT_EQ(leitores_.ComPort.Settings().stopBits, c.expectedStop) << c.stop;
    EXPECT_EQ(leitores_.ComPort.Settings().parity, serial::Parity::Mark);
    EXPECT_EQ(leitores_.ComPort.Settings().flowControl, serial::FlowControl::Software);
  }
}

TEST_F(LeitoresTest, ClosingStoresTheSettingsAndAStationWithoutARowUsesThem) {
  Pty r1, r2;
  TParametrizacaoPeriferico p = Estacao(r1, r2);
  p.Leitor.BitsSegundos = 19200;
  p.Leitor2.BitsSegundos = 14400;
  leitores_.Abre(p);
  // Writes both ports' settings to PORT.INI and releases the terminals, which the second TLeitores
  // below needs in order to open them.
  leitores_.Fecha(p);
  EXPECT_FALSE(leitores_.ComPort.Connected());
  const std::string ini = PastaConfiguracao() + "PORT.INI";
  ASSERT_TRUE(std::filesystem::exists(ini));
  // Start out with default values, so the figures checked below can only come from the file.
  serial::SerialSettings s1, s2;
  port_ini::Load(ini, "ComPort", s1);
  port_ini::Load(ini, "ComPortRFID", s2);
  EXPECT_EQ(s1.port, r1.path);
  EXPECT_EQ(s1.baudRate, 19200);
  EXPECT_EQ(s2.port, r2.path);
  EXPECT_EQ(s2.baudRate, 14400);  // a custom speed round-trips
  EXPECT_EQ(s2.stopBits, serial::StopBits::Two);

  TLeitores outros;
  // Carries no port or speed and leaves Parametrizado unset, so these come from PORT.INI. The
  // types and AtivaLeitor2 are still needed: they decide whether a reader is opened at all.
  TParametrizacaoPeriferico semLinha;
  semLinha.Leitor.Tipo = "S";
  semLinha.Leitor2.Tipo = "S";
  semLinha.AtivaLeitor2 = 1;
  outros.Abre(semLinha);
  EXPECT_TRUE(outros.ComPort.Connected());
  EXPECT_EQ(outros.ComPort.Settings().port, r1.path);
  EXPECT_EQ(outros.ComPort.Settings().baudRate, 19200);
  EXPECT_EQ(outros.ComPortRFID.Settings().port, r2.path);
  // TearDown closes only the ports of leitores_, so this second set is closed here.
  outros.ComPort.Close();
  outros.ComPortRFID.Close();
}

TEST_F(LeitoresTest, NoSerialPortAndTheSetupButton) {
  Pty r1, r2;
  TParametrizacaoPeriferico p = Estacao(r1, r2);
  // Stops Abre from opening either reader even though both have a valid port, and without a
  // warning.
  p.TerminalSemPortaSerial = 1;
  leitores_.Abre(p);
  EXPECT_FALSE(leitores_.ComPort.Connected());
  EXPECT_FALSE(leitores_.ComPortRFID.Connected());
  EXPECT_TRUE(services_.messages.empty());

  // The setup button still opens a port on request, with what the operator chose.
  services_.onModal = [&](forms::TForm& f) {
    auto& d = static_cast<TF_ConfiguracaoPorta&>(f);
    d.cbPorta.SetText(r1.path);
    d.cbVelocidade.SetText("4800");
    // Index 1 of the list is even parity, as the check on the opened port below confirms.
    d.cbParidade.SetItemIndex(1);
    f.DispatchClick(d.btnOk);
  };
  leitores_.B_PortaClick();
  EXPECT_TRUE(leitores_.ComPort.Connected());
  EXPECT_TRUE(led1_.lit);
  EXPECT_EQ(leitores_.ComPort.Settings().baudRate, 4800);
  EXPECT_EQ(leitores_.ComPort.Settings().parity, serial::Parity::Even);
  serial::SerialSettings stored;
  // The operator's choice is on disk right after the click, before any Fecha.
  port_ini::Load(PastaConfiguracao() + "PORT.INI", "ComPort", stored);
  EXPECT_EQ(stored.baudRate, 4800);

  // A port that cannot be opened: nothing is said, the lamp stays off.
  services_.onModal = [&](forms::TForm& f) {
    auto& d = static_cast<TF_ConfiguracaoPorta&>(f);
    d.cbPorta.SetText("/dev/nao-existe-leitor");
    f.DispatchClick(d.btnOk);
  };
  // The same dialog on behalf of reader 2. Unlike Abre, which warns modally about a port it cannot
  // open, the button leaves the unlit lamp as the only sign.
  leitores_.btnLeitorRFIDClick();
  EXPECT_FALSE(leitores_.ComPortRFID.Connected());
  EXPECT_FALSE(ledRFID_.lit);
  EXPECT_TRUE(services_.messages.empty());
}

// The readers' settings live in the user's own folder; a file of the old shared place is
// taken over once, and only when it is the user's own.
class PastaConfiguracaoTest : public ::testing::Test {
 protected:
  // Builds a tree with its own temporary folder and home. It is wiped first because process ids
  // repeat, and a PORT.INI left from an earlier run would change which file is chosen.
  void SetUp() override {
    base_ = testing::TempDir() + "/config-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ + "/tmp");
    setenv("TMPDIR", (base_ + "/tmp").c_str(), 1);
    setenv("HOME", (base_ + "/home").c_str(), 1);  // a fresh user: no folder at all yet
    // Were it set, it would take precedence over HOME and the settings would leave the test's
    // tree.
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
    // HOME gets back its earlier value, or is removed if it had none, so that later tests in this
    // process see the real environment.
    if (home_) setenv("HOME", home_->c_str(), 1); else unsetenv("HOME");
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  std::string Antigo() const { return base_ + "/tmp/VELMORAN/PORT.INI"; }
  std::string Novo() const { return base_ + "/home/.config/morva/PORT.INI"; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and the
  // code under test reads it complete.
  void PoeAntigo(const std::string& conteudo) {
    std::filesystem::create_directories(base_ + "/tmp/VELMORAN");
    std::ofstream(Antigo()) << conteudo;
  }
  // A file that cannot be opened reads as an empty string, so callers compare contents and check
  // existence separately.
  static std::string Le(const std::string& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Passed to ArquivoPortIni as the system-wide file, so the tests do not depend on what the
  // machine has installed.
  std::string Sistema() const { return base_ + "/etc-PORT.INI"; }

  std::string base_;
  // Initialised when the fixture is constructed, which is before SetUp replaces HOME. The optional
  // keeps an unset variable apart from an empty one.
  std::optional<std::string> home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
};

TEST_F(PastaConfiguracaoTest, AFreshHomeGetsAPrivateFolderAndReadsTheSystemFileUntilItHasItsOwn) {
  // arquivo is the user's own path and leitura the file to read from now. They are equal here
  // although the file does not exist yet; the call makes the folder, not the file.
  const TArquivoPortIni ini = ArquivoPortIni(Sistema());
  EXPECT_EQ(ini.arquivo, Novo());
  EXPECT_EQ(ini.leitura, Novo());  // no system file either
  EXPECT_EQ(ini.aviso, "");
  struct stat st {};
  ASSERT_EQ(stat((base_ + "/home/.config/morva").c_str(), &st), 0);
  // The mask leaves the permission bits alone; owner-only access is required of a folder created
  // along with its missing parents.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(base_ + "/tmp/VELMORAN"));  // the old place is never made

  std::ofstream(Sistema()) << "[ComPort]\nPort=COM5\n";
  // The system file is used while the user has none, and the user's own wins as soon as it exists,
  // with both present.
  EXPECT_EQ(ArquivoPortIni(Sistema()).leitura, Sistema());
  std::ofstream(Novo()) << "[ComPort]\nPort=COM6\n";
  EXPECT_EQ(ArquivoPortIni(Sistema()).leitura, Novo());

  // XDG_CONFIG_HOME when absolute; a relative one is ignored.
  setenv("XDG_CONFIG_HOME", (base_ + "/xdg").c_str(), 1);
  EXPECT_EQ(PastaConfiguracao(), base_ + "/xdg/morva/");
  setenv("XDG_CONFIG_HOME", "relativa", 1);
  EXPECT_EQ(PastaConfiguracao(), base_ + "/home/.config/morva/");
}

TEST_F(PastaConfiguracaoTest, TheOldFileIsTakenOverOnce) {
  PoeAntigo("[ComPort]\nPort=/dev/ttyUSB3\nBaudRate=4800\n");
  const TArquivoPortIni ini = ArquivoPortIni(Sistema());
  EXPECT_EQ(ini.aviso, "");
  EXPECT_EQ(ini.leitura, Novo());
  // The contents move over unchanged and the old file disappears, so there is one copy left to
  // maintain.
  EXPECT_EQ(Le(Novo()), "[ComPort]\nPort=/dev/ttyUSB3\nBaudRate=4800\n");
  EXPECT_FALSE(std::filesystem::exists(Antigo()));
  serial::SerialSettings s;
  port_ini::Load(ini.leitura, "ComPort", s);
  EXPECT_EQ(s.port, "/dev/ttyUSB3");
  EXPECT_EQ(s.baudRate, 4800);

  // Once: a file that appears there later is not taken over the user's own.
  PoeAntigo("[ComPort]\nPort=COM9\n");
  // An old file that is not needed is no reason for a warning: it is ignored and stays in place,
  // and the user's file keeps its contents.
  EXPECT_EQ(ArquivoPortIni(Sistema()).aviso, "");
  EXPECT_EQ(Le(Novo()), "[ComPort]\nPort=/dev/ttyUSB3\nBaudRate=4800\n");
  EXPECT_TRUE(std::filesystem::exists(Antigo()));
}

TEST_F(PastaConfiguracaoTest, AnOldFileThatIsNotTheUsersOwnIsRefusedAndSaidSo) {
  // nome labels the case in failures, prepara builds the old place, and motivo is the part of the
  // warning that must name the reason.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    const char* motivo;
  };
  // Lies outside the old folder, so that following a link would be noticed by a change in this
  // file.
  const std::string alvo = base_ + "/alvo.ini";
  const std::vector<Caso> casos = {
      {"link to a file", [&] {
         std::filesystem::create_directories(base_ + "/tmp/VELMORAN");
         std::filesystem::create_symlink(alvo, Antigo());
       }, "é um link"},
      {"folder is a link", [&] {
         std::filesystem::create_directories(base_ + "/outra");
         std::ofstream(base_ + "/outra/PORT.INI") << "[ComPort]\nPort=COM9\n";
         std::filesystem::create_directory_symlink(base_ + "/outra", base_ + "/tmp/VELMORAN");
       }, "não é uma pasta"},
      {"file of another user", [&] {
         PoeAntigo("[ComPort]\nPort=COM9\n");
         ASSERT_EQ(chown(Antigo().c_str(), 65534, 65534), 0);
       }, "pertence a outro usuário"},
      {"folder of another user", [&] {
         PoeAntigo("[ComPort]\nPort=COM9\n");
         ASSERT_EQ(chown((base_ + "/tmp/VELMORAN").c_str(), 65534, 65534), 0);
       }, "pertence a outro usuário"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removing the home as well matters: a user's file left by an earlier case would end the
    // search before the old place was looked at.
    std::filesystem::remove_all(base_ + "/tmp/VELMORAN");
    std::filesystem::remove_all(base_ + "/home");
    std::ofstream(alvo) << "[ComPort]\nPort=COM9\n";
    c.prepara();
    if (geteuid() != 0 && std::string(c.nome).find("another") != std::string::npos) continue;  // chown needs root
    const TArquivoPortIni ini = ArquivoPortIni(Sistema());
    EXPECT_NE(ini.aviso.find(c.motivo), std::string::npos) << ini.aviso;
    // The warning has to name the file too, so that the user can find what was left behind.
    EXPECT_NE(ini.aviso.find(Antigo()), std::string::npos) << ini.aviso;
    EXPECT_FALSE(std::filesystem::exists(Novo()));
    // symlink_status looks at the final link itself instead of its target, so this asks whether
    // the link is still there.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Antigo())));  // left where it was
    EXPECT_EQ(Le(alvo), "[ComPort]\nPort=COM9\n");
  }
}

TEST_F(PastaConfiguracaoTest, TheScreenTellsAnOldFileLeftInPlace) {
  PoeAntigo("[ComPort]\nPort=COM9\n");
  ASSERT_EQ(chown(Antigo().c_str(), 65534, 65534), 0);
  test::LogCapturado log;
  TLeitores leitores;
  std::vector<std::string> tecnicas;
  // Connected before Abre, since the notice about the old file may be given at any point from
  // there to AvisaAusentes; exactly one is expected over both calls.
  leitores.MensagemTecnica = [&](const std::string& t, bool) { tecnicas.push_back(t); };
  TParametrizacaoPeriferico p;  // no station row, no reader type: nothing is opened
  leitores.Abre(p);
  leitores.AvisaAusentes();
  ASSERT_EQ(tecnicas.size(), 1u);
  EXPECT_NE(tecnicas[0].find("pertence a outro usuário"), std::string::npos) << tecnicas[0];
  ASSERT_EQ(log.Linhas().size(), 1u);
  EXPECT_EQ(log.Linhas()[0], std::make_pair(PrioridadeLog::Aviso, tecnicas[0]));
}

TEST(PortIni, KeepsOtherSectionsAndIgnoresBadValues) {
  const std::string ini = testing::TempDir() + "/port-" + std::to_string(getpid()) + ".ini";
  { std::ofstream(ini) << "[Outro]\nChave=1\n\n[ComPort]\nPort=COM7\nBaudRate=abc\nDataBits=9\nParity=Mark\n"; }
  // The defaults matter here: "abc" is no number and 9 data bits are out of range, so 9600 and 8
  // stay, while the valid port and parity in the same section are still taken.
  serial::SerialSettings s;
  port_ini::Load(ini, "ComPort", s);
  EXPECT_EQ(s.port, "COM7");
  EXPECT_EQ(s.baudRate, 9600);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, serial::Parity::Mark);
  // Changed from what was loaded, so the comparison after the round trip also covers a field that
  // the file did not contain.
  s.flowControl = serial::FlowControl::Hardware;
  // Adds a section the file does not have yet; the ones already there must survive the rewrite.
  port_ini::Store(ini, "ComPortRFID", s);
  serial::SerialSettings back;
  port_ini::Load(ini, "ComPortRFID", back);
  EXPECT_EQ(back, s);
  std::ifstream in(ini);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("[Outro]\nChave=1"), std::string::npos);
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace morva::devices
