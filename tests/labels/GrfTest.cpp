// The graphics upload: packages ticked by the layout, files sent to the port of PORT.INI one
// by one with their log rows, failures per file, and a cancel between files.
#include <gtest/gtest.h>

#include <fstream>

#include "host/Utilitarios.h"
#include "labels/TF_ImpressaoGRF7.h"
#include "labels/TF_ImpressaoGRF7_Enviar.h"
#include "tests/labels/LabelsFixture.h"
#include "tests/labels/PastaTrabalho.h"
#include "tests/support/ScriptedServices.h"

namespace morva::labels {
namespace {

// The three contents differ, so reading the port file back tells which file was sent last.
constexpr const char* kLogo = "~DGR:LOGO.GRF,00002,001,FFFF";
constexpr const char* kSif = "~DGR:SIF.GRF,00001,001,3C";
constexpr const char* kSisbov = "~DGR:SISBOV.GRF,00001,001,FF";

// Prepares three packages and three files, and drives the package screen and the send screen
// through scripted modals. Marcados reports which packages a layout ticks; Envia runs a whole send
// and keeps what the send screen showed, for the tests to compare with the port file, the dialogs
// and the log table.
class Grf : public test::LabelsFixture {
 protected:
  void SetUp() override {
    LabelsFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it uses the database.
    if (IsSkipped()) return;
    // This name is expected back as the workstation in the log rows. The environment belongs to
    // the whole process, so TearDown removes it again.
    setenv("ClientName", "ESTACAO-GRF", 1);
    Db().Execute("INSERT INTO MORVA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Logotipos'), "
                 "(2, 'Selos'), (7, 'Outros')");
    // Package 1 has one file, package 2 has two and package 7 has none, so layout 1, with packages
    // 1 and 2, sends three files.
    Db().Execute("INSERT INTO MORVA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) VALUES "
                 "(1, 1, 'LOGO.GRF', :a), (2, 2, 'SIF.GRF', :b), (3, 2, 'SISBOV.GRF', :c)",
                 {{"a", Value(kLogo)}, {"b", Value(kSif)}, {"c", Value(kSisbov)}});
    Layout(1, 1, "SELECT 1 FROM DUAL", "^XA^XZ");
    Layout(2, 1, "SELECT 1 FROM DUAL", "^XA^XZ");
    Db().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (1, 1), (1, 2), "
                 "(2, 1), (2, 5), (2, 7)");
    pasta_ = std::make_unique<test::PastaTrabalho>();
  }
  void TearDown() override {
    pasta_.reset();
    unsetenv("ClientName");
  }
  // The graphics screen for a layout, as the control point opens it.
  std::vector<int> Marcados(double layout) {
    // The screen's constructor receives only the connection; the layout reaches it through the
    // scratch list under key 99. The list is emptied first so that a layout left there earlier
    // does not count as well.
    LimpaClausulaIn(Db(), 99);
    InsereClausulaIn(Db(), 99, Value(layout));
    TF_ImpressaoGRF7 grf(Db());
    std::vector<int> marcados;
    services_.onModal = [&](forms::TForm&) {
      for (int r = 0; r < grf.Q_Grf.RecordCount(); ++r)
        if (grf.Q_Grf.ValueAt(r, grf.Q_Grf.FieldIndex("SELECIONADO")).ToDouble() == 1)
          marcados.push_back(static_cast<int>(grf.Q_Grf.ValueAt(r, grf.Q_Grf.FieldIndex("ID_PACOTE_GRF")).ToDouble()));
      EXPECT_EQ(grf.btnConfirmar.enabled, grf.Q_Grf.RecordCount() > 0);
      EXPECT_LT(grf.btnConfirmar.left, grf.btnPorta.left);
      EXPECT_LT(grf.btnPorta.left, grf.B_Sair.left);
      grf.B_Sair.Click();
    };
    services_.ShowModal(grf);
    return marcados;
  }
  // Replaces the whole file, in binary mode so that the text is stored exactly as given.
  void Porta(const std::string& porta) { std::ofstream(pasta_->PortIni(), std::ios::binary) << "[PORTA] " << porta; }
  // Opens the screen for layout 1, presses "&Arquivos" and, in the send screen, "&Enviar";
  // `naEnvio` runs first in the send screen, `antesDoTique` before each tick of the send (with
  // its number, from 1) as the event loop would run what arrived between two files.
  void Envia(const std::function<void(TF_ImpressaoGRF7_Enviar&)>& naEnvio = {},
             const std::function<void(TF_ImpressaoGRF7_Enviar&, int)>& antesDoTique = {}) {
    LimpaClausulaIn(Db(), 99);
    InsereClausulaIn(Db(), 99, Value(1.0));
    TF_ImpressaoGRF7 grf(Db());
    // One handler serves both screens. Clicking btnConfirmar in the package screen brings up the
    // send screen, which enters this handler again under its own name; B_Sair is clicked after
    // that inner run is over.
    services_.onModal = [&](forms::TForm& f) {
      if (f.name == "F_ImpressaoGRF7") {
        grf.btnConfirmar.Click();
        grf.B_Sair.Click();
      } else if (f.name == "F_ImpressaoGRF7_Enviar") {
        auto& e = static_cast<TF_ImpressaoGRF7_Enviar&>(f);
        if (naEnvio) naEnvio(e);
        e.DispatchClick(e.btnConfirmar);  // as the window delivers it
        // An enabled timer means the send is still going, and each tick handles one file. The
        // limit of 10 turns a send that never ends into a failure instead of a hang.
        for (int tique = 1; e.tmrEnvio.enabled; ++tique) {
          ASSERT_LE(tique, 10);
          if (antesDoTique) antesDoTique(e, tique);
          e.DispatchTimer(e.tmrEnvio);
        }
        // The results are copied while the send screen is still open. A second run replaces memo_
        // and barra_ but adds to status_.
        memo_ = e.Memo1.lines;
        for (int r = 0; r < grf.Q_GrfItem.RecordCount(); ++r)
          status_.push_back(grf.Q_GrfItem.TextAt(r, grf.Q_GrfItem.FieldIndex("STATUS")));
        barra_ = e.pbEnvio.position;
      }
    };
    services_.ShowModal(grf);
  }
  std::vector<std::string> Dialogos() const {
    std::vector<std::string> d;
    for (const auto& m : services_.messages) d.push_back(m.text);
    return d;
  }
  // The tests read these columns by position, for example 2 for the file name and 4 for the port,
  // so the order of the SELECT matters. Sorting by the log's own id gives the rows a fixed order.
  DataSet Log() {
    return Db().Query("SELECT ID_ARQUIVOS_GRF, DESCRICAO_PACOTE, NOME_ARQUIVO, ESTACAO_TRABALHO, PORTA_IMPRESSAO, "
                      "DATA_IMPRESSAO, USUARIO_IMPRESSAO FROM MORVA_PCP.ARQUIVOS_GRF_IMPRESSAO "
                      "ORDER BY ID_ARQUIVOS_GRF_IMPRESSAO");
  }

  test::ScriptedServices services_;
  std::unique_ptr<test::PastaTrabalho> pasta_;
  std::vector<std::string> memo_, status_;
  // Stays at -1 if the send screen was never reached, which a bar at position 0 would not show.
  int barra_ = -1;
};

TEST_P(Grf, ThePackagesOfTheLayoutComeTicked) {
  EXPECT_EQ(Marcados(1), (std::vector<int>{1, 2}));
  // Package 5 is missing from the packages: the walk stops matching there, 7 stays unticked.
  EXPECT_EQ(Marcados(2), (std::vector<int>{1}));
  EXPECT_EQ(Marcados(3), (std::vector<int>{}));
  // Leaving through the exit empties the layouts' scratch list.
  EXPECT_TRUE(Db().Query("SELECT 1 FROM MORVA.CLAUSULA_IN WHERE CHAVE = 99").IsEmpty());
}

TEST_P(Grf, TheSelectionButtonsWorkOnEveryPackage) {
  LimpaClausulaIn(Db(), 99);
  InsereClausulaIn(Db(), 99, Value(1.0));
  TF_ImpressaoGRF7 grf(Db());
  services_.ShowModal(grf);
  auto marcas = [&] {
    std::string s;
    for (int r = 0; r < grf.Q_Grf.RecordCount(); ++r)
      s += grf.Q_Grf.ValueAt(r, grf.Q_Grf.FieldIndex("SELECIONADO")).ToText();
    return s;
  };
  // One digit per package, in the order 1, 2, 7: the layout ticks the first two, and inverting
  // leaves only 7.
  EXPECT_EQ(marcas(), "110");
  grf.b_InverterSelecao.Click();
  EXPECT_EQ(marcas(), "001");
  grf.b_SelecionarTodos.Click();
  EXPECT_EQ(marcas(), "111");
  grf.b_DesmarcarTodos.Click();
  EXPECT_EQ(marcas(), "000");
}

TEST_P(Grf, EveryChosenFileReachesThePortAndIsLogged) {
  const std::string porta = pasta_->pasta.File("zebra.grf");
  // The blanks around the port must be trimmed: the file is looked for, and logged, under the bare
  // path.
  Porta("  " + porta + "  ");
  Envia();
  // One open-write-close cycle per file: the port file holds the last one, unchanged.
  EXPECT_EQ(test::ReadAll(porta), kSisbov);
  EXPECT_EQ(memo_, (std::vector<std::string>{"SUCESSO: Arquivo LOGO.GRF OK!", "SUCESSO: Arquivo SIF.GRF OK!",
                                             "SUCESSO: Arquivo SISBOV.GRF OK!"}));
  EXPECT_EQ(status_, std::vector<std::string>(3, "Enviado com sucesso!"));
  EXPECT_EQ(barra_, 3);
  EXPECT_EQ(Dialogos(), std::vector<std::string>{"Procedimento de Envio concluído!"});
  DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 3);
  EXPECT_EQ(log.TextAt(0, 1), "Logotipos");
  EXPECT_EQ(log.TextAt(1, 2), "SIF.GRF");
  EXPECT_EQ(log.TextAt(2, 3), "ESTACAO-GRF");
  EXPECT_EQ(log.TextAt(2, 4), porta);
  EXPECT_FALSE(log.ValueAt(0, 5).IsNull());
  EXPECT_FALSE(log.TextAt(0, 6).empty());
}

TEST_P(Grf, GenericIsRefusedForEveryFile) {
  Porta("GENERIC");
  Envia();
  // The port is refused file by file, not once for the send, hence three equal dialogs before the
  // closing one.
  EXPECT_EQ(Dialogos(), (std::vector<std::string>{
                            "Porta inválida! (GENERIC)", "Porta inválida! (GENERIC)", "Porta inválida! (GENERIC)",
                            "Procedimento de Envio concluído com falhas, verifique e tente novamente!"}));
  EXPECT_EQ(memo_[0], "FALHA: Operation aborted. Arquivo LOGO.GRF");
  EXPECT_EQ(status_, std::vector<std::string>(3, "Falhou"));
  EXPECT_EQ(Log().RecordCount(), 0);
}

TEST_P(Grf, ASecondFileThatCannotBeOpenedFailsAlone) {
  const std::string pasta = pasta_->pasta.File("fila");
  std::filesystem::create_directories(pasta);
  Porta(pasta + "/zebra.grf");
  Envia(
      [&](TF_ImpressaoGRF7_Enviar& e) {
        // Record numbers start at 1, so 3 is the last file; toggling its check takes it out of the
        // send.
        e.grdGRFItem.Data()->SetRecNo(3);
        e.grdGRFItem.ToggleCheck(0);  // SISBOV.GRF not chosen
      },
      // Between the first and the second file, the port's folder goes away.
      [&](TF_ImpressaoGRF7_Enviar&, int tique) {
        if (tique == 2) std::filesystem::remove_all(pasta);
      });
  EXPECT_EQ(memo_, (std::vector<std::string>{"SUCESSO: Arquivo LOGO.GRF OK!", "FALHA: Acesso Negado. Arquivo SIF.GRF"}));
  // The status of a file that was not chosen is 254 blanks, not an empty text.
  EXPECT_EQ(status_, (std::vector<std::string>{"Enviado com sucesso!", "Falhou", std::string(254, ' ')}));
  EXPECT_EQ(Dialogos().back(), "Procedimento de Envio concluído com falhas, verifique e tente novamente!");
  DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.TextAt(0, 2), "LOGO.GRF");
}

TEST_P(Grf, AFailedLogMarksASentFileFailed) {
  const std::string porta = pasta_->pasta.File("zebra.grf");
  Porta(porta);
  // Dropping the log table lets each file reach the port and makes only the step after it fail.
  Db().Execute("DROP TABLE MORVA_PCP.ARQUIVOS_GRF_IMPRESSAO");
  Envia();
  EXPECT_EQ(test::ReadAll(porta), kSisbov);  // the printer got them
  // Sent, then the log failed: both lines, and the file counts as failed.
  ASSERT_EQ(memo_.size(), 6u);
  EXPECT_EQ(memo_[0], "SUCESSO: Arquivo LOGO.GRF OK!");
  EXPECT_EQ(memo_[1].rfind("FALHA: ", 0), 0u) << memo_[1];
  // The 18 characters are the length of ". Arquivo LOGO.GRF". The database's own error text stands
  // before them and is not compared.
  EXPECT_EQ(memo_[1].substr(memo_[1].size() - 18), ". Arquivo LOGO.GRF") << memo_[1];
  EXPECT_EQ(status_, std::vector<std::string>(3, "Falhou"));
  EXPECT_EQ(Dialogos().back(), "Procedimento de Envio concluído com falhas, verifique e tente novamente!");
}

TEST_P(Grf, ACancelStopsBeforeTheNextFile) {
  const std::string porta = pasta_->pasta.File("zebra.grf");
  Porta(porta);
  Envia({}, [](TF_ImpressaoGRF7_Enviar& e, int tique) {
    EXPECT_FALSE(e.B_Sair.enabled);
    EXPECT_FALSE(e.btnConfirmar.enabled);
    // Envia still delivers tick 2 after this click, so a timer event that arrives after the cancel
    // must send nothing: the port keeps the first file and the bar stays at 1.
    if (tique == 2) e.DispatchClick(e.btnCancelar);  // between the first and the second file
  });
  EXPECT_EQ(test::ReadAll(porta), kLogo);
  EXPECT_EQ(memo_.front(), "SUCESSO: Arquivo LOGO.GRF OK!");
  EXPECT_EQ(memo_.size(), 2u);
  EXPECT_EQ(barra_, 1);
  EXPECT_EQ(Log().RecordCount(), 1);
  EXPECT_EQ(Dialogos(),
            std::vector<std::string>{"Procedimento de Envio cancelado, os arquivos não enviados continuam marcados!"});
}

TEST_P(Grf, NothingIsSentWithoutAPortOrAPackage) {
  Envia();  // no PORT.INI
  EXPECT_EQ(Dialogos(), std::vector<std::string>{"A porta de impressão não foi selecionada!"});
  EXPECT_TRUE(memo_.empty());
  // Messages pile up across runs, so they are cleared before the second case.
  services_.messages.clear();
  Porta("COM1");
  // With no packages tied to the layout nothing is ticked, and with a port now set the send gets
  // as far as the package check.
  Db().Execute("DELETE FROM MORVA_VEN.LAYOUT_EXP_GRF");
  Envia();
  EXPECT_EQ(Dialogos(), std::vector<std::string>{"É Necessário selecionar ao menos um pacote com arquivo!"});
}

MORVA_INSTANTIATE_BACKENDS(Grf);

}  // namespace
}  // namespace morva::labels
