// RFID tags from reader 2: the normalisation, the refusal of a tag already used in the lot and
// the timer that clears it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "controlpoint/TDiarioOperador.h"
#include "platform/core/Utf8.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/devices/Pty.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;

class Leituras : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'E'");
    // This station: an RFID reader, no serial ports opened in the test.
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, ATIVA_LEITOR_2) "
        "VALUES (:e, 1, 1, 1)",
        {{"e", Value(kEstacao)}});
    Abatido(1, 11, 1, 1, "982000000000001");
  }
};

TEST_P(Leituras, TagNormalisation) {
  struct Caso {
    const char* lido;
    const char* tag;
  };
  // A reading that is not a reader's frame is the tag, whole: the check refuses it when it
  // does not fit, nothing cuts it.
  const Caso casos[] = {{" 982000000000002 ", "982000000000002"},
                        {"9820000000000021234", "9820000000000021234"},
                        {"ABCDEFG982000000000003XXXXXXXXXXXX", "982000000000003"},
                        {"123", "123"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    auto& u = Abre();
    const std::string antes = Componente<forms::TEdit>(u, "edtIdentificadorRFID").Text();
    u.LeitoresDaEstacao().ComDataPacketRFID.OnPacket(c.lido);
    const bool cabe = std::string(c.tag).size() <= 15;
    EXPECT_EQ(Componente<forms::TEdit>(u, "edtIdentificadorRFID").Text(), cabe ? c.tag : antes);
    if (!cabe) {
      EXPECT_EQ(Mensagem().rfind("Leitura inválida do leitor 2", 0), 0u) << Mensagem();
    }
  }
}

TEST_P(Leituras, ATagUsedInTheLotIsRefusedForTwoSeconds) {
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(Componente<forms::TButton>(t, "btnConfirma").enabled);

  t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000001");
  EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
  EXPECT_EQ(CorMensagem(), forms::colors::White);
  EXPECT_TRUE(t.Operacao().erroLeituraRFID);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").color, forms::colors::Red);
  EXPECT_TRUE(t.Registro().tagRFID.IsNull());
  EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
  EXPECT_TRUE(Componente<forms::TTimer>(t, "TimerLimpaMensagem").enabled);
  EXPECT_EQ(Componente<forms::TTimer>(t, "TimerLimpaMensagem").interval, 2000);

  relogio_->Avanca(1999);
  EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
  relogio_->Avanca(1);
  EXPECT_EQ(Mensagem(), "");
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "");
  EXPECT_FALSE(t.Operacao().erroLeituraRFID);
  EXPECT_FALSE(Componente<forms::TTimer>(t, "TimerLimpaMensagem").enabled);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").Text(), "");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").color, forms::colors::BtnFace);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").font.color, forms::colors::Blue);
  EXPECT_TRUE(Componente<forms::TButton>(t, "btnConfirma").enabled);

  // A new tag is accepted.
  t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000009");
  EXPECT_FALSE(t.Operacao().erroLeituraRFID);
  EXPECT_EQ(t.Registro().tagRFID.ToText(), "982000000000009");
  EXPECT_FALSE(Componente<forms::TTimer>(t, "TimerLimpaMensagem").enabled);
}

// Readings are checked before they are anything: text that is not UTF-8, holds control
// characters (an ANSI escape sequence, a C1 control) or is longer than the field it would go
// to is refused with a red message that shows it safely, journaled, and neither read, stored
// nor printed; a confirmation afterwards finds no ear tag.
TEST_P(Leituras, ReadingsThatAreNoTextHoldControlsOrDoNotFitAreRefused) {
  const std::string caminho = testing::TempDir() + "/diario-leituras-" + std::to_string(getpid()) + ".jsonl";
  std::remove(caminho.c_str());
  TDiarioOperador diario(caminho);
  auto& t = Abre();
  t.diario = &diario;
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  ASSERT_EQ(Passo(), passo::Brinco);
  struct Caso {
    int leitor;
    std::string lido;
    std::string motivo;
  };
  const std::string sql = "1'; DELETE FROM MORVA_PEC.REGISTRO_ABATE; --";
  const Caso casos[] = {
      {1, std::string(400, '7'), "tem 400 caracteres, mais que os 30 do campo"},
      {1, "\xFF\xFE" "1053100012345671", "não é texto válido"},
      {1, "10531\x1b[31m00012345671", "contém caracteres de controle"},
      {1, "1053\xC2\x9B" "100012345671", "contém caracteres de controle"},
      {1, sql, "tem " + std::to_string(sql.size()) + " caracteres, mais que os 30 do campo"},
      {1, "BC" + std::string(31, '1'), "tem 31 caracteres, mais que os 30 do campo"},
      {2, "\xFF" "982000000000002", "não é texto válido"},
      {2, "98200\x1b[2J0000002", "contém caracteres de controle"},
      // At the ends too: refused as they came, never stripped into something else.
      {1, "\x1b[31m7654323", "contém caracteres de controle"},
      {1, "1053100012345671\x1b", "contém caracteres de controle"},
      {1, "\t1053100012345671", "contém caracteres de controle"},
      {2, "\x1b[31m982000000000002", "contém caracteres de controle"},
      {2, "982000000000002\x7f", "contém caracteres de controle"},
      // An RFID tag longer than its field: refused, not cut to a tag another animal may carry.
      {2, "ABCDEFGHIJKLMNOP", "tem 16 caracteres, mais que os 15 do campo"},
      {2, "9820000000000021234", "tem 19 caracteres, mais que os 15 do campo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    if (c.leitor == 1)
      t.LeitoresDaEstacao().ComDataPacket.OnPacket(c.lido);
    else
      t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket(c.lido);
    const std::string m = Mensagem();
    EXPECT_EQ(m.rfind("Leitura inválida do leitor " + std::to_string(c.leitor) + ": " + c.motivo + " (\"", 0), 0u) << m;
    EXPECT_EQ(CorMensagem(), forms::colors::Red);
    EXPECT_TRUE(utf8::IsValid(m));
    for (char32_t ch : utf8::Decode(m)) EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << m;
    EXPECT_FALSE(t.Operacao().leuBrinco);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");
    EXPECT_TRUE(t.Registro().tagRFID.IsNull());
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").Text(), "?");
    EXPECT_EQ(Passo(), passo::Brinco);
    // The reading's own journal line tells the refusal.
    std::ifstream in(caminho);
    std::string linha, ultima;
    while (std::getline(in, linha)) ultima = linha;
    const auto j = nlohmann::json::parse(ultima);
    EXPECT_EQ(j["evento"], c.leitor == 1 ? "leitor1" : "leitor2");
    EXPECT_EQ(j["mensagem"]["texto"], m);
  }
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "Informe o BRINCO para poder CONFIRMAR!");
  EXPECT_EQ(Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE").FieldValue("N").ToInt64(), 1);

  // What fits is read as before: 30 characters are an ear tag (without document).
  t.LeitoresDaEstacao().ComDataPacket.OnPacket(std::string(30, '8'));
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), std::string(30, '8'));
  std::remove(caminho.c_str());
}

TEST_P(Leituras, ReaderOnePacketsAreReadings) {
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.Type(forms::vk::F1 + 1);
  t.TypeText("1");  // a digit typed in the ear-tag field
  ASSERT_EQ(t.Operacao().brincoManual, 1);
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345671");
  EXPECT_EQ(t.Operacao().brincoManual, 0);  // read, not typed
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_TRUE(t.Operacao().leuBrinco);
}

// The station's readers on pseudo-terminals named by their device paths: opened when the
// screen is shown, their packets routed (reader 1 to the readings, reader 2 to the RFID tag),
// closed with the screen.
class LeitoresDaEstacao : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    tmp_ = testing::TempDir() + "/leitores-tela-" + std::to_string(getpid());
    std::filesystem::remove_all(tmp_);
    std::filesystem::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp_.c_str(), 1);  // PORT.INI goes to the user's settings folder
    // The station names links, as a USB reader's fixed name: replacing a link is the device
    // unplugged and plugged back.
    porta1_ = tmp_ + "/leitor1";
    porta2_ = tmp_ + "/leitor2";
    std::filesystem::create_symlink(leitor1_->path, porta1_);
    std::filesystem::create_symlink(leitor2_->path, porta2_);
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'E'");
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, PORTA_LEITOR, "
        "TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, "
        "BITS_PARADA_LEITOR, ATIVA_LEITOR_2, PORTA_LEITOR_2, TIPO_LEITOR_2, STRING_FIM_LEITOR_2, "
        "BITS_SEGUNDOS_LEITOR_2, BITS_DADOS_LEITOR_2, BITS_PARADA_LEITOR_2) "
        "VALUES (:e, 1, 0, :p1, 'S', :i, :f, 9600, 8, 1, 1, :p2, 'S', :f2, 9600, 8, 1)",
        {{"e", Value(kEstacao)}, {"p1", Value(porta1_)}, {"i", Value("\x02")}, {"f", Value("\x03")},
         {"p2", Value(porta2_)}, {"f2", Value("\r\n")}});
  }
  void TearDown() override {
    PontoControleFixture::TearDown();
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  // Runs the event loop's part until the condition holds or nothing more comes.
  void Recebe(const std::function<bool()>& pronto) {
    while (!pronto() && services_.Pump(1000) > 0) {
    }
  }
  // Pulls reader 1 or 2 out and lets the screen notice it. Its name goes with it, as udev
  // removes a USB device's link (a freed pseudo-terminal number may be another test's soon).
  void Desconecta(int leitor) {
    (leitor == 1 ? leitor1_ : leitor2_)->Unplug();
    std::filesystem::remove(leitor == 1 ? porta1_ : porta2_);
    services_.Pump(1000);
  }
  // Plugs a new device in under the reader's name.
  void Reconecta(int leitor) {
    auto& pty = leitor == 1 ? leitor1_ : leitor2_;
    const std::string& porta = leitor == 1 ? porta1_ : porta2_;
    pty = std::make_unique<test::Pty>();
    std::filesystem::remove(porta);
    std::filesystem::create_symlink(pty->path, porta);
  }
  std::vector<nlohmann::json> Diario() {
    std::ifstream in(tmp_ + "/diario.jsonl");
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  std::unique_ptr<test::Pty> leitor1_ = std::make_unique<test::Pty>(), leitor2_ = std::make_unique<test::Pty>();
  std::string tmp_, porta1_, porta2_;
};

TEST_P(LeitoresDaEstacao, OpenedAtShowRoutedAndClosedAtClose) {
  auto& t = Abre();
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPortRFID.Connected());
  EXPECT_TRUE(Componente<forms::TLamp>(t, "ComLed1").lit);
  EXPECT_TRUE(services_.messages.empty());
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);

  leitor1_->Write("\x02" "1053100012345671\x03");
  Recebe([&t] { return t.Operacao().leuBrinco; });
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_EQ(Mensagem(), "Brinco OK");
  leitor2_->Write("982000000000777\r\n");
  Recebe([&t] { return !t.Registro().tagRFID.IsNull(); });
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdentificadorRFID").Text(), "982000000000777");
  EXPECT_EQ(t.Registro().tagRFID.ToText(), "982000000000777");

  t.Close();
  EXPECT_FALSE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_FALSE(t.LeitoresDaEstacao().ComPortRFID.Connected());
  EXPECT_FALSE(Componente<forms::TLamp>(t, "ComLed1").lit);
}

// A reader pulled out in any state of the screen (idle before a lot, while the lot dialog is
// open, with an animal read), reader 1 and reader 2: the technical line and the journal say so
// at once, nothing modal stops the line, the timer looks for the device every few seconds and
// its return is told the same way; what it sends then is read.
TEST_P(LeitoresDaEstacao, AReaderPulledOutIsToldLookedForAndReadAgainInEveryState) {
  TDiarioOperador diario(tmp_ + "/diario.jsonl");
  auto& t = Abre();
  t.diario = &diario;
  const std::string fora1 = "Leitor CodBar desconectado da porta \"" + porta1_ +
                            "\". Ele volta a funcionar sozinho quando for reconectado.";
  const std::string fora2 = "Leitor RFID desconectado da porta \"" + porta2_ +
                            "\". Ele volta a funcionar sozinho quando for reconectado.";
  auto ultima = [this] { return Diario().back(); };

  // Idle, no lot yet: reader 1.
  Desconecta(1);
  EXPECT_FALSE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_FALSE(Componente<forms::TLamp>(t, "ComLed1").lit);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, fora1);
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::Red);
  EXPECT_EQ(ultima()["evento"], "conexao");
  EXPECT_EQ(ultima()["detalhe"], fora1);
  EXPECT_EQ(ultima()["mensagemTecnica"]["texto"], fora1);
  EXPECT_TRUE(Componente<forms::TTimer>(t, "tmrReconexao").enabled);
  EXPECT_GE(Componente<forms::TTimer>(t, "tmrReconexao").interval, 1000);
  EXPECT_LE(Componente<forms::TTimer>(t, "tmrReconexao").interval, 5000);
  relogio_->Avanca(Componente<forms::TTimer>(t, "tmrReconexao").interval);  // not back yet: nothing more
  EXPECT_EQ(Diario().size(), 1u);
  Reconecta(1);
  relogio_->Avanca(Componente<forms::TTimer>(t, "tmrReconexao").interval);
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_TRUE(Componente<forms::TLamp>(t, "ComLed1").lit);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "Leitor CodBar reconectado na porta \"" + porta1_ + "\".");
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::White);
  EXPECT_EQ(ultima()["evento"], "conexao");
  EXPECT_EQ(Diario().size(), 2u);  // the timer's ticks are no events of their own
  EXPECT_FALSE(Componente<forms::TTimer>(t, "tmrReconexao").enabled);

  // The lot dialog open: reader 2 is pulled out meanwhile.
  services_.onModal = [this](forms::TForm& f) {
    if (f.name != "F_PontoControlePesquisaLote") return;
    Desconecta(2);
    auto& d = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(f);
    d.Type(forms::vk::Return);  // the first lot, 101
  };
  t.Type(forms::vk::F1 + 2);
  EXPECT_TRUE(t.Operacao().selecionouLoteAbate);
  EXPECT_FALSE(t.LeitoresDaEstacao().ComPortRFID.Connected());
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, fora2);
  auto linhas = Diario();
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_EQ(linhas[2]["detalhe"], fora2);  // told while the dialog was up, before its answer
  Reconecta(2);
  relogio_->Avanca(Componente<forms::TTimer>(t, "tmrReconexao").interval);
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPortRFID.Connected());
  EXPECT_EQ(ultima()["detalhe"], "Leitor RFID reconectado na porta \"" + porta2_ + "\".");

  // An animal read: reader 1 again; the ear tag stays, a packet sent after the return is read.
  leitor1_->Write("\x02" "1053100012345671\x03");
  Recebe([&t] { return t.Operacao().leuBrinco; });
  ASSERT_TRUE(t.Operacao().leuBrinco);
  Desconecta(1);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, fora1);
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  Reconecta(1);
  relogio_->Avanca(Componente<forms::TTimer>(t, "tmrReconexao").interval);
  ASSERT_TRUE(t.LeitoresDaEstacao().ComPort.Connected());
  leitor2_->Write("982000000000777\r\n");
  Recebe([&t] { return !t.Registro().tagRFID.IsNull(); });
  EXPECT_EQ(t.Registro().tagRFID.ToText(), "982000000000777");
  EXPECT_TRUE(services_.messages.empty());  // no message box ever stopped the line
  t.Close();
  EXPECT_FALSE(Componente<forms::TTimer>(t, "tmrReconexao").enabled);
}

// A reader missing when the screen opens: the start's warning, then the technical line says
// which reader is missing, and the reader is looked for like one pulled out.
TEST_P(LeitoresDaEstacao, AReaderMissingAtStartIsLookedForUntilItAppears) {
  std::filesystem::remove(porta1_);
  auto& t = Abre();
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text,
            "Porta de Comunicação parametrizada \"" + porta1_ + "\" não existe ou está indisponível.");
  EXPECT_FALSE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPortRFID.Connected());
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "Leitor CodBar desconectado da porta \"" + porta1_ +
                                              "\". Ele volta a funcionar sozinho quando for reconectado.");
  EXPECT_TRUE(Componente<forms::TTimer>(t, "tmrReconexao").enabled);
  Reconecta(1);
  relogio_->Avanca(Componente<forms::TTimer>(t, "tmrReconexao").interval);
  EXPECT_TRUE(t.LeitoresDaEstacao().ComPort.Connected());
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "Leitor CodBar reconectado na porta \"" + porta1_ + "\".");
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  leitor1_->Write("\x02" "1053100012345671\x03");
  Recebe([&t] { return t.Operacao().leuBrinco; });
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_EQ(services_.messages.size(), 1u);
}

MORVA_INSTANTIATE_BACKENDS(Leituras);
MORVA_INSTANTIATE_BACKENDS(LeitoresDaEstacao);

}  // namespace
}  // namespace morva::test
