// The screen on the demo plant: both companies' parameters, the schedule and the dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "tests/controlpoint/PlantaDemoFixture.h"
#include "tests/labels/LabelFiles.h"
#include "controlpoint/ConsultasAnimal.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/AnimaisLote.h"
#include "tests/support/ScriptedServices.h"
#include "ui/TF_Aviso.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);

class PlantaDemo : public PlantaDemoFixture {
 protected:
  std::unique_ptr<TF_PontoControleRastreabilidade1> Abre(const char* empresa) {
    library_.Open(database_->params(), empresa);
    auto t = std::make_unique<TF_PontoControleRastreabilidade1>(library_.DBXConnection());
    t->relogioServidor = [](db::Connection&) { return kDia; };
    services_.Show(*t);
    return t;
  }
  // The plant's printers are files of a folder of the test's own while it runs.
  struct EtiquetasEmPasta {
    PrintFolder pasta;
    EtiquetasEmPasta() { setenv("MORVA_ETIQUETAS_DIR", pasta.File("etiquetas").c_str(), 1); }
    ~EtiquetasEmPasta() { unsetenv("MORVA_ETIQUETAS_DIR"); }
  };
  // No EcoTrace service is configured.
  static void SemEcoTrace(db::Connection& c) {
    c.Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
    c.Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
  }
  TGlobal_Library library_;
  ScriptedServices services_;
};

TEST_P(PlantaDemo, ScheduleCompanyStartsOnItsLot) {
  auto t = Abre("2");
  EXPECT_TRUE(t->Operacao().selecionouLoteAbate);
  EXPECT_EQ(t->Operacao().atalhoAcionado, passo::Brinco);
  EXPECT_EQ(Componente<forms::TLabel>(*t, "lblSeqLote").caption, "1");
  EXPECT_EQ(t->LinhaMensagem().caption, "Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
  EXPECT_NE(Componente<forms::TLabel>(*t, "lblHabilitacao").caption, "?");
  EXPECT_EQ(Componente<forms::TLabel>(*t, "lblCracha").caption, "Etiqueta");
  EXPECT_TRUE(Componente<forms::TButton>(*t, "B_Impressora").visible);
  EXPECT_FALSE(Componente<forms::TPanel>(*t, "pnlTipificacaoQualidade").visible);
  EXPECT_EQ(t->height, 664);
  EXPECT_FALSE(Componente<forms::TMemo>(*t, "mmLegendaIdade").lines.empty());
}

TEST_P(PlantaDemo, ManualCompanyChoosesInTheDialog) {
  auto t = Abre("1");
  EXPECT_EQ(t->Operacao().atalhoAcionado, passo::Lote);
  EXPECT_EQ(t->height, 742);
  EXPECT_TRUE(Componente<forms::TPanel>(*t, "pnlSequenciasGeradas").visible);
  EXPECT_GT(AcessoTela::SequenciasGeradas(*t).RecordCount(), 0);  // the day's first animals
  int linhas = 0;
  services_.onModal = [&linhas](forms::TForm& f) {
    auto& d = static_cast<TF_PontoControlePesquisaLote&>(f);
    linhas = d.Q_PesquisaLote.RecordCount();
    d.Q_PesquisaLote.SetRecNo(2);
    d.Type(forms::vk::Return);
  };
  t->Type(forms::vk::F1 + 2);
  EXPECT_GE(linhas, 3);
  EXPECT_TRUE(t->Operacao().selecionouLoteAbate);
  EXPECT_EQ(Componente<forms::TLabel>(*t, "lblSeqLote").caption, "2");
  EXPECT_EQ(t->Operacao().atalhoAcionado, passo::Brinco);
  EXPECT_TRUE(Componente<forms::TPanel>(*t, "pnlAguardandoBrinco").visible);
}

// The demo's layouts reprinted from the screen: the identification label of the day's last
// animal (company 2, engine layout 1, bound by record, date and company) and a second copy of
// the hide label (company 1, layout 2).
TEST_P(PlantaDemo, TheDemoLabelsReprintFromTheScreen) {
  PrintFolder pasta;
  auto linha = [&](const char* empresa, const char* ordem) {
    return library_.DBXConnection().Query(
        std::string("SELECT SEQUENCIA_ABATE, NUMERO_BRINCO FROM MORVA_PEC.REGISTRO_ABATE WHERE CODIGO_EMPRESA = ") +
            empresa + " AND DATA_ABATE = :d ORDER BY SEQUENCIA_ABATE " + ordem,
        {{"d", Value(kDia)}});
  };
  auto t = Abre("2");
  const DataSet ultimo = linha("2", "DESC");
  ASSERT_FALSE(ultimo.IsEmpty());
  t->DefinePortaImpressora(pasta.File("identificacao.zpl"));
  AcessoTela::B_UltimaEtiquetaClick(*t);
  const std::string zpl = ReadAll(pasta.File("identificacao.zpl"));
  EXPECT_EQ(zpl.rfind("^XA^CI28^PW800^LH0,0\n", 0), 0u) << zpl;
  EXPECT_NE(zpl.find("^FDSEQ " + ultimo.FieldText(0) + "^FS\n"), std::string::npos) << zpl;
  EXPECT_NE(zpl.find("^FDBrinco: " + ultimo.FieldText(1) + "^FS\n"), std::string::npos) << zpl;
  EXPECT_EQ(zpl.substr(zpl.size() - 6), "^XZ\n\r\n");

  t.reset();
  t = Abre("1");
  t->DefinePortaImpressoraCouro(pasta.File("couro.zpl"));
  AcessoTela::RegistroAbate(*t).ImprimirEtiquetaCouro = 1;  // a lot printing hide labels on the screen
  // An animal of the day whose purchase order prints hide labels, and one whose does not.
  auto animal = [&](int imprime) {
    return library_.DBXConnection().Query(
        "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO FROM MORVA_PEC.REGISTRO_ABATE R "
        "  JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
        "  JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
        " WHERE R.CODIGO_EMPRESA = 1 AND R.DATA_ABATE = :d AND NVL(O.IMPRIMIR_ETIQUETA_COURO, 0) = :i "
        " ORDER BY R.SEQUENCIA_ABATE",
        {{"d", Value(kDia)}, {"i", Value(imprime)}});
  };
  std::vector<std::string> avisos;
  services_.onModal = [&avisos](forms::TForm& f) {
    if (f.name == "F_Aviso") avisos.push_back(static_cast<ui::TF_Aviso&>(f).lblAviso.caption);
  };
  auto segundaViaCouro = [&](const std::string& sequencia) {
    AcessoTela::segundaVia(*t) = true;
    AcessoTela::vReimprimirEtiquetaCouro(*t) = true;
    Componente<ui::TNumEdit>(*t, "edtSequenciaAbate").SetText(sequencia);
    AcessoTela::ImprimeEtiquetaCouro(*t);
  };
  // The day's first animal of company 1 gets an order that prints hide labels.
  library_.DBXConnection().Execute(
      "UPDATE MORVA_PEC.ORDEM_COMPRA_GADO SET IMPRIMIR_ETIQUETA_COURO = 1 WHERE ID_ORDEM_COMPRA_GADO = "
      "(SELECT L.ID_ORDEM_COMPRA_GADO FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.REGISTRO_ABATE R "
      "    ON R.ID_LOTE_ABATE = L.ID_LOTE_ABATE "
      "  WHERE R.CODIGO_EMPRESA = 1 AND R.DATA_ABATE = :d AND R.SEQUENCIA_ABATE = "
      "        (SELECT MIN(R2.SEQUENCIA_ABATE) FROM MORVA_PEC.REGISTRO_ABATE R2 "
      "          WHERE R2.CODIGO_EMPRESA = 1 AND R2.DATA_ABATE = :d))",
      {{"d", Value(kDia)}});
  const DataSet com = animal(1), sem = animal(0);
  ASSERT_FALSE(com.IsEmpty());
  segundaViaCouro(com.FieldText(0));
  const std::string couro = ReadAll(pasta.File("couro.zpl"));
  EXPECT_NE(couro.find(" - COURO^FS"), std::string::npos) << couro;
  EXPECT_NE(couro.find("^FDBrinco: " + com.FieldText(1) + "^FS\n"), std::string::npos) << couro;
  EXPECT_FALSE(Componente<forms::TPanel>(*t, "PanelSequenciaAbate").visible);
  EXPECT_TRUE(avisos.empty());
  if (!sem.IsEmpty()) {
    segundaViaCouro(sem.FieldText(0));
    EXPECT_EQ(avisos, std::vector<std::string>{"Atenção! Animal sequência " + sem.FieldText(0) +
                                               " não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!"});
  }
}

// Every station of the demo opens on the schedule's lot, whatever its readers (serial ports
// this machine may not have).
TEST_P(PlantaDemo, EveryDemoStationOpensOnTheSchedulesLot) {
  for (const char* estacao : {"LINHA-01", "LINHA-02", "LINHA-03"}) {
    SCOPED_TRACE(estacao);
    setenv("ClientName", estacao, 1);
    auto t = Abre("2");
    EXPECT_TRUE(t->Operacao().selecionouLoteAbate);
    EXPECT_EQ(Componente<forms::TLabel>(*t, "lblSeqLote").caption, "1");
    EXPECT_NE(Componente<forms::TLabel>(*t, "lblSequenciaAbate").caption, "?");
    EXPECT_EQ(t->LinhaMensagem().caption, "Está parametrizado para seguir a sequência da ESCALA DE ABATE.");
    t.reset();
    library_.Close();
  }
}

// Where the label folder is set (morva-host --demo sets it), the plant's printers are files
// there: a machine without any printer prints, at a station of the demo and at one it does not
// know.
TEST_P(PlantaDemo, WithTheLabelFolderEveryStationPrintsToFiles) {
  PrintFolder pasta;
  const std::string etiquetas = pasta.File("etiquetas");
  setenv("MORVA_ETIQUETAS_DIR", etiquetas.c_str(), 1);
  std::vector<std::string> avisos;
  services_.onModal = [&avisos](forms::TForm& f) {
    if (f.name == "F_Aviso") avisos.push_back(static_cast<ui::TF_Aviso&>(f).lblAviso.caption);
  };
  for (const char* estacao : {"LINHA-03", "MAQUINA-NOVA"}) {
    setenv("ClientName", estacao, 1);
    auto t = Abre("2");
    EXPECT_EQ(AcessoTela::ParametrosTela(*t).portaImpressora, "TSPRN");
    AcessoTela::B_UltimaEtiquetaClick(*t);
    t.reset();
    library_.Close();
  }
  unsetenv("MORVA_ETIQUETAS_DIR");
  EXPECT_TRUE(avisos.empty()) << avisos.front();
  std::vector<std::string> programas;
  for (const auto& e : std::filesystem::directory_iterator(etiquetas)) {
    EXPECT_EQ(e.path().extension(), ".zpl") << e.path();
    EXPECT_TRUE(e.path().stem().string().ends_with("-TSPRN")) << e.path();
    programas.push_back(ReadAll(e.path().string()));
  }
  ASSERT_EQ(programas.size(), 2u);
  for (const std::string& zpl : programas) EXPECT_EQ(zpl.rfind("^XA^CI28^PW800^LH0,0\n", 0), 0u) << zpl;
}

// The generated-sequences grid grows by the records confirmed since it was read, put at the
// top: after many confirmations, here and at another station, it holds exactly what the full
// query gives, row by row, and its cursor is on the newest.
TEST_P(PlantaDemo, TheSequencesGridGrowsToWhatTheFullQueryGives) {
  EtiquetasEmPasta etiquetas;
  std::vector<AnimalNovo> animais;
  {
    auto c = database_->OpenRaw();
    c->Execute("UPDATE MORVA_PEC.PARAMETROS SET EXIBIR_QUADRO_PONTO1 = 1 WHERE CODIGO_EMPRESA = 2");
    SemEcoTrace(*c);
    animais = AdicionaAnimais(*c, LoteDaEscala(*c, 2, kDia, 1), 25);  // the last at this station
  }
  auto t = Abre("2");
  ASSERT_TRUE(Componente<forms::TPanel>(*t, "pnlSequenciasGeradas").visible);
  TGlobal_Library outraSessao;
  outraSessao.Open(database_->params(), "2");
  TF_PontoControleRastreabilidade1 outra(outraSessao.DBXConnection());
  outra.relogioServidor = [](db::Connection&) { return kDia; };
  services_.Show(outra);
  const uint64_t versaoInicial = AcessoTela::SequenciasGeradas(*t).Version();
  const int linhasIniciais = AcessoTela::SequenciasGeradas(*t).RecordCount();
  for (size_t i = 0; i < animais.size(); ++i) {
    SCOPED_TRACE(animais[i].numero);
    TF_PontoControleRastreabilidade1& estacao = i % 3 == 2 ? outra : *t;
    estacao.LeitoresDaEstacao().ComDataPacket.OnPacket(animais[i].numero);
    estacao.LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
    ASSERT_EQ(estacao.LinhaMensagem().caption, "CONFIRMADO!") << estacao.LinhaMensagemTecnica().caption;
  }
  // One insertion per record since the grid was first read: never read again as a whole.
  const auto inseridas = AcessoTela::SequenciasGeradas(*t).InsertedSince(versaoInicial);
  ASSERT_TRUE(inseridas.has_value());
  EXPECT_EQ(inseridas->size(), animais.size());
  const DataSet completa = TConsultasAnimal(library_.DBXConnection()).Q_SequenciaGerada(2, kDia);
  const DataSet& grade = AcessoTela::SequenciasGeradas(*t);
  ASSERT_EQ(grade.RecordCount(), completa.RecordCount());
  EXPECT_EQ(grade.RecordCount(), linhasIniciais + static_cast<int>(animais.size()));
  ASSERT_EQ(grade.FieldCount(), completa.FieldCount());
  for (int r = 0; r < completa.RecordCount(); ++r)
    for (int f = 0; f < completa.FieldCount(); ++f)
      ASSERT_EQ(grade.TextAt(r, f), completa.TextAt(r, f)) << "linha " << r << " campo " << completa.Fields()[f].name;
  EXPECT_EQ(grade.RecNo(), 1);
  services_.Forget(outra);
}

// What a reading and a confirmation cost the database, in statements, pinned so that a look-up
// added or repeated shows here. The numbers are of this plant (company 2, its schedule's first
// lot, a day of three lots, labels to a file, no EcoTrace service or the "enviar depois" mode)
// and count every statement the session runs, including those the substitute database's
// routines run inside one on SQLite (a sequence's NEXTVAL, the layout's use date, the lot's
// downgraded destination once per lot of the day), which is why SQLite counts more, less the
// one statement of PostgreSQL's advisory lock (SQLite's BEGIN takes the writer's lock). The
// confirmation's count includes its checks, the transaction, the label and the next animal's
// lot, sequence and grid row.
TEST_P(PlantaDemo, AReadingAndAConfirmationRunAKnownNumberOfStatements) {
  EtiquetasEmPasta etiquetas;
  const bool sqlite = GetParam() == "sqlite";
  struct Caso {
    const char* nome;
    bool enviarDepois;
    uint64_t leitura, confirmacao;
  };
  // "enviar depois" adds: the setting read under the lock, the correlation's query (and on
  // SQLite its routine's own), the record's date and sequence, the outbox row's id and the row.
  // The second case takes the EcoTrace configuration away for good. The reading's and the
  // lock's reads of the document's lots and the pen's row go with the reads they do not
  // depend on (no round trip more).
  const Caso casos[] = {
      {"enviar depois", true, 14u, sqlite ? 36u : 30u},
      {"sem EcoTrace", false, 14u, sqlite ? 29u : 25u},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::vector<AnimalNovo> animais;
    {
      auto c = database_->OpenRaw();
      c->Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:1'");
      c->Execute("UPDATE MORVA_PEC.PARAMETROS SET ENVIAR_ECOTRACE_DEPOIS = :D WHERE CODIGO_EMPRESA = 2",
                 {{"D", Value(caso.enviarDepois ? 1 : 0)}});
      if (!caso.enviarDepois) SemEcoTrace(*c);
      animais = AdicionaAnimais(*c, LoteDaEscala(*c, 2, kDia, 1), 4);
    }
    auto t = Abre("2");
    db::Connection& c = library_.DBXConnection();
    for (const AnimalNovo& animal : animais) {
      SCOPED_TRACE(animal.numero);
      const uint64_t antes = c.StatementsRun();
      t->LeitoresDaEstacao().ComDataPacket.OnPacket(animal.numero);
      const uint64_t lidos = c.StatementsRun();
      t->LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
      ASSERT_EQ(t->LinhaMensagem().caption, "CONFIRMADO!") << t->LinhaMensagemTecnica().caption;
      EXPECT_EQ(lidos - antes, caso.leitura);
      EXPECT_EQ(c.StatementsRun() - lidos, caso.confirmacao);
    }
    services_.Forget(*t);
    t.reset();
    library_.Close();
  }
}

// The confirmation resolves again the age band its reading resolved and keeps the gender list
// the reading made (CLAUSULA_IN key 10); a session the server dropped in between has lost it,
// and it is made again on the new one.
TEST_P(PlantaDemo, TheConfirmationFindsTheGenderListOfItsBand) {
  EtiquetasEmPasta etiquetas;
  std::vector<AnimalNovo> animais;
  {
    auto c = database_->OpenRaw();
    SemEcoTrace(*c);
    animais = AdicionaAnimais(*c, LoteDaEscala(*c, 2, kDia, 1), 2);
  }
  auto t = Abre("2");
  db::Connection& c = library_.DBXConnection();
  auto lista = [&c] {
    std::string out;
    const DataSet ds = c.Query("SELECT NUMERO FROM MORVA.CLAUSULA_IN WHERE CHAVE = 10 ORDER BY NUMERO");
    for (int r = 0; r < ds.RecordCount(); ++r) out += ds.TextAt(r, 0) + ";";
    return out;
  };
  auto outra = database_->OpenRaw();
  for (const bool derruba : {false, true}) {
    if (derruba && GetParam() != "postgres") continue;
    SCOPED_TRACE(derruba ? "session dropped between reading and confirmation" : "same session");
    t->LeitoresDaEstacao().ComDataPacket.OnPacket(animais.at(derruba ? 1 : 0).numero);
    const std::string lida = lista();
    ASSERT_FALSE(lida.empty());
    if (derruba) {
      const int64_t pid = c.Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
      outra->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
    }
    t->LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
    ASSERT_EQ(t->LinhaMensagem().caption, "CONFIRMADO!") << t->LinhaMensagemTecnica().caption;
    EXPECT_EQ(lista(), lida);
  }
  services_.Forget(*t);
}

MORVA_INSTANTIATE_BACKENDS(PlantaDemo);

}  // namespace
}  // namespace morva::test
