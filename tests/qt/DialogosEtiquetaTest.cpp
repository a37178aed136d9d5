// The label dialogs as real widgets: what the operator sees, saved as pictures to look at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>

#include "host/Utilitarios.h"
#include "labels/TF_ImpressaoGRF7.h"
#include "labels/TF_ImpressaoGRF7_Enviar.h"
#include "labels/TF_ImpressoraCouro.h"
#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"
#include "labels/TF_PortaImpressao7.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "platform/db/Connection.h"
#include "qt/QtServices.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace morva::qt {
namespace {

// Grabs the window as it is painted at that moment, so each caller runs Sync first. A picture of
// the same name is overwritten, and a failed save fails the test without stopping it.
void Foto(QtFormWindow& janela, const std::string& nome) {
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  EXPECT_TRUE(janela.grab().save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/" + nome), "PNG"));
}

TEST(DialogosEtiqueta, RenderWithTheirChoices) {
  // Qt picks its platform plugin when the application object is built, so this must come before
  // EnsureApplication. The final 1 replaces a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  {
    labels::TF_ImpressoraCouro d;
    d.cbPortaImpressao.SetText("TSPRN");
    QtFormWindow& janela = Services().WindowOf(d);
    d.MarkShown();
    janela.show();
    janela.Sync();
    const auto combos = janela.findChildren<QComboBox*>();
    // ASSERT rather than EXPECT: the lines below index both combos, and a shorter list must end
    // the test before they do.
    ASSERT_EQ(combos.size(), 2);
    EXPECT_GE(combos[0]->count(), 8);
    EXPECT_EQ(combos[0]->currentText(), "TSPRN");
    // An index of -1 means no entry is selected: the second combo opens without a choice.
    EXPECT_EQ(combos[1]->currentIndex(), -1);
    Foto(janela, "impressora-couro.png");
  }
  {
    labels::TF_PontoControleRastreabilidade1SelecionarEtiqueta d;
    QtFormWindow& janela = Services().WindowOf(d);
    d.MarkShown();
    janela.show();
    janela.Sync();
    const auto caixas = janela.findChildren<QCheckBox*>();
    ASSERT_EQ(caixas.size(), 2);
    // The boxes are told apart only by their position in findChildren, so a change in the order of
    // the widgets changes what is checked here.
    EXPECT_TRUE(caixas[0]->isChecked());
    EXPECT_FALSE(caixas[1]->isChecked());
    Foto(janela, "selecionar-etiqueta.png");
  }
  {
    labels::TF_PortaImpressao7 d;
    d.ComboBox1.SetText("COM2");
    QtFormWindow& janela = Services().WindowOf(d);
    janela.show();
    janela.Sync();
    ASSERT_EQ(janela.findChildren<QComboBox*>().size(), 1);
    Foto(janela, "porta-impressao.png");
  }
}

// The graphics screens on a small SQLite database: packages, and the send screen after a
// send with its memo, status column and progress bar.
TEST(DialogosEtiqueta, TheGraphicsScreensRender) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureApplication();
  // Locals are destroyed in reverse order, so the send form goes first, then grf, the connection
  // and last the database under them.
  test::TestDatabase banco("sqlite");
  auto c = banco.Open();
  c->Execute("INSERT INTO MORVA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Logotipos'), (2, 'Selos')");
  c->Execute("INSERT INTO MORVA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) VALUES "
             "(1, 1, 'LOGO.GRF', '~DGR:LOGO.GRF,1,1,FF'), (2, 2, 'SIF.GRF', '~DGR:SIF.GRF,1,1,3C')");
  c->Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (1, 'Identificação', 1)");
  // Only package 1 is tied to the layout; package 2 has no link.
  c->Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (1, 1)");
  InsereClausulaIn(*c, 99, Value(1.0));
  labels::TF_ImpressaoGRF7 grf(*c);
  QtFormWindow& janela = Services().WindowOf(grf);
  grf.MarkShown();
  janela.show();
  janela.Sync();
  Foto(janela, "grf-pacotes.png");

  InsereClausulaIn(*c, 1, Value(1.0));
  InsereClausulaIn(*c, 1, Value(2.0));
  // Both files come out marked as selected, in order of file id (column 2), and LPAD makes STATUS
  // a blank text 254 characters wide. The send form is built from grf after this assignment.
  grf.Q_GrfItem = c->Query("SELECT 1 SELECIONADO, G.ID_ARQUIVOS_GRF, G.NOME_ARQUIVO, LPAD(' ', 254) STATUS, "
                           "P.DESCRICAO DESCRICAO_PACOTE FROM MORVA_PCP.ARQUIVOS_GRF G "
                           "JOIN MORVA_PCP.PACOTE_GRF P ON P.ID_PACOTE_GRF = G.ID_PACOTE_GRF ORDER BY 2");
  labels::TF_ImpressaoGRF7_Enviar enviar(grf);
  enviar.sPorta = "GENERIC";  // refused for every file: the memo and the status column fill
  QtFormWindow& janelaEnvio = Services().WindowOf(enviar);
  enviar.MarkShown();
  janelaEnvio.show();
  {
    test::ScriptedServices respostas;  // the dialogs of the send answer OK at once
    // The click starts the send, and the loop below fires the timer by hand, with no event loop,
    // until the form turns it off.
    enviar.btnConfirmar.Click();
    while (enviar.tmrEnvio.enabled) enviar.DispatchTimer(enviar.tmrEnvio);
    EXPECT_EQ(respostas.messages.size(), 3u);
  }
  // The send changed the form after its window was shown, so it is synced before the picture is
  // taken.
  janelaEnvio.Sync();
  // One line for each of the two files.
  EXPECT_EQ(enviar.Memo1.lines.size(), 2u);
  Foto(janelaEnvio, "grf-enviar.png");
}

}  // namespace
}  // namespace morva::qt
