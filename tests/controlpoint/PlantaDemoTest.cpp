// The screen on the demo plant: both companies' parameters, the schedule and the dialog.
#include <gtest/gtest.h>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {
namespace {

using namespace controlpoint;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);

class PlantaDemo : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    setenv("ClientName", "LINHA-03", 1);  // the demo's station without serial ports
    hostdb::DemoOptions o;
    o.date = kDia;
    o.days = 2;
    o.animalsPerDay = 60;
    hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  }
  void TearDown() override { unsetenv("ClientName"); }
  std::unique_ptr<TF_PontoControleRastreabilidade1> Abre(const char* empresa) {
    library_.Open(database_->params(), empresa);
    auto t = std::make_unique<TF_PontoControleRastreabilidade1>(library_.DBXConnection());
    t->relogioServidor = [](db::Connection&) { return kDia; };
    services_.Show(*t);
    return t;
  }
  TGlobal_Library library_;
  ScriptedServices services_;
};

TEST_P(PlantaDemo, ScheduleCompanyStartsOnItsLot) {
  auto t = Abre("2");
  EXPECT_TRUE(t->operacaoTela.selecionouLoteAbate);
  EXPECT_EQ(t->operacaoTela.atalhoAcionado, passo::Brinco);
  EXPECT_EQ(t->lblSeqLote.caption, "1");
  EXPECT_EQ(t->lblMensagem.caption, "Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
  EXPECT_NE(t->lblHabilitacao.caption, "?");
  EXPECT_EQ(t->lblCracha.caption, "Etiqueta");
  EXPECT_TRUE(t->B_Impressora.visible);
  EXPECT_FALSE(t->pnlTipificacaoQualidade.visible);
  EXPECT_EQ(t->height, 664);
  EXPECT_FALSE(t->mmLegendaIdade.lines.empty());
}

TEST_P(PlantaDemo, ManualCompanyChoosesInTheDialog) {
  auto t = Abre("1");
  EXPECT_EQ(t->operacaoTela.atalhoAcionado, passo::Lote);
  EXPECT_EQ(t->height, 742);
  EXPECT_TRUE(t->pnlSequenciasGeradas.visible);
  EXPECT_GT(t->Q_SequenciaGerada.RecordCount(), 0);  // the day's first animals
  int linhas = 0;
  services_.onModal = [&linhas](forms::TForm& f) {
    auto& d = static_cast<TF_PontoControlePesquisaLote&>(f);
    linhas = d.Q_PesquisaLote.RecordCount();
    d.Q_PesquisaLote.SetRecNo(2);
    d.Type(forms::vk::Return);
  };
  t->Type(forms::vk::F1 + 2);
  EXPECT_GE(linhas, 3);
  EXPECT_TRUE(t->operacaoTela.selecionouLoteAbate);
  EXPECT_EQ(t->lblSeqLote.caption, "2");
  EXPECT_EQ(t->operacaoTela.atalhoAcionado, passo::Brinco);
  EXPECT_TRUE(t->pnlAguardandoBrinco.visible);
}

MORVA_INSTANTIATE_BACKENDS(PlantaDemo);

}  // namespace
}  // namespace morva::test
