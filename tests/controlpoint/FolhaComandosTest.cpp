// The printed command sheet, scanned on the control point of the demo plant: every value
// barcode does what its caption says.
#include <gtest/gtest.h>

#include <set>

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/FolhaComandos.h"
#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "tests/controlpoint/PlantaDemoFixture.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;

TEST(ComandosLeitura, AReadingIsTheCommandOfItsWholeTextOrItsFirstPrefix) {
  // A text and what ComandoDaLeitura must make of it. Where the step is 0 the value is not looked
  // at, as there is no command to hold one.
  struct Caso {
    const char* lido;
    int passo;  // 0: an identification number
    TValorComando valor;
  };
  // The pairs mark the borders of the rule. "F1" is a command only as a whole text, so "F10" and
  // "F12" do not fall to it. "S" alone is the sex command, but "SB" and "SB-EX" are not; "D" is
  // too short for DM. "f1" is no command either: the lookup minds case, so a caller must
  // upper-case its text first.
  const Caso casos[] = {
      {"900000", passo::Confirma, TValorComando::Nenhum}, {"F1", passo::Tipificacao, TValorComando::Nenhum},
      {"F11", passo::Qualidade, TValorComando::Nenhum},   {"F10", 0, TValorComando::Nenhum},
      {"F12", 0, TValorComando::Nenhum},                  {"S1", passo::Sexo, TValorComando::Sexo},
      {"S", passo::Sexo, TValorComando::Sexo},            {"SB", 0, TValorComando::Nenhum},
      {"SB-EX", 0, TValorComando::Nenhum},                {"I3", passo::Idade, TValorComando::FaixaIdade},
      {"R10", passo::Raca, TValorComando::Raca},          {"T2", passo::Tipificacao, TValorComando::Tipificacao},
      {"Q1", passo::Qualidade, TValorComando::Qualidade}, {"G4", passo::Genero, TValorComando::Genero},
      {"DMX", passo::Desclassificacao, TValorComando::MotivoDesclassificacao},
      {"D", 0, TValorComando::Nenhum},                    {"BC00123", passo::Brinco, TValorComando::Brinco},
      {"f1", 0, TValorComando::Nenhum},                   {"105001234567890", 0, TValorComando::Nenhum},
  };
  for (const Caso& c : casos) {
    const TComandoLeitura* cmd = ComandoDaLeitura(c.lido);
    if (c.passo == 0) {
      EXPECT_EQ(cmd, nullptr) << c.lido;
      // A null pointer is the expected answer here, and the checks below would read through it.
      continue;
    }
    ASSERT_NE(cmd, nullptr) << c.lido;
    EXPECT_EQ(cmd->passo, c.passo) << c.lido;
    EXPECT_EQ(cmd->valor, c.valor) << c.lido;
  }
}

// Adds nothing to the demo plant; it only gives these tests a suite of their own to instantiate.
class FolhaComandosDemo : public PlantaDemoFixture {};

// The sheet of each demo company lists exactly the steps its screen shows: company 1 every
// one, company 2 (label method, no gender, no typification row) neither badge, gender,
// typification nor quality.
TEST_P(FolhaComandosDemo, TheSheetHasOnlyTheStepsTheCompanysScreenShows) {
  ScriptedServices services;
  for (const int empresa : {1, 2}) {
    SCOPED_TRACE("empresa " + std::to_string(empresa));
    TGlobal_Library library;
    library.Open(database_->params(), std::to_string(empresa));
    // The sheet and the screen below are built from the same connection and company, so both read
    // the same parameters and any difference lies in how they use them.
    const TFolhaComandos folha = MontaFolhaComandos(library.DBXConnection(), empresa);
    // A set, because several barcodes share a step: "S1" and "S2" both count once as the sex step.
    std::set<int> passos;
    for (const TSecaoFolhaComandos& s : folha.secoes)
      for (const TComandoFolha& c : s.comandos) passos.insert(ComandoDaLeitura(c.codigo)->passo);
    TF_PontoControleRastreabilidade1 t(library.DBXConnection());
    // The screen's clock is replaced by the demo plant's day before it is shown, so that the real
    // date plays no part.
    t.relogioServidor = [](db::Connection&) { return Dia(); };
    services.Show(t);
    // An enabled panel is not enough: the label has to say "Crachá" as well for the badge to count
    // as a step of this screen.
    const bool cracha = Componente<forms::TPanel>(t, "pnlCracha").enabled &&
                        Componente<forms::TLabel>(t, "lblCracha").caption == "Crachá";
    const bool genero = Componente<forms::TPanel>(t, "pnlGeneroCarimbo").visible &&
                        Componente<forms::TPanel>(t, "pnlGeneroContainer").visible;
    const bool tipificacao = Componente<forms::TPanel>(t, "pnlTipificacaoQualidade").visible;
    EXPECT_EQ(passos.count(passo::Cracha) == 1, cracha);
    EXPECT_EQ(passos.count(passo::Genero) == 1, genero);
    EXPECT_EQ(passos.count(passo::Tipificacao) == 1, tipificacao);
    // Quality sits in the same panel as typification, so one flag answers for both steps.
    EXPECT_EQ(passos.count(passo::Qualidade) == 1, tipificacao);
    // What the demo's parameters give.
    EXPECT_EQ(cracha, empresa == 1);
    EXPECT_EQ(genero, empresa == 1);
    EXPECT_EQ(tipificacao, empresa == 1);
    // These steps depend on no parameter tried here and must be on both companies' sheets.
    for (const int sempre : {passo::Confirma, passo::Lote, passo::Brinco, passo::Sexo, passo::Idade, passo::Raca,
                             passo::Desclassificacao})
      EXPECT_EQ(passos.count(sempre), 1u) << sempre;
    t.Close();
  }
}

// In either anomaly mode: a value barcode sets what its caption names and nothing else, and
// the sex, age band and breed marks follow their values (toggling mode: marked exactly while
// the value differs from the document's).
TEST_P(FolhaComandosDemo, EveryValueBarcodeScannedDoesWhatItsCaptionSays) {
  // Without the substitute EcoTrace service nothing here needs it.
  ScriptedServices services;
  // Answers the lot search that F3 opens: first row, then Return. The cast holds only as long as
  // that search is the one form shown modally in this test.
  services.onModal = [](forms::TForm& f) {
    auto& d = static_cast<TF_PontoControlePesquisaLote&>(f);
    d.Q_PesquisaLote.SetRecNo(1);
    d.Type(forms::vk::Return);
  };
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  const TFolhaComandos folha = MontaFolhaComandos(library.DBXConnection(), 1);
  EXPECT_NE(folha.empresa.find("(empresa 1)"), std::string::npos) << folha.empresa;
  std::string brinco;
  // The demo's examples are pairs of a description and a number. The rfind at position 0 is a test
  // for "begins with", and the last match stays.
  for (const auto& [o_que, numero] : resumo_.examples)
    if (o_que.rfind("D.I.A. com histórico pré-abate", 0) == 0) brinco = numero;
  ASSERT_FALSE(brinco.empty());
  // What a scan may change: the three values the anomaly rules watch, with their marks.
  struct Estado {
    std::string sexo, idade, raca;
    bool marcaSexo, marcaIdade, marcaRaca;
  };
  // Copies the values from the screen and the marks from the record. It must return copies: the
  // next reading changes both in place, and a reference would make before and after equal.
  auto estado = [](TF_PontoControleRastreabilidade1& t) {
    const TAnomalia& a = t.Registro().anomalias;
    return Estado{Componente<forms::TEdit>(t, "edtSexo").Text(),
                  Componente<forms::TEdit>(t, "edtIdade").Text(),
                  Componente<forms::TLookupList>(t, "dblkRaca").Text(),
                  a.sexo.desclassificado,
                  a.idade.desclassificado,
                  a.raca.desclassificado};
  };
  // The sheet was built once, before this loop, and is scanned whole in each mode.
  for (const int modo : {2, 1}) {  // the demo's comparing mode, then toggling
    SCOPED_TRACE("modo " + std::to_string(modo));
    // Written before the screen is created, so that the new screen opens in this mode.
    library.DBXConnection().Execute("UPDATE MORVA_PEC.PARAMETROS SET MODO_DESCLASSIFICACAO_RASTREAB = :m "
                                    "WHERE CODIGO_EMPRESA = 1",
                                    {{"m", Value(modo)}});
    TF_PontoControleRastreabilidade1 t(library.DBXConnection());
    t.relogioServidor = [](db::Connection&) { return Dia(); };
    services.Show(t);
    t.Type(forms::vk::F1 + 2);  // F3: the day's first lot
    t.ProcessaLeitura(brinco);
    ASSERT_TRUE(t.Operacao().leuBrinco);
    const TDia& dia = t.Registro().DIA;
    // The marks are judged against the document's sex, age band and breed, so all three must be
    // there; against a null the comparisons below would mean nothing.
    ASSERT_FALSE(dia.sexo.value.IsNull());
    ASSERT_FALSE(dia.idade.idFaixa.IsNull());
    ASSERT_FALSE(dia.Raca.idRaca.IsNull());
    // Counts the genders really compared, so that the check after the loops can tell if none ever
    // was.
    int generos = 0;
    for (const TSecaoFolhaComandos& s : folha.secoes) {
      for (const TComandoFolha& c : s.comandos) {
        SCOPED_TRACE(c.codigo + " " + c.legenda);
        const TComandoLeitura* cmd = ComandoDaLeitura(c.codigo);
        ASSERT_NE(cmd, nullptr);
        // What follows the command's own text: "R20" under the command "R" leaves "20", and
        // "DMCONTUSAO" under "DM" leaves "CONTUSAO".
        const std::string valor = c.codigo.substr(std::string(cmd->texto).size());
        // The steps and the confirmation move the workflow on: their routing is tested apart.
        if (cmd->valor == TValorComando::Nenhum) {
          // A command without a value must be printed exactly as it is, with nothing after it.
          EXPECT_EQ(c.codigo, cmd->texto);
          continue;
        }
        // Taken before every scan, not once after the ear tag: the values pile up along the sheet,
        // so each barcode is compared with the state the previous one left.
        const Estado antes = estado(t);
        t.ProcessaLeitura(c.codigo);
        const Estado depois = estado(t);
        const TRegistroAbate& r = t.Registro();
        // Only the named value moves, and with it only its own mark.
        if (cmd->valor != TValorComando::Sexo) {
          EXPECT_EQ(depois.sexo, antes.sexo);
          EXPECT_EQ(depois.marcaSexo, antes.marcaSexo);
        }
        if (cmd->valor != TValorComando::FaixaIdade) {
          EXPECT_EQ(depois.idade, antes.idade);
          EXPECT_EQ(depois.marcaIdade, antes.marcaIdade);
        }
        if (cmd->valor != TValorComando::Raca) {
          EXPECT_EQ(depois.raca, antes.raca);
          EXPECT_EQ(depois.marcaRaca, antes.marcaRaca);
        }
        switch (cmd->valor) {
          case TValorComando::Nenhum:
            break;
          case TValorComando::Sexo:
            EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), c.legenda == "Macho" ? "M" : "F");
            // The mark is compared with the document only when the record is classified by it.
            // With M in the document, scanning "S2" gives F and the mark must be set; "S1" must
            // clear it.
            if (r.anomalias.formaClassificacao == "DIA") {
              EXPECT_EQ(depois.marcaSexo, !(r.sexo.value == dia.sexo.value));
            }
            break;
          case TValorComando::FaixaIdade:
            EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), valor);
            // The band printed on the sheet must also be one the screen knows, not just text the
            // field accepted.
            EXPECT_TRUE(AcessoTela::ExisteCodigoIdade(t, valor));
            // Comparing mode may allow a tolerance in months; toggling compares the bands.
            if (modo == 1) {
              EXPECT_EQ(depois.marcaIdade, !(r.idade.idFaixa == dia.idade.idFaixa));
            }
            break;
          case TValorComando::Raca:
            EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), c.legenda);
            // Checked in both modes, unlike the age band: a breed has no tolerance, it is the
            // document's or it is not.
            EXPECT_EQ(depois.marcaRaca, !(r.raca.idRaca == dia.Raca.idRaca));
            break;
          case TValorComando::Tipificacao:
            EXPECT_EQ(Componente<forms::TLookupList>(t, "DBLkTipificacao").Text(), c.legenda);
            break;
          case TValorComando::Qualidade:
            EXPECT_EQ(Componente<forms::TLookupList>(t, "DBLkQualidade").Text(), c.legenda);
            break;
          case TValorComando::Genero: {
            // A gender is chosen where the lot and the sex offer it.
            bool oferecido = false;
            // A negative index means the list has no such column; the loop then does not run and
            // the gender counts as not offered.
            const int k = AcessoTela::Generos(t).FindField("ID_ESPECIE_GADO");
            for (int r = 0; k >= 0 && r < AcessoTela::Generos(t).RecordCount(); ++r)
              oferecido = oferecido || AcessoTela::Generos(t).TextAt(r, k) == valor;
            // A gender that is not offered is still scanned, and the checks above still hold it to
            // leaving sex, age and breed alone; only its caption is not compared.
            if (oferecido) {
              EXPECT_EQ(Componente<forms::TLookupList>(t, "DBLkGenero").Text(), c.legenda);
              ++generos;
            }
            break;
          }
          case TValorComando::MotivoDesclassificacao: {
            bool marcado = false;
            // The list may hold other reasons as well, so the scanned one is sought by its text
            // and must also be checked.
            for (const auto& item : Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items)
              marcado = marcado || (item.text == valor && item.checked);
            EXPECT_TRUE(marcado);
            break;
          }
          case TValorComando::Brinco:
            // Ear tags belong to single animals, so a value barcode for one on the sheet is a
            // failure.
            ADD_FAILURE() << "an ear tag on the sheet";
            break;
        }
      }
    }
    // Without this, a plant that offered no gender at all would pass with the gender captions
    // never compared.
    EXPECT_GT(generos, 0);
    t.Close();
  }
}

MORVA_INSTANTIATE_BACKENDS(FolhaComandosDemo);

}  // namespace
}  // namespace morva::test
