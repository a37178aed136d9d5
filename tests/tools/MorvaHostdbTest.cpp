#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "tests/support/TestDatabase.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "tests/support/ChildProcess.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tests/tools/LinhaDeComando.h"
#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {
namespace {

TEST(MorvaHostdb, CommandLineOptionsStandAnywhere) {
  const CommandLine cl = Parse({"sql", "--json", "x.db", "select :a", "a=1", "--company", "2", "--user=u"});
  EXPECT_EQ(cl.command, "sql");
  EXPECT_EQ(cl.args, (std::vector<std::string>{"x.db", "select :a", "a=1"}));
  EXPECT_TRUE(cl.Has("json"));
  EXPECT_EQ(cl.Option("company"), "2");
  EXPECT_EQ(cl.Option("user"), "u");
  try {
    Parse({"sql", "--password", "segredo"});
    ADD_FAILURE();
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("--password-file ARQUIVO"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Parse({"sql", "--company"}), MorvaError);
}

TEST(MorvaHostdb, TableAndJsonOutput) {
  DataSet ds({{"SEQ", FieldKind::Decimal}, {"NOME", FieldKind::Text}, {"Data", FieldKind::DateTime},
              {"PESO", FieldKind::Float}});
  ds.AppendRow({Value(*Decimal::Parse("1")), Value("Boi ç"), Value(DateTime::FromDate(2026, 12, 15)), Value(1.5)});
  ds.AppendRow({Value(*Decimal::Parse("12")), Value::Null(), Value::Null(), Value::Null()});
  EXPECT_EQ(FormatTable(ds),
            "SEQ | NOME  | Data       | PESO\n"
            "----+-------+------------+-----\n"
            "1   | Boi ç | 15/12/2026 | 1.5\n"
            "12  |       |            |\n");
  EXPECT_EQ(FormatJson(ds),
            "[{\"SEQ\":1,\"NOME\":\"Boi ç\",\"Data\":\"2026-12-15 00:00:00\",\"PESO\":1.5},"
            "{\"SEQ\":12,\"NOME\":null,\"Data\":null,\"PESO\":null}]\n");
}

class MorvaHostdbDb : public test::BackendTest {};

TEST_P(MorvaHostdbDb, SqlRunsThroughTheModulesLayer) {
  const std::string server = database_->params().server;
  std::ostringstream out;
  RunSql(Parse({"sql", server, "SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL SEQUENCIAL FROM DUAL", "--json"}), out);
  RunSql(Parse({"sql", server, "SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL SEQUENCIAL FROM DUAL", "--json"}), out);
  EXPECT_EQ(out.str(), "[{\"SEQUENCIAL\":1}]\n[{\"SEQUENCIAL\":2}]\n");
  out.str("");
  RunSql(Parse({"sql", server, "INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, TIPO_SEQUENCIA_ABATE) VALUES (:id, :t)",
                "id=1", "t=E"}),
         out);
  EXPECT_EQ(out.str(), "1 linha afetada\n");
  out.str("");
  RunSql(Parse({"sql", server, "select MORVA.PKG_MORVA.Get_Empresa EMPRESA, TIPO_SEQUENCIA_ABATE from MORVA.CONFIG_MORVA",
                "--company", "4"}),
         out);
  EXPECT_EQ(out.str(), "EMPRESA | TIPO_SEQUENCIA_ABATE\n--------+---------------------\n4       | E\n");
  EXPECT_THROW(RunSql(Parse({"sql", server, "select 1 from dual", "semigual"}), out), MorvaError);
}

TEST_P(MorvaHostdbDb, InitRefusesADatabaseThatIsNotEmpty) {
  std::ostringstream out;
  EXPECT_THROW(RunInit(Parse({"init", database_->params().server}), out), MorvaError);
  EXPECT_EQ(RunInit(Parse({"init", database_->params().server, "--force"}), out), 0);
}

TEST_P(MorvaHostdbDb, SqlRefusesWhatItCannotRunAsOneStatement) {
  const std::string server = database_->params().server;
  std::ostringstream out;
  const std::vector<std::vector<std::string>> refused = {
      {"sql", server, ""},
      {"sql", server, "  -- só um comentário\n"},
      {"sql", server, "SELECT 1 A FROM DUAL; DELETE FROM MORVA.CONFIG_MORVA"},
      {"sql", server, "SELECT 1 A FROM DUAL", "--company", "abc"},
      {"sql", server, "SELECT 1 A FROM DUAL", "--company", "NaN"},
      {"sql", server, "SELECT 1 A FROM DUAL", "--company", "1e309"},
      {"sql", server, "CREATE SEQUENCE MORVA.SQ_TESTE START WITH abc"},
  };
  for (const auto& words : refused) EXPECT_THROW(RunSql(Parse(words), out), MorvaError) << words[2];
  EXPECT_EQ(out.str(), "");
  RunSql(Parse({"sql", server, "SELECT 1 A FROM DUAL ; -- fim"}), out);
  EXPECT_EQ(out.str(), "A\n-\n1\n");
  out.str("");
  RunSql(Parse({"sql", server, "BEGIN MORVA.PKG_MORVA.SET_EMPRESA(3); END;"}), out);
  RunSql(Parse({"sql", server, "BEGIN MORVA.PKG_MORVA.SET_EMPRESA(3); END;", "--json"}), out);
  EXPECT_EQ(out.str(), "Bloco executado\n{\"executado\":true}\n");
}

TEST_P(MorvaHostdbDb, EveryCommandReadsTheCompanyByOneRule) {
  const std::string server = database_->params().server;
  for (const char* bad : {"abc", "-1", "1.5", "NaN", "1e309", ""}) {
    std::ostringstream out;
    EXPECT_THROW(RunSql(Parse({"sql", server, "SELECT 1 A FROM DUAL", "--company", bad}), out), UsageError) << bad;
    EXPECT_THROW(RunEcotraceCheck(Parse({"ecotrace-check", server, "--company", bad}), out), UsageError) << bad;
  }
  // 0, no company, is a company code the session accepts for both.
  std::ostringstream out;
  EXPECT_NO_THROW(RunSql(Parse({"sql", server, "SELECT 1 A FROM DUAL", "--company", "0"}), out));
  EXPECT_EQ(RunEcotraceCheck(Parse({"ecotrace-check", server, "--company", "0"}), out), 1);
}

TEST_P(MorvaHostdbDb, APasswordFileMustBeARegularFileOfItsOwnerAlone) {
  const std::string server = database_->params().server;
  const std::string open = testing::TempDir() + "/senha-aberta", fifo = testing::TempDir() + "/senha-fifo";
  std::ofstream(open) << "segredo\n";
  chmod(open.c_str(), 0644);
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ostringstream out;
  for (const std::string& file : {open, fifo, std::string("/dev/zero")}) {
    try {
      RunSql(Parse({"sql", server, "SELECT 1 A FROM DUAL", "--password-file", file}), out);
      ADD_FAILURE() << file;
    } catch (const MorvaError& e) {
      EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
    }
  }
  std::remove(fifo.c_str());
}

TEST_P(MorvaHostdbDb, EcotraceCheckOnADatabaseWithoutEcoTraceSaysSo) {
  std::ostringstream out;
  EXPECT_EQ(RunEcotraceCheck(Parse({"ecotrace-check", database_->params().server, "--company", "1"}), out), 1);
  EXPECT_NE(out.str().find("EcoTrace não configurado neste banco para a empresa 1"), std::string::npos) << out.str();
}

TEST_P(MorvaHostdbDb, EcotraceCheckShowsTheServicesAnswerBoundedAndEscaped) {
  sim::EcoTraceSim service;
  sim::Answer refused;
  refused.status = 401;
  refused.body = "\x1B[2J\x1B]0;x\x07" + std::string(5000, 'x');
  service.SetAnswer("/Ecotrace/Autenticacao", refused);
  const int port = service.Start();
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  library.DBXConnection().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) "
                                  "VALUES (1, 'ECOTRACE', 'u', 's', :u)",
                                  {{"u", Value("http://127.0.0.1:" + std::to_string(port))}});
  std::ostringstream out;
  EXPECT_EQ(RunEcotraceCheck(Parse({"ecotrace-check", database_->params().server, "--company", "1"}), out), 1);
  const std::string text = out.str();
  ASSERT_NE(text.find("Falhou: "), std::string::npos) << text;
  std::string failed = text.substr(text.find("Falhou: "));
  failed = failed.substr(0, failed.find('\n'));  // the day's refusals follow on lines of their own
  EXPECT_EQ(failed.find('\x1B'), std::string::npos);
  EXPECT_NE(failed.find("\\x1B[2J\\x1B]0;x\\x07xxx"), std::string::npos) << failed;
  EXPECT_LT(failed.size(), 400u);
}

// The queue as the office reads it: a row out with a sender shows who has it and until when.
TEST_P(MorvaHostdbDb, EcotraceFilaShowsARowOutWithItsSenderAndLease) {
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  const char* insere =
      "INSERT INTO MORVA_MAT.ECOTRACE_SAIDA (ID_ECOTRACE_SAIDA, DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, "
      "ID_REGISTRO_ABATE, IDENTIFICADOR, MENSAGEM, SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA, "
      "ENVIANDO_POR, ENVIANDO_ATE) VALUES (:ID, :D, 1, :S, :ID, :I, '{}', :SIT, 1, :D, :D, :POR, :ATE)";
  const DateTime dia = DateTime::FromParts({2026, 12, 18, 7, 0, 0, 0});
  struct Linha {
    int id;
    const char* situacao;
    Value por, ate;
  };
  const Linha linhas[] = {
      {1, "enviando", Value("linha-3:4242:1"), Value(DateTime::FromParts({2026, 12, 18, 7, 3, 0, 0}))},
      {2, "pendente", Value::Null(), Value::Null()},
      {3, "enviada", Value::Null(), Value::Null()},
  };
  for (const Linha& l : linhas)
    library.DBXConnection().Execute(insere, {{"ID", Value(l.id)},
                                             {"D", Value(dia)},
                                             {"S", Value(l.id)},
                                             {"I", Value("Lote 1-1 - Sequêncial " + std::to_string(l.id))},
                                             {"SIT", Value(l.situacao)},
                                             {"POR", l.por},
                                             {"ATE", l.ate}});
  std::ostringstream out;
  EXPECT_EQ(RunEcotraceFila(Parse({"ecotrace-fila", database_->params().server}), out), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("PRAZO"), std::string::npos) << text;
  std::istringstream linhasTexto(text);
  std::string enviando, pendente;
  for (std::string l; std::getline(linhasTexto, l);) {
    if (l.find("Sequêncial 1") != std::string::npos) enviando = l;
    if (l.find("Sequêncial 2") != std::string::npos) pendente = l;
  }
  EXPECT_NE(enviando.find("enviando"), std::string::npos) << text;
  EXPECT_NE(enviando.find("linha-3:4242:1"), std::string::npos) << text;
  EXPECT_NE(enviando.find("18/12/2026 07:03:00"), std::string::npos) << text;
  EXPECT_NE(pendente.find("pendente"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sequêncial 3"), std::string::npos) << text;  // sent: not in the queue
}

// The demo plant reported as the control point reports it: every lot's report carries its
// animal (date, lot, sequence, producer's CPF/CNPJ and registration, invoices); then the day's
// refused report and the report of a removed record are what ecotrace-check lists.
TEST_P(MorvaHostdbDb, TheDemoReportsEveryAnimalAndEcotraceCheckListsTheRefusals) {
  sim::EcoTraceSim service;
  const std::string url = "http://127.0.0.1:" + std::to_string(service.Start());
  TFMXEcoTrace::EsqueceTokens();
  hostdb::DemoOptions o;
  o.days = 2;
  o.animalsPerDay = 40;
  o.station = "ESTACAO-DEMO";
  o.ecotraceUrl = url;
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  db::Connection& c = library.DBXConnection();
  DataSet lotes = c.Query("SELECT r.CODIGO_EMPRESA, r.ID_LOTE_ABATE, MIN(r.ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE r "
                          "GROUP BY r.CODIGO_EMPRESA, r.ID_LOTE_ABATE ORDER BY 2");
  ASSERT_GT(lotes.RecordCount(), 3);
  for (lotes.First(); !lotes.Eof(); lotes.Next()) {
    SCOPED_TRACE("lote " + lotes.FieldText(1));
    service.ClearRequests();
    const TCorrelacionamento r = EnviaCorrelacionamentoEcoTrace(c, lotes.FieldValue(0).ToDouble(), lotes.FieldValue(1),
                                                                lotes.FieldValue(2));
    EXPECT_TRUE(r.enviado);
    const auto sent = service.Requests();
    ASSERT_FALSE(sent.empty());
    const nlohmann::json& last = sent.back();
    ASSERT_EQ(last["path"], "/api/v1/abate/correlacionamento");
    const auto body = nlohmann::json::parse(last["body"].get<std::string>());
    EXPECT_TRUE(body["v_dt_abate"].is_string()) << body;
    for (const char* m : {"v_forn_cpf_cnpj", "v_forn_ie", "v_forn_nfes", "v_nr_lote_abate"})
      EXPECT_FALSE(body[m].get<std::string>().empty()) << m << " " << body;
    for (const char* m : {"v_nr_sequencial", "v_nr_sequencial_final", "v_nr_escala_abate"})
      EXPECT_GT(body[m].get<int64_t>(), 0) << m << " " << body;
  }

  // The demo day's records of company 1: one accepted, one refused, one removed after its report.
  DataSet hoje = c.Query("SELECT r.ID_REGISTRO_ABATE, r.ID_LOTE_ABATE FROM MORVA_PEC.REGISTRO_ABATE r "
                         "WHERE r.CODIGO_EMPRESA = 1 AND r.DATA_ABATE = :d ORDER BY r.SEQUENCIA_ABATE",
                         {{"d", Value(o.date)}});
  ASSERT_GE(hoje.RecordCount(), 3);
  std::vector<TCorrelacionamento> enviados;
  const char* respostas[] = {R"({"success":true,"msg":"Recebido"})", R"({"success":false,"msg":"rejeitado"})",
                             R"({"success":true,"msg":"Recebido"})"};
  for (const char* resposta : respostas) {
    service.SetAnswer("/api/v1/abate/correlacionamento", sim::Answer::FromJson({{"body", resposta}}));
    enviados.push_back(EnviaCorrelacionamentoEcoTrace(c, 1, hoje.FieldValue(1), hoje.FieldValue(0)));
    if (enviados.size() == 3) {
      c.Execute("DELETE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :i", {{"i", hoje.FieldValue(0)}});
      RegistraRemocaoCorrelacionada(c, 1, enviados.back());
    }
    hoje.Next();
  }
  EXPECT_EQ(enviados[1].recusa, "EcoTrace recusou o correlacionamento: rejeitado");
  std::ostringstream out;
  EXPECT_EQ(RunEcotraceCheck(Parse({"ecotrace-check", database_->params().server, "--company", "1", "--date",
                                    o.date.Format("yyyy-mm-dd")}),
                             out),
            0);
  const std::string text = out.str();
  EXPECT_NE(text.find("Correlacionamentos recusados em " + o.date.Format("dd/mm/yyyy") +
                      " (animal registrado, relato não aceito): 1\n  " + enviados[1].identificador),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("): rejeitado\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(enviados[0].identificador + " ("), std::string::npos) << text;
  EXPECT_NE(text.find("(cancelar no EcoTrace): 1\n  " + enviados[2].identificador), std::string::npos) << text;
}

TEST_P(MorvaHostdbDb, LabelSaysWhenNoLabelCameOutAndSendsNothing) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 10;
  o.station = "ESTACAO-DEMO";
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  const std::string server = database_->params().server;
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  const std::string record = library.DBXConnection()
                                 .Query("SELECT MIN(ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE WHERE "
                                        "CODIGO_EMPRESA = 1")
                                 .FieldText(0);
  ASSERT_FALSE(record.empty());
  struct Case {
    std::string layout, record;
    int code;
    const char* said;
  };
  const Case cases[] = {
      {"3", record, 0, "Etiqueta texto do layout 3 enviada para "},
      {"3", "99999999", 1, "Layout 3: nenhuma etiqueta gerada"},
      {"1", "99999999", 1, "Layout 1: nenhuma etiqueta gerada"},
  };
  for (const Case& c : cases) {
    const std::string port =
        testing::TempDir() + "/etiqueta-" + GetParam() + "-" + c.layout + "-" + c.record + ".txt";
    std::remove(port.c_str());
    std::ostringstream out;
    std::vector<std::string> words = {"label", server, c.layout, port, "ID_REGISTRO_ABATE=" + c.record, "EMPRESA=1"};
    if (c.layout == "1") words.insert(words.end(), {"DATA_ABATE=2026-12-15", "CRACHA=1"});
    EXPECT_EQ(RunLabel(Parse(words), out), c.code) << out.str();
    EXPECT_NE(out.str().find(c.said), std::string::npos) << out.str();
    // A label that came out is in the file; none, and the file was never created.
    EXPECT_EQ(std::filesystem::exists(port), c.code == 0) << port;
    if (c.code == 0) {
      EXPECT_GT(std::filesystem::file_size(port), 0u);
    }
  }
}

TEST_P(MorvaHostdbDb, GrantGivesASecondLoginTheModulesSession) {
  const std::string server = database_->params().server;
  std::ostringstream out;
  if (GetParam() == "sqlite") {
    EXPECT_THROW(RunGrant(Parse({"grant", server, "leitor"}), out), MorvaError);
    return;
  }
  const std::string login = "estacao_" + std::to_string(getpid()) + "_" + std::to_string(std::rand() % 100000);
  database_->OpenRaw()->Execute("CREATE ROLE " + login + " LOGIN");
  db::ConnectionParams second = database_->params();
  second.user = login;
  auto session = [&] {
    TGlobal_Library library;
    library.Open(second, "2");
    db::Connection& c = library.DBXConnection();
    c.Query("SELECT COUNT(*) FROM MORVA_PEC.LOTE_ABATE");
    c.Execute("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, TIPO_SEQUENCIA_ABATE) VALUES (7, 'E')");
    return c.Query("SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL S, MORVA.PKG_MORVA.Get_Empresa E FROM DUAL");
  };
  EXPECT_THROW(session(), MorvaError);  // before the grant: no access
  for (const char* refused : {"x; DROP TABLE morva.config_morva", "\"x\"", "9a", ""})
    EXPECT_THROW(RunGrant(Parse({"grant", server, refused}), out), MorvaError) << refused;
  EXPECT_EQ(RunGrant(Parse({"grant", server, login}), out), 0);
  const DataSet row = session();
  EXPECT_EQ(row.FieldValue("S").ToInt64(), 1);
  EXPECT_EQ(row.FieldValue("E").ToInt64(), 2);
}

MORVA_INSTANTIATE_BACKENDS(MorvaHostdbDb);

TEST(MorvaHostdbProcess, UsageErrorsExitWith2AndFailuresWith1) {
  const std::string missing = testing::TempDir() + "/nao-existe/host.db";
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"frobnicate"}, 2},
      {{"sql", "x.db"}, 2},
      {{"sql", "x.db", "SELECT 1 FROM DUAL", "--nada"}, 2},
      {{"sql", "x.db", "SELECT 1 FROM DUAL", "--company", "abc"}, 2},
      {{"init"}, 2},
      {{"sql", "sqlite:" + missing, "SELECT 1 FROM DUAL"}, 1},
      {{"ecotrace-check", "sqlite:" + missing}, 1},
      {{"--help"}, 0},
  };
  for (auto [words, code] : cases) {
    words.insert(words.begin(), MORVA_HOSTDB_BIN);
    const auto [got, output] = test::RunProgram(words);
    EXPECT_EQ(got, code) << words[1] << ": " << output;
    // A database file that is not there says what makes one.
    if (words.size() > 2 && words[2] == "sqlite:" + missing) {
      EXPECT_NE(output.find("não existe: crie-o com morva-hostdb init"), std::string::npos) << output;
    }
  }
}

TEST(MorvaHostdbProcess, ADatabaseRefusalSaysWhatWasBeingDoneThenTheDatabasesText) {
  const std::string folder = testing::TempDir() + "/recusa-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string server = "sqlite:" + folder + "/h.db";
  ASSERT_EQ(test::RunProgram({MORVA_HOSTDB_BIN, "init", server}).first, 0);
  const auto [code, output] = test::RunProgram({MORVA_HOSTDB_BIN, "sql", server, "SELECT NAO_EXISTE FROM DUAL"});
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("morva-hostdb: O banco de dados (SQLite) recusou o comando: no such column: NAO_EXISTE"),
            std::string::npos)
      << output;
  std::filesystem::remove_all(folder);
}

// Whatever the command, a password written in the server address is refused before anything
// is opened, saying where passwords go, and is never printed.
TEST(MorvaHostdbProcess, APasswordInTheServerAddressIsRefusedAndNeverPrinted) {
  const std::string folder = testing::TempDir() + "/sem-senha";
  std::filesystem::create_directories(folder);
  for (const char* server : {"postgresql://morva:s3cr3t@127.0.0.1:1/host",
                             "postgresql://127.0.0.1:1/host?user=morva&password=s3cr3t"}) {
    const std::vector<std::vector<std::string>> commands = {
        {"init", server},
        {"demo", server},
        {"sql", server, "SELECT 1 FROM DUAL"},
        {"label", server, "1", folder + "/e.zpl"},
        {"ecotrace-check", server},
    };
    for (std::vector<std::string> words : commands) {
      words.insert(words.begin(), MORVA_HOSTDB_BIN);
      const auto [code, output] =
          test::RunProgram(words, {"MORVA_ROLE_PASSWORD_FILE=" + folder + "/role-password"});
      EXPECT_EQ(code, 1) << words[1] << ": " << output;
      EXPECT_EQ(output.find("s3cr3t"), std::string::npos) << words[1] << ": " << output;
      EXPECT_NE(output.find("não leva senha"), std::string::npos) << words[1] << ": " << output;
      EXPECT_NE(output.find("--password-file"), std::string::npos) << words[1] << ": " << output;
    }
  }
  // Nothing was created on the way: no role password setting, no label file.
  EXPECT_FALSE(std::filesystem::exists(folder + "/role-password"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/e.zpl"));
}

// The demo keeps its role password beside its database (morva-host --demo, scripts/run): the
// tools find it there without being told, whatever the installation's setting holds.
TEST(MorvaHostdbProcess, ASQLiteDatabaseUsesTheRolePasswordBesideIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testing::TempDir()) / ("senha-ao-lado-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "dados");
  const std::string server = "sqlite:" + (folder / "demo.db").string();
  // Made as the demo makes it: its own password, in a file beside the database.
  auto [made, madeOutput] = test::RunProgram(
      {MORVA_HOSTDB_BIN, "demo", server, "--days", "1", "--animals-per-day", "10"},
      {"MORVA_ROLE_PASSWORD_FILE=" + (folder / "role-password").string()});
  ASSERT_EQ(made, 0) << madeOutput;
  ASSERT_TRUE(fs::exists(folder / "role-password"));
  // Then used with no setting named (and another user's data folder, so no fallback helps).
  const std::vector<std::string> untold = {"MORVA_ROLE_PASSWORD_FILE=", "XDG_DATA_HOME=" + (folder / "dados").string()};
  for (const std::string& named : {server, (folder / "demo.db").string()}) {
    const auto [code, output] =
        test::RunProgram({MORVA_HOSTDB_BIN, "sql", named, "SELECT COUNT(*) N FROM MORVA_FIS.EMPRESA", "--json"}, untold);
    EXPECT_EQ(code, 0) << named << ": " << output;
    EXPECT_NE(output.find("\"N\":2"), std::string::npos) << named << ": " << output;
  }
  // A wrong file beside it is named in the refusal.
  {
    std::ofstream(folder / "role-password") << "outra-senha\n";
  }
  const auto [code, output] = test::RunProgram({MORVA_HOSTDB_BIN, "sql", server, "SELECT 1 FROM DUAL"}, untold);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find((folder / "role-password").string()), std::string::npos) << output;
  fs::remove_all(folder);
}

TEST(MorvaHostdb, InitThroughADanglingLinkIsRefusedAndCreatesNothing) {
  namespace fs = std::filesystem;
  test::UseTestRolePassword();
  const fs::path folder = fs::path(testing::TempDir()) / "init-link";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::create_symlink(folder / "em-outro-lugar.db", folder / "host.db");
  fs::create_symlink(folder / "senha-em-outro-lugar", folder / "role-password");
  const std::string saved = std::getenv("MORVA_ROLE_PASSWORD_FILE") ? std::getenv("MORVA_ROLE_PASSWORD_FILE") : "";
  std::ostringstream out;
  // the database's path
  EXPECT_THROW(RunInit(Parse({"init", "sqlite:" + (folder / "host.db").string()}), out), MorvaError);
  EXPECT_FALSE(fs::exists(folder / "em-outro-lugar.db"));
  // the role password setting's path
  setenv("MORVA_ROLE_PASSWORD_FILE", (folder / "role-password").c_str(), 1);
  EXPECT_THROW(RunInit(Parse({"init", "sqlite:" + (folder / "novo.db").string()}), out), MorvaError);
  EXPECT_TRUE(fs::is_symlink(folder / "role-password"));
  EXPECT_FALSE(fs::exists(folder / "senha-em-outro-lugar"));
  setenv("MORVA_ROLE_PASSWORD_FILE", saved.c_str(), 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace morva::tool
