// The supervisor's panel as its users meet it: the program started and stopped as a service
// is, and the page in a real browser (Debian's chromium, headless) showing the database's day
// and following a confirmation made after it was opened.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "hostdb/DemoPlant.h"
#include "platform/core/DataSet.h"
#include "platform/db/Connection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-painel/ServidorPainel.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// The day the demo data is loaded for. The first two tests also set the panel's clock to it, so
// the result does not depend on the date of the run.
const DateTime kDia = DateTime::FromDate(2026, 3, 10);

// Runs each TEST_P against a database loaded with one demo day. c_ is the test's own connection,
// for reading what the page should show; the panel gets only the connection parameters.
class PainelNavegador : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp() returns from that function alone, so it has to be asked for here
    // before database_ is used.
    if (IsSkipped()) return;
    c_ = database_->OpenRaw();
    hostdb::DemoOptions o;
    o.date = kDia;
    o.days = 1;
    o.animalsPerDay = 120;
    hostdb::LoadDemoPlant(*c_, o);
  }
  // The page as the browser has it after running its scripts for `segundos` of its own time.
  std::string Dom(const std::string& url, int segundos) {
    // The profile's name carries the backend, so that runs for different backends do not share
    // one. It is removed before the run as well as after, because an interrupted run may have left
    // its cache behind.
    const fs::path perfil = fs::path(testing::TempDir()) / ("chromium-painel-" + GetParam());
    fs::remove_all(perfil);
    // The time budget is in milliseconds of the browser's virtual clock: 3 seconds become 3000.
    // The shell is there for the redirection, which keeps chromium's own messages out of the DOM
    // text. The URL is quoted against the shell, so neither it nor the profile path may contain a
    // single quote.
    const std::string cmd = std::string(MORVA_CHROMIUM) +
                            " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                            " --disable-background-networking --disable-component-update --disable-sync"
                            " --user-data-dir='" + perfil.string() + "' --virtual-time-budget=" +
                            std::to_string(segundos * 1000) + " --dump-dom '" + url + "' 2>/dev/null";
    const auto [rc, dom] = test::RunProgram({"/bin/sh", "-c", cmd});
    fs::remove_all(perfil);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(rc, 0) << dom;
    return dom;
  }
  std::unique_ptr<db::Connection> c_;
};

TEST_P(PainelNavegador, ThePageShowsTheDaysCountsAndFollowsAConfirmation) {
  ASSERT_TRUE(std::string(MORVA_CHROMIUM).size() > 0) << "chromium is missing: scripts/setup installs it";
  // The new record refers to its lot by key, which is looked up from the lot's number; the page
  // shows the number, 201.
  const Value lote = c_->Query("SELECT ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE WHERE NUMERO_LOTE = 201").FieldValue(0);
  // Right after the browser has the page, a station confirms an animal: only the live update
  // can bring it to the page.
  std::atomic<bool> confirmou{false};
  painel::OpcoesPainel o;
  o.banco = database_->params();
  // Port 0 leaves the choice of a free port to the system; the real one comes back from Inicia().
  o.porta = 0;
  o.empresa = 2;
  // The clock stands at 08:00 of kDia. The record below is stamped 7.95 hours into the day, and
  // 0.95 of an hour is 57 minutes, so 07:57:00, just before the panel's present.
  o.relogio = [] { return DateTime(kDia.Days() + 8.0 / 24); };
  // A connection of its own for the callback, which leaves c_ to the test. Like the flag and the
  // lot, it is declared before the server, so it outlives the server that calls back into it.
  auto outra = database_->OpenRaw();
  o.aoResponder = [&](const std::string& caminho, int) {
    // The order matters: requests for other paths leave before touching the flag. exchange() lets
    // only the first answer to "/" insert, so a reload cannot try the same keys twice.
    if (caminho != "/" || confirmou.exchange(true)) return;
    outra->Execute("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, NUMERO_BRINCO, "
                   "ID_LOTE_ABATE, SEQUENCIA_ABATE, RESULTADO_CLASSIFICACAO, DATA_HORA_REGISTRO, ESTACAO) "
                   "VALUES (99001, :D, 2, '0105519999999999', :L, 4, 'NE', :H, 'LINHA-09')",
                   {{"D", Value(kDia)}, {"L", lote}, {"H", Value(DateTime(kDia.Days() + 7.95 / 24))}});
    // The reason hangs on record 99001 and is what the last cell of the newest row must show,
    // CONTUSAO.
    outra->Execute("INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, "
                   "MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE, RESULTADO_CLASSIFICACAO) VALUES (99101, 99001, 'CONTUSAO', "
                   "'CAL', 'NE')");
  };
  painel::ServidorPainel servidor(o);
  const int porta = servidor.Inicia();
  const std::string dom = Dom("http://127.0.0.1:" + std::to_string(porta) + "/", 3);
  servidor.Para();
  // Had the page never been answered, nothing would have been inserted and the comparisons below
  // would fail for a misleading reason.
  ASSERT_TRUE(confirmou);

  // What the database holds now ...
  const int64_t abatidos =
      c_->Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2",
                {{"D", Value(kDia)}})
          .FieldValue(0)
          .ToInt64();
  // Three records of company 2 from the demo day and the one inserted above. A fixed number here
  // keeps the page from being compared with a database that did not get the confirmation.
  ASSERT_EQ(abatidos, 4);
  DataSet lotes = c_->Query(
      "SELECT L.NUMERO_LOTE, (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.ID_LOTE_ABATE = L.ID_LOTE_ABATE), "
      "(SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) "
      "FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "WHERE L.DATA = :D AND O.CODIGO_EMPRESA = 2",
      {{"D", Value(kDia)}});
  // ... is what the page shows after its live update: the day's total, each lot's count, the
  // newest record first with its station, time and anomaly.
  EXPECT_NE(dom.find("<span class=\"grande\" id=\"total-abatidos\">4</span>"), std::string::npos) << dom;
  for (lotes.First(); !lotes.Eof(); lotes.Next()) {
    // The cell reads as records made, a slash, and the head count summed over the lot's pens. In
    // this regex syntax "." does not match a line break, so the row must stay on one line up to
    // that cell.
    const std::regex linha("<tr[^>]*data-lote=\"" + lotes.FieldText(0) + "\">.*?<td class=\"grande contagem\">" +
                           lotes.FieldText(1) + " / " + lotes.FieldText(2) + "</td>");
    EXPECT_TRUE(std::regex_search(dom, linha)) << "lote " << lotes.FieldText(0) << "\n" << dom;
  }
  // The row with sequence 4 must follow directly after <tbody>, which is what proves that the
  // newest comes first. Its cells repeat the inserted values, with the time as 07:57:00.
  const std::regex ultimo(
      "<h2>Últimos registros</h2><table><thead>.*?</thead><tbody><tr data-sequencia=\"4\"><td class=\"grande\">"
      "<a href=\"animal\\?registro=99001\">4</a></td><td class=\"brinco\"><a href=\"animal\\?registro=99001\">"
      "0105519999999999</a></td><td>201</td><td>NE</td><td>LINHA-09</td><td>07:57:00</td>"
      "<td class=\"alerta\">CONTUSAO</td></tr>");
  EXPECT_TRUE(std::regex_search(dom, ultimo)) << dom;
  // The text stops before the time of the update, which varies.
  EXPECT_NE(dom.find("id=\"estado\" role=\"status\" data-consulta=\"empresa=2\" class=\"\">Atualizado às"),
            std::string::npos)
      << dom;
}

// On a live day, at the widths of the plant's screens, no card runs under another and none
// hides a column behind a scroll bar: measured by the browser's own layout of the page, in a
// frame of that width served from the same site (a small proxy) so that a script may read it.
TEST_P(PainelNavegador, TheCardsNeverOverlapAt1366And1920Wide) {
  ASSERT_TRUE(std::string(MORVA_CHROMIUM).size() > 0) << "chromium is missing: scripts/setup installs it";
  painel::OpcoesPainel o;
  o.banco = database_->params();
  o.porta = 0;
  o.empresa = 1;
  o.relogio = [] { return DateTime(kDia.Days() + 11.0 / 24); };
  painel::ServidorPainel servidor(o);
  const int porta = servidor.Inicia();
  // The proxy's handler reads this when the browser asks for the page, so it is changed only
  // between browser runs.
  int largura = 0;
  httplib::Server proxy;
  // Builds the measuring page. The frame's address is relative, so it resolves to the proxy's own
  // /painel/ and the script may read its document.
  proxy.Get("/medida.html", [&](const httplib::Request&, httplib::Response& res) {
    // The script waits 500 ms after the frame loads, then reports "rolagem" for a card wider
    // inside than its visible width, "sobre" for two cards that intersect and "fora" for content
    // past a card's sides. One pixel of slack absorbs rounding: cards spanning 0 to 680 and 680 to
    // 1366 only touch, since 680 < 679 is false. slice(i + 1) compares each pair once. If the
    // script never gets to run, "sem medida" stays and the test fails.
    res.set_content(R"(<!doctype html><html><body style="margin:0">
<iframe id="f" src="painel/?empresa=1" style="border:0;width:)" + std::to_string(largura) +
                        R"(px;height:3000px"></iframe><pre id="medida">sem medida</pre><script>
document.getElementById('f').onload = function () { setTimeout(function () {
  var d = document.getElementById('f').contentDocument, out = [];
  var b = Array.prototype.slice.call(d.querySelectorAll('.bloco'));
  function caixa(e) { var r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }
  b.forEach(function (x, i) {
    var a = caixa(x);
    if (x.scrollWidth > x.clientWidth + 1) out.push('rolagem ' + x.id + ' ' + x.scrollWidth + '>' + x.clientWidth);
    b.slice(i + 1).forEach(function (y) {
      var c = caixa(y);
      if (a[0] < c[2] - 1 && c[0] < a[2] - 1 && a[1] < c[3] - 1 && c[1] < a[3] - 1) out.push('sobre ' + x.id + ' ' + y.id);
    });
    Array.prototype.forEach.call(x.querySelectorAll('th, td, progress, p, h2, li'), function (e) {
      var c = caixa(e);
      if (c[2] > a[2] + 1 || c[0] < a[0] - 1) out.push('fora ' + x.id + ' ' + (e.textContent || e.tagName).slice(0, 30));
    });
  });
  document.getElementById('medida').textContent = 'blocos ' + b.length + ' largura ' + d.documentElement.clientWidth +
      (out.length ? ' | ' + out.join(' | ') : ' ok');
}, 500); };
</script></body></html>)", "text/html; charset=utf-8");
  });
  httplib::Client painel("127.0.0.1", porta);
  proxy.Get(R"(/painel/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    // Uses the target and not the path, to keep the query: "/painel/?empresa=1" goes on as
    // "/?empresa=1".
    const auto r = painel.Get(req.target.substr(std::string("/painel").size()));
    // Without an answer there is no response to read, so the browser gets a 502.
    if (!r) {
      res.status = 502;
      return;
    }
    res.status = r->status;
    // Of the headers only the content type is passed on; the browser needs it to treat the page,
    // its styles and its scripts as such.
    res.set_content(r->body, r->get_header_value("Content-Type"));
  });
  // Binding comes first so that the port is known here; listen_after_bind() then blocks until
  // stop(), hence the thread.
  const int portaProxy = proxy.bind_to_any_port("127.0.0.1");
  std::thread escuta([&] { proxy.listen_after_bind(); });
  for (const int l : {1366, 1920}) {
    SCOPED_TRACE(l);
    largura = l;
    const fs::path perfil = fs::path(testing::TempDir()) / ("chromium-cartoes-" + GetParam());
    fs::remove_all(perfil);
    // The window is 20 pixels wider than the frame and, at 3100, taller than its 3000, so the
    // frame fits whole. The 4000 ms budget has to cover the loading and the script's 500 ms wait.
    const std::string cmd = std::string(MORVA_CHROMIUM) +
                            " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                            " --disable-sync --user-data-dir='" + perfil.string() + "' --window-size=" +
                            std::to_string(l + 20) + ",3100 --virtual-time-budget=4000 --dump-dom "
                            "'http://127.0.0.1:" + std::to_string(portaProxy) + "/medida.html' 2>/dev/null";
    const auto [rc, dom] = test::RunProgram({"/bin/sh", "-c", cmd});
    fs::remove_all(perfil);
    EXPECT_EQ(rc, 0) << dom;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("<pre id=\"medida\">([^<]*)</pre>"))) << dom;
    // The whole text must match, for example "blocos 5 largura 1366 ok"; a single finding replaces
    // " ok" with its description. The count guards against a page without cards, which would have
    // nothing to overlap. The width is the one the page itself sees, without any vertical scroll
    // bar.
    EXPECT_EQ(m[1].str(), "blocos 5 largura " + std::to_string(l) + " ok");
  }
  // stop() must precede join(), or the listening thread would never return. The panel goes last
  // because the proxy forwards to it.
  proxy.stop();
  escuta.join();
  servidor.Para();
}

// An inspector with an ear tag: the search the page's box sends opens the animal's page, and
// the browser shows what the database holds of it.
TEST_P(PainelNavegador, SearchingAnEarTagShowsTheAnimalsStoryFromTheDatabase) {
  ASSERT_TRUE(std::string(MORVA_CHROMIUM).size() > 0) << "chromium is missing: scripts/setup installs it";
  // The columns are read by position further down, so a change in their order must be followed
  // there. The owner set on the lot comes before the one on the purchase order. The inner joins
  // leave out animals without a lot, an order, an owner or a day.
  const DataSet r = c_->Query(
      "SELECT R.ID_REGISTRO_ABATE, R.NUMERO_BRINCO, R.SEQUENCIA_ABATE, R.ESTACAO, L.NUMERO_LOTE, D.NUMERO_DIA, "
      "R.RESULTADO_CLASSIFICACAO, E.NOME, (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE X WHERE "
      "X.ID_LOTE_ABATE = L.ID_LOTE_ABATE), (SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C WHERE "
      "C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) FROM MORVA_PEC.REGISTRO_ABATE R "
      "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
      "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "JOIN MORVA_VEN.ENTIDADE E ON E.ID_ENTIDADE = COALESCE(L.ID_ENTIDADE_PROPRIETARIO, O.ID_ENTIDADE_PROPRIETARIO) "
      "JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA WHERE R.CODIGO_EMPRESA = 2 ORDER BY R.SEQUENCIA_ABATE");
  // Without an animal there would be no tag to search for and the checks below would mean nothing.
  ASSERT_FALSE(r.IsEmpty());
  painel::OpcoesPainel o;
  o.banco = database_->params();
  o.porta = 0;
  o.empresa = 2;
  painel::ServidorPainel servidor(o);
  const int porta = servidor.Inicia();
  const std::string dom = Dom("http://127.0.0.1:" + std::to_string(porta) + "/animal?busca=" + r.FieldText(1), 2);
  servidor.Para();
  // Each pair is the id of an element on the page and the exact text it must hold.
  for (const auto& [id, valor] : std::vector<std::pair<std::string, std::string>>{
           {"animal-brinco", r.FieldText(1)},
           {"animal-sequencia", r.FieldText(2)},
           {"animal-estacao", r.FieldText(3)},
           {"animal-resultado", r.FieldText(6)},
           {"animal-data", kDia.ToDateText()},
           {"animal-lote-contagem", r.FieldText(9) + " / " + r.FieldText(8)}}) {
    EXPECT_NE(dom.find("<dd id=\"" + id + "\">" + valor + "</dd>"), std::string::npos) << id << "\n" << dom;
  }
  // The lot's number is inside a link whose key is not compared; the next check looks for the
  // number as the link's text.
  EXPECT_NE(dom.find("<dd id=\"animal-lote\"><a href=\"lote?id="), std::string::npos) << dom;
  EXPECT_NE(dom.find(">" + r.FieldText(4) + "</a></dd>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<strong id=\"animal-documento\">" + r.FieldText(5) + "</strong>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<dd id=\"animal-fornecedor\">" + r.FieldText(7) + "<br>"), std::string::npos) << dom;
  // The search box stays on the page, with what was searched.
  EXPECT_NE(dom.find("name=\"busca\" maxlength=\"100\" value=\"" + r.FieldText(1) + "\""), std::string::npos) << dom;
}

// The TEST_P bodies above run only through this, once for each backend.
MORVA_INSTANTIATE_BACKENDS(PainelNavegador);

// The program: --help and --version, usage errors, and SIGTERM ending it cleanly.
TEST(PainelPrograma, HelpVersionAndUsageErrors) {
  // A line that cannot be understood ends with 2; one that is well formed but names a token file
  // that does not exist ends with 1.
  const struct {
    std::vector<std::string> args;
    int rc;
    const char* texto;
  } casos[] = {
      {{"--help"}, 0, "Uso: morva-painel SERVIDOR"},
      {{"--version"}, 0, "morva-painel 0.1.0"},
      {{}, 2, "falta o SERVIDOR"},
      {{"sqlite:/x.db", "--listen", "8080"}, 2, "--listen espera"},
      {{"sqlite:/x.db", "--company", "dois"}, 2, "--company espera"},
      {{"sqlite:/x.db", "--password", "x"}, 2, "senhas não vão na linha de comando"},
      {{"sqlite:/x.db", "--token-file", "/nao/existe"}, 1, "/nao/existe"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> argv = {MORVA_PAINEL_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto [rc, out] = test::RunProgram(argv);
    EXPECT_EQ(rc, c.rc) << out;
    EXPECT_NE(out.find(c.texto), std::string::npos) << out;
  }
}

TEST(PainelPrograma, SigtermStopsItCleanlyAndAPortInUseIsSaid) {
  const fs::path db = fs::path(testing::TempDir()) / "painel-sigterm.db";
  // Port 0 again, so the test does not depend on a fixed port being free. The program prints the
  // port it got.
  test::ChildProcess p({MORVA_PAINEL_BIN, "sqlite:" + db.string(), "--listen", "127.0.0.1:0"});
  ASSERT_TRUE(p.WaitForLine("ouvindo em http://127.0.0.1:")) << p.output();
  const std::smatch m = [&] {
    std::smatch r;
    // The slash after the digits makes sure the whole number is taken.
    std::regex_search(p.output(), r, std::regex("127\\.0\\.0\\.1:([0-9]+)/"));
    return r;
  }();
  ASSERT_FALSE(m.empty());
  // A second panel on the same port is refused, and says so.
  const auto [rc, out] = test::RunProgram({MORVA_PAINEL_BIN, "sqlite:" + db.string(), "--listen", "127.0.0.1:" + m[1].str()});
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("Não foi possível escutar em 127.0.0.1:" + m[1].str()), std::string::npos) << out;
  p.Signal(SIGTERM);
  // Status 0 and the "parando" line show that the program handled the signal itself; the default
  // action of SIGTERM would have killed it without either.
  EXPECT_EQ(p.Wait(10), 0) << p.output();
  EXPECT_NE(p.output().find("parando"), std::string::npos);
}

}  // namespace
}  // namespace morva
