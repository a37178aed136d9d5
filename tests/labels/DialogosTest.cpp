// The graphics port dialog and its file in the working folder; the reprint choice dialog.
#include <gtest/gtest.h>

#include <fstream>

#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"
#include "labels/TF_PortaImpressao7.h"
#include "platform/core/MorvaError.h"
#include "tests/labels/PastaTrabalho.h"
#include "tests/support/ScriptedServices.h"

namespace morva::labels {
namespace {

TEST(PortaImpressao7, ShowsThePortOfTheFile) {
  test::PastaTrabalho pasta;
  test::ScriptedServices services;
  struct Caso {
    const char* arquivo;  // nullptr: no file
    const char* mostrado;
  };
  for (const Caso& c : {Caso{nullptr, ""}, Caso{"[PORTA] COM2", "COM2"}, Caso{"[PORTA]   \\\\srv\\zebra  \r\nx", "\\\\srv\\zebra"},
                        Caso{"[PORTA", ""}}) {
    SCOPED_TRACE(c.arquivo ? c.arquivo : "(sem arquivo)");
    std::filesystem::remove(pasta.PortIni());
    if (c.arquivo) std::ofstream(pasta.PortIni(), std::ios::binary) << c.arquivo;
    TF_PortaImpressao7 d;
    services.ShowModal(d);
    EXPECT_EQ(d.ComboBox1.Text(), c.mostrado);
  }
}

TEST(PortaImpressao7, OkWritesTheChoiceAndAnEmptyOneIsRefused) {
  test::PastaTrabalho pasta;
  test::ScriptedServices services;
  TF_PortaImpressao7 d;
  services.onModal = [&](forms::TForm&) {
    d.B_OK.Click();  // empty: refused, stays open
    EXPECT_FALSE(d.Closed());
    d.ComboBox1.SetText("//servidor/zebra");  // free text is taken as typed
    d.B_OK.Click();
  };
  EXPECT_EQ(services.ShowModal(d), forms::mr::Ok);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "A porta de impressão não foi selecionada!");
  EXPECT_EQ(services.messages[0].icon, forms::MsgIcon::Error);
  EXPECT_EQ(test::ReadAll(pasta.PortIni()), "[PORTA] //servidor/zebra");
  // Written again, the file is replaced, never followed through a link.
  std::filesystem::remove(pasta.PortIni());
  std::filesystem::create_symlink(pasta.pasta.File("alvo"), pasta.PortIni());
  TF_PortaImpressao7 d2;
  services.onModal = [&](forms::TForm&) {
    d2.ComboBox1.SetText("COM4");
    d2.B_OK.Click();
  };
  services.ShowModal(d2);
  EXPECT_FALSE(std::filesystem::exists(pasta.pasta.File("alvo")));
  EXPECT_EQ(test::ReadAll(pasta.PortIni()), "[PORTA] COM4");
}

TEST(PortaImpressao7, AFolderThatCannotBeWrittenKeepsTheDialogOpen) {
  test::PastaTrabalho pasta;
  test::ScriptedServices services;
  // A folder in place of the file: it cannot be replaced.
  std::filesystem::create_directories(pasta.PortIni() + "/x");
  TF_PortaImpressao7 d;
  services.onModal = [&](forms::TForm&) {
    d.ComboBox1.SetText("COM1");
    EXPECT_THROW(d.B_OK.Click(), MorvaError);
    EXPECT_FALSE(d.Closed());
  };
  services.ShowModal(d);
}

TEST(SelecionarEtiqueta, StartsWithTheIdentificationLabelTicked) {
  test::ScriptedServices services;
  TF_PontoControleRastreabilidade1SelecionarEtiqueta d;
  EXPECT_EQ(d.caption, "Selecionar a Etiqueta para Reimpressão");
  EXPECT_EQ(services.ShowModal(d), forms::mr::Cancel);  // closed without OK
  EXPECT_TRUE(d.chkEtiquetaIdentificacao.checked);
  EXPECT_FALSE(d.chkEtiquetaCouro.checked);
}

}  // namespace
}  // namespace morva::labels
