// The label dialogs as real widgets: what the operator sees, saved as pictures to look at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>

#include "labels/TF_ImpressoraCouro.h"
#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"
#include "labels/TF_PortaImpressao7.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"

namespace morva::qt {
namespace {

void Foto(QtFormWindow& janela, const std::string& nome) {
  std::filesystem::create_directories(MORVA_SCREENSHOT_DIR);
  EXPECT_TRUE(janela.grab().save(QString::fromStdString(std::string(MORVA_SCREENSHOT_DIR) + "/" + nome), "PNG"));
}

TEST(DialogosEtiqueta, RenderWithTheirChoices) {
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
    ASSERT_EQ(combos.size(), 2);
    EXPECT_GE(combos[0]->count(), 8);
    EXPECT_EQ(combos[0]->currentText(), "TSPRN");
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

}  // namespace
}  // namespace morva::qt
