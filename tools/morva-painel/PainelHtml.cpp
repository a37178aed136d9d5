/*
 * Builds the panel's HTML as strings from the day's JSON, plus the stylesheet and the script that
 * keeps an open page current. Pagina writes the page shell around Conteudo, which joins the five
 * section builders in screen order; Ritmo adds the SVG chart from GraficoRitmo. Text values pass
 * through Escapa, directly or by way of Numero, before they enter the markup. In the browser, the
 * script reads the query from data-consulta and the shown version from data-versao, polls once a
 * second, and swaps the content element when the version differs. Element ids and data attributes
 * are therefore shared between the C++ and the script.
 */
#include "tools/morva-painel/PainelHtml.h"
#include "tools/morva-painel/Valores.h"

#include <algorithm>
#include <cstdio>

#include "tools/morva-painel/RastreioHtml.h"

namespace morva::painel {
namespace {

using nlohmann::json;


// Floats get one decimal and a decimal comma, so 12.34 becomes "12.3" and then "12,3". Integers
// and other values take the escaped text path, so the result can go straight into markup.
std::string Numero(const json& v) {
  if (v.is_number_float()) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v.get<double>());
    std::string t = b;
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
  }
  return Escapa(S(v));
}


// Reads "total", "loteEmAndamento" and "lotes". The JSON is const, and operator[] on a const
// nlohmann object does not create a missing key, so these keys must be present even on a day
// without lots.
std::string Lotes(const json& d) {
  std::string h = "<section class=\"bloco\" id=\"lotes\"><h2>Lotes na ordem da escala</h2>";
  const json& t = d["total"];
  h += "<p class=\"destaque\"><span class=\"grande\" id=\"total-abatidos\">" + Numero(t["abatidos"]) +
       "</span> abatidos de <span class=\"grande\" id=\"total-escala\">" + Numero(t["escala"]) +
       "</span> da escala (" + Numero(t["percentual"]) + "%)</p>";
  // Null stands for no lot in progress. Otherwise the scheduled destination is added in
  // parentheses only when it differs from the one in effect, so the usual case stays short.
  const json& a = d["loteEmAndamento"];
  if (a.is_null())
    h += "<p id=\"lote-andamento\">Nenhum lote em andamento.</p>";
  else
    h += "<p id=\"lote-andamento\">Em andamento: lote <strong class=\"grande\">" + Escapa(S(a["numero"])) +
         "</strong>, destino <strong>" + Escapa(S(a["habilitacao"])) + "</strong>" +
         (S(a["destino"]) != S(a["habilitacao"]) ? " (escalado " + Escapa(S(a["destino"])) + ")" : "") + ", " +
         Numero(a["abatidos"]) + " de " + Numero(a["cabecas"]) + "</p>";
  // An early return must close the section itself, or the following blocks would end up nested
  // inside this one.
  if (d["lotes"].empty()) return h + "<p>Nenhum lote escalado neste dia.</p></section>";
  h += "<table><thead><tr><th scope=\"col\">Seq.</th><th scope=\"col\">Lote</th><th scope=\"col\">Destino</th>"
       "<th scope=\"col\">Abatidos / cabeças</th><th scope=\"col\">Progresso</th></tr></thead><tbody>";
  for (const json& l : d["lotes"]) {
    const int64_t cab = l["cabecas"].get<int64_t>(), ab = l["abatidos"].get<int64_t>();
    // Whole percent, rounded down and capped: 7 of 30 gives 700 / 30 = 23, and 32 of 30 gives 106,
    // cut to 100. A lot with zero head gives 0 instead of a division by zero.
    const int pct = cab > 0 ? static_cast<int>(std::min<int64_t>(100, ab * 100 / cab)) : 0;
    // The count cell shows the raw figures, even "32 / 30", while the bar's value is held to its
    // max. That max is at least 1 because HTML requires it to be above zero, so an empty lot
    // becomes max 1, value 0. The percentage inside the progress element is fallback text for
    // browsers that don't draw the bar.
    h += std::string("<tr") + (l["emAndamento"].get<bool>() ? " class=\"andamento\"" : "") + " data-lote=\"" +
         Escapa(S(l["numero"])) + "\"><td>" + Numero(l["sequencia"]) + "</td><td class=\"grande\"><a href=\"lote?id=" +
         Escapa(S(l["id"])) + "\">" + Escapa(S(l["numero"])) + "</a>" + (l["emAndamento"].get<bool>() ? " <span class=\"marca\">em andamento</span>" : "") +
         "</td><td>" + Escapa(S(l["habilitacao"])) + "</td><td class=\"grande contagem\">" + std::to_string(ab) +
         " / " + std::to_string(cab) + "</td><td><progress max=\"" + std::to_string(std::max<int64_t>(cab, 1)) + "\" value=\"" +
         std::to_string(std::min(ab, std::max<int64_t>(cab, 1))) + "\">" + std::to_string(pct) +
         "%</progress></td></tr>";
  }
  return h + "</tbody></table></section>";
}

// The "até" time appears only when ultimaHoraAte is not null. The same "ritmo" object then goes to
// GraficoRitmo, which reads its "faixas".
std::string Ritmo(const json& d) {
  const json& r = d["ritmo"];
  std::string h = "<section class=\"bloco\" id=\"ritmo\"><h2>Ritmo</h2><p class=\"destaque\">Última hora";
  if (!r["ultimaHoraAte"].is_null()) h += " (até " + Escapa(S(r["ultimaHoraAte"])) + ")";
  h += ": <span class=\"grande\" id=\"ultima-hora\">" + Numero(r["ultimaHora"]) + "</span> animais/hora</p>";
  return h + GraficoRitmo(r) + "</section>";
}

// Three tables side by side. The first two come from "anomalias", the third from "resultados" at
// the top level of the day, so its counts do not depend on the anomaly object.
std::string Anomalias(const json& d) {
  const json& a = d["anomalias"];
  std::string h = "<section class=\"bloco\" id=\"anomalias\"><h2>Anomalias</h2><p class=\"destaque\">"
                  "<span class=\"grande\">" + Numero(a["animaisComAnomalia"]) + "</span> animais com anomalia</p>";
  h += "<div class=\"colunas\"><table><caption>Por motivo</caption><thead><tr><th scope=\"col\">Motivo</th>"
       "<th scope=\"col\">Qtde.</th></tr></thead><tbody>";
  // An empty list still gets a body row, spanning the table's columns; colspan has to follow the
  // number of header cells.
  if (a["porMotivo"].empty()) h += "<tr><td colspan=\"2\">Nenhuma</td></tr>";
  for (const json& m : a["porMotivo"])
    h += "<tr><td>" + Escapa(S(m["motivo"])) +
         (S(m["descricao"]).empty() ? "" : " <span class=\"suave\">" + Escapa(S(m["descricao"])) + "</span>") +
         "</td><td class=\"grande\">" + Numero(m["quantidade"]) + "</td></tr>";
  h += "</tbody></table><table><caption>Por lote</caption><thead><tr><th scope=\"col\">Lote</th>"
       "<th scope=\"col\">Animais</th><th scope=\"col\">Anomalias</th></tr></thead><tbody>";
  if (a["porLote"].empty()) h += "<tr><td colspan=\"3\">Nenhuma</td></tr>";
  for (const json& l : a["porLote"])
    h += "<tr><td><a href=\"lote?id=" + Escapa(S(l["id"])) + "\">" + Escapa(S(l["lote"])) +
         "</a></td><td class=\"grande\">" + Numero(l["animaisComAnomalia"]) +
         "</td><td>" + Numero(l["anomalias"]) + "</td></tr>";
  h += "</tbody></table><table><caption>Resultado da classificação</caption><thead><tr><th scope=\"col\">"
       "Resultado</th><th scope=\"col\">Animais</th><th scope=\"col\">%</th></tr></thead><tbody>";
  if (d["resultados"].empty()) h += "<tr><td colspan=\"3\">Nenhum animal</td></tr>";
  for (const json& r : d["resultados"])
    h += "<tr><td>" + Escapa(S(r["resultado"])) + "</td><td class=\"grande\">" + Numero(r["quantidade"]) +
         "</td><td>" + Numero(r["percentual"]) + "%</td></tr>";
  return h + "</tbody></table></div></section>";
}

// Rows keep the order of the "ultimos" array; nothing is sorted here.
std::string Ultimos(const json& d) {
  std::string h = "<section class=\"bloco\" id=\"ultimos\"><h2>Últimos registros</h2>";
  if (d["ultimos"].empty()) return h + "<p>Nenhum animal registrado neste dia.</p></section>";
  h += "<table><thead><tr><th scope=\"col\">Seq.</th><th scope=\"col\">Brinco</th><th scope=\"col\">Lote</th>"
       "<th scope=\"col\">Resultado</th><th scope=\"col\">Estação</th><th scope=\"col\">Hora</th>"
       "<th scope=\"col\">Anomalias</th></tr></thead><tbody>";
  for (const json& r : d["ultimos"]) {
    std::string motivos;
    // Each reason is escaped before joining, and the separator is added only once there is text:
    // "A" and "B" give "A, B". An empty result later also means that the cell gets no alert class.
    for (const json& m : r["motivos"]) motivos += (motivos.empty() ? "" : ", ") + Escapa(S(m));
    // Only the opening tag, reused for the sequence and the ear tag cells; each cell has to add
    // its own closing tag.
    const std::string animal = "<a href=\"animal?registro=" + Escapa(S(r["id"])) + "\">";
    h += "<tr data-sequencia=\"" + Numero(r["sequencia"]) + "\"><td class=\"grande\">" + animal +
         Numero(r["sequencia"]) + "</a></td><td class=\"brinco\">" + animal + Escapa(S(r["brinco"])) + "</a></td><td>" + Escapa(S(r["lote"])) + "</td><td>" +
         Escapa(S(r["resultado"])) + "</td><td>" + Escapa(S(r["estacao"])) + "</td><td>" + Escapa(S(r["hora"])) +
         "</td><td" + (motivos.empty() ? "" : " class=\"alerta\"") + ">" + motivos + "</td></tr>";
  }
  return h + "</tbody></table></section>";
}

// The four counters are always written, zeros included, while the lists of refusals and failures
// and the queue appear only when they have something to show.
std::string Relatos(const json& d) {
  const json& r = d["relatos"];
  std::string h = "<section class=\"bloco\" id=\"relatos\"><h2>Relatos ao EcoTrace</h2><ul class=\"numeros\">";
  h += "<li><span class=\"grande\" id=\"relatos-enviados\">" + Numero(r["enviados"]) + "</span> enviados</li>";
  h += "<li><span class=\"grande\" id=\"relatos-recusados\">" + Numero(r["recusados"]) + "</span> recusados</li>";
  h += "<li><span class=\"grande\" id=\"relatos-falhas\">" + Numero(r["falhas"]) + "</span> falhas</li>";
  h += "<li><span class=\"grande\">" + Numero(r["semRelato"]) + "</span> sem relato</li></ul>";
  if (!r["listaRecusados"].empty()) {
    h += "<h3>Recusados pelo serviço</h3><ul class=\"lista\">";
    for (const json& x : r["listaRecusados"])
      h += "<li class=\"alerta\"><a href=\"animal?registro=" + Escapa(S(x["id"])) + "\">Seq. " +
           Numero(x["sequencia"]) + "</a>, lote " + Escapa(S(x["lote"])) + ", " +
           Escapa(S(x["hora"])) + ": " + Escapa(S(x["mensagem"])) + "</li>";
    h += "</ul>";
  }
  if (!r["listaFalhas"].empty()) {
    h += "<h3>Últimas falhas</h3><ul class=\"lista\">";
    for (const json& x : r["listaFalhas"])
      h += "<li class=\"alerta\">" + Escapa(S(x["identificador"])) + ", " + Escapa(S(x["hora"])) + ": " +
           Escapa(S(x["mensagem"])) + "</li>";
    h += "</ul>";
  }
  // The "enviar depois" queue, when the company has rows in it.
  if (r.contains("fila") && r["fila"].value("existe", false)) {
    const json& f = r["fila"];
    // Adds up the four queue states, so a queue that exists but holds no rows writes nothing: 0 +
    // 0 + 0 + 0 skips the block, while a single incomplete row is enough to show all four
    // counters.
    const int64_t total = f["pendentes"].get<int64_t>() + f["enviando"].get<int64_t>() +
                          f["recusadas"].get<int64_t>() + f["incompletas"].get<int64_t>();
    if (total > 0) {
      h += "<h3>Fila do envio depois</h3><ul class=\"numeros\" id=\"fila\">";
      h += "<li><span class=\"grande\" id=\"fila-pendentes\">" + Numero(f["pendentes"]) + "</span> aguardando</li>";
      h += "<li><span class=\"grande\" id=\"fila-enviando\">" + Numero(f["enviando"]) + "</span> enviando</li>";
      h += "<li><span class=\"grande\">" + Numero(f["recusadas"]) + "</span> recusados</li>";
      h += "<li><span class=\"grande\">" + Numero(f["incompletas"]) + "</span> incompletos</li></ul>";
      // Null when there is no oldest waiting row to report, for example when the queue holds only
      // refused rows.
      if (!f["maisAntiga"].is_null()) h += "<p>Mais antigo aguardando desde " + Escapa(S(f["maisAntiga"])) + "</p>";
      if (!f["listaEnviando"].empty()) {
        h += "<ul class=\"lista\">";
        // One line for each row out with a sender; a null deadline is shown as "?" so that the
        // sentence stays whole.
        for (const json& x : f["listaEnviando"])
          h += "<li>Enviando " + Escapa(S(x["identificador"])) + " (" + Escapa(S(x["por"])) + ", tentativa " +
               Numero(x["tentativas"]) + "), prazo até " + (x["ate"].is_null() ? "?" : Escapa(S(x["ate"]))) + "</li>";
        h += "</ul>";
      }
    }
  }
  return h + "</section>";
}

}  // namespace

// Makes text fit for element content and for attributes in either kind of quote. Apply it once per
// value: a second pass would turn "&amp;" into "&amp;amp;" and the reader would see the entity.
std::string Escapa(const std::string& texto) {
  std::string out;
  out.reserve(texto.size());
  // Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above, so none can match the ASCII cases below.
  for (char ch : texto) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The cast to unsigned matters where char is signed: without it the bytes of "ç" would be
      // negative, count as below 0x20 and turn into spaces. Line feed and tab stay; a carriage
      // return becomes a space.
      default:
        // Control characters have no place in a page.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t') out += ' ';
        else out += ch;
    }
  }
  return out;
}

// Draws one bar per entry of "faixas", scaled to the busiest one. The empty case returns a
// sentence first, so the division by n below never sees zero.
std::string GraficoRitmo(const json& ritmo) {
  const json& faixas = ritmo["faixas"];
  if (faixas.empty()) return "<p>Sem registros com horário neste dia.</p>";
  // Starts at 1, not 0, so that a day whose bars are all zero does not divide by zero when heights
  // are computed.
  int64_t maximo = 1;
  for (const json& f : faixas) maximo = std::max(maximo, f["animais"].get<int64_t>());
  const int n = static_cast<int>(faixas.size());
  // Units of the viewBox, which the stylesheet stretches to the block's width. Bars may use 240 -
  // 30 - 36 = 174 units of height; the top margin holds the tallest bar's number and the bottom
  // one the hour labels.
  const int largura = 600, altura = 240, topo = 30, base = 36, esquerda = 6;
  // Width given to each bar, gap included: 24 bars get 588 / 24 = 24.5 units.
  const double passo = static_cast<double>(largura - 2 * esquerda) / n;
  std::string s = "<svg class=\"grafico\" viewBox=\"0 0 " + std::to_string(largura) + " " +
                  std::to_string(altura) +
                  "\" role=\"img\" aria-label=\"Animais por 15 minutos\"><title>Animais por 15 minutos</title>";
  char b[256];
  for (int i = 0; i < n; ++i) {
    const int64_t v = faixas[i]["animais"].get<int64_t>();
    // With a maximum of 20, a value of 5 gives 174 * 5 / 20 = 43.5. SVG's y grows downwards, so
    // that bar starts at 240 - 36 - 43.5 = 160.5.
    const double h = static_cast<double>(altura - topo - base) * static_cast<double>(v) / static_cast<double>(maximo);
    const double x = esquerda + i * passo;
    // The inset of 1 and the width less 2 leave a gap between neighbours, with at least 1 unit of
    // width when bars are many. snprintf cuts whatever exceeds the buffer, closing tags included,
    // so a longer format needs a larger one. The coordinates need a decimal point, so the numeric
    // locale must provide it.
    std::snprintf(b, sizeof b, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"><title>%s: %lld</title></rect>",
                  x + 1, altura - base - h, std::max(1.0, passo - 2), h, Escapa(S(faixas[i]["inicio"])).c_str(),
                  static_cast<long long>(v));
    s += b;
    // Up to 40 bars all carry their number; beyond that the step is n / 40 rounded up, to keep the
    // numbers from overlapping. With 96 bars it is 135 / 40 = 3, so every third bar is labelled,
    // 32 in all.
    if (n <= 40 || i % ((n + 39) / 40) == 0) {
      std::snprintf(b, sizeof b, "<text x=\"%.1f\" y=\"%.1f\" class=\"valor\">%lld</text>", x + passo / 2,
                    altura - base - h - 6, static_cast<long long>(v));
      s += b;
    }
    // An hour's label under its first quarter.
    const std::string inicio = S(faixas[i]["inicio"]);
    // "14:00" is labelled, "14:15" is not. The length is tested first because substr(3) throws on
    // a string shorter than three characters.
    if (inicio.size() == 5 && inicio.substr(3) == "00") {
      std::snprintf(b, sizeof b, "<text x=\"%.1f\" y=\"%d\" class=\"hora\">%s</text>", x, altura - 12,
                    Escapa(inicio).c_str());
      s += b;
    }
  }
  return s + "</svg>";
}

// The result must stay a single root element with this id and data-versao, since the script
// replaces that element whole and reads the version from its successor. The version must equal the
// text that api/versao returns, or the script would reload the content at every check.
std::string Conteudo(const json& d, const std::string& versao) {
  std::string h = "<div id=\"conteudo\" data-versao=\"" + Escapa(versao) + "\">";
  h += "<p class=\"suave\">" + Escapa(S(d["empresaNome"])) + " &mdash; " + Escapa(DataBr(S(d["dia"]))) + "</p>";
  // A missing "truncado" counts as false, so the warning needs an explicit true.
  if (d.value("truncado", false))
    h += "<p class=\"alerta\">O dia tem mais linhas do que o painel mostra; os números estão incompletos.</p>";
  h += "<div class=\"grade\">" + Lotes(d) + Ritmo(d) + Ultimos(d) + Anomalias(d) + Relatos(d) + "</div></div>";
  return h;
}

// The full page: a header with the day and company form, links and status line, then the same
// Conteudo that the script later replaces. The header lies outside that element, so a refresh
// leaves a half-filled form alone.
std::string Pagina(const json& d, const json& empresas, bool diaEscolhido, const std::string& versao) {
  const std::string dia = S(d["dia"]);
  const std::string empresa = S(d["empresa"]);
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Painel do abate</title><link rel=\"stylesheet\" href=\"painel.css\"></head><body>"
      "<header><h1>Painel do abate</h1><form method=\"get\" action=\"./\" id=\"escolha\">"
      "<label>Dia <input type=\"date\" name=\"dia\" value=\"" +
      Escapa(dia) + "\" required></label> <label>Empresa <select name=\"empresa\">";
  for (const json& e : empresas) {
    // Codes are compared as text with the day's company; if none matches, no option is marked and
    // the browser shows the first.
    const std::string c = S(e["codigo"]);
    h += "<option value=\"" + Escapa(c) + "\"" + (c == empresa ? " selected" : "") + ">" + Escapa(c) + " - " +
         Escapa(S(e["nome"])) + "</option>";
  }
  // The query the script repeats. The day is included only when it was chosen:
  // "dia=...&amp;empresa=1" against plain "empresa=1", which leaves the day for the server to
  // decide at each check. The separator is already escaped because the string goes into an
  // attribute.
  const std::string consulta = (diaEscolhido ? "dia=" + Escapa(dia) + "&amp;" : std::string()) + "empresa=" +
                               Escapa(empresa);
  // Unlike the polling query, the CSV and PDF links always name the day on screen, so they match
  // what the reader is looking at.
  h += "</select></label> <button type=\"submit\">Mostrar</button> <a href=\"./\">Hoje</a> "
       "<a href=\"registros.csv?dia=" + Escapa(dia) + "&amp;empresa=" + Escapa(empresa) +
       "\" download>Registros (CSV)</a> <a href=\"relatorio?data=" + Escapa(dia) + "&amp;empresa=" + Escapa(empresa) +
       "\">Relatório do dia (PDF)</a></form>" + FormBusca("") +
       "<p id=\"estado\" role=\"status\" data-consulta=\"" + consulta + "\">Atualização automática</p></header><main>";
  h += Conteudo(d, versao);
  // The script tag comes last because the script looks up the status line as soon as it runs;
  // placed before that element it would get null and stop.
  h += "</main><script src=\"painel.js\"></script></body></html>\n";
  return h;
}

// Stands alone without painel.js: the meta refresh reloads the same address, so the panel returns
// by itself once the server can answer. The interval is written twice, in the tag and in the
// sentence, and both must agree.
std::string PaginaErro(const std::string& mensagem) {
  return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Painel do abate</title>"
         "<link rel=\"stylesheet\" href=\"painel.css\"><meta http-equiv=\"refresh\" content=\"2\"></head><body>"
         "<header><h1>Painel do abate</h1></header><main><p class=\"alerta grande\">" +
         Escapa(mensagem) + "</p><p>Tentando de novo a cada 2 segundos.</p></main></body></html>\n";
}

// Class names and ids here must match the markup above; "valor", for instance, centres the chart's
// numbers on the x that GraficoRitmo gives. Keep the -webkit- and -moz- progress rules separate,
// since a browser may drop a whole rule when one selector in its list is unknown to it. The text
// may not contain the raw string's closing sequence.
const char* const kEstilo = R"CSS(
:root { color-scheme: dark; }
body { margin: 0; background: #101418; color: #f2f2f2; font: 20px/1.4 "DejaVu Sans", sans-serif; }
header { padding: 0.5em 1em; background: #1c242c; display: flex; flex-wrap: wrap; gap: 0.5em 2em; align-items: center; }
h1 { font-size: 1.5em; margin: 0; }
h2 { font-size: 1.25em; margin: 0 0 0.4em; }
h3 { font-size: 1em; margin: 0.6em 0 0.2em; }
main { padding: 0.5em 1em; }
a { color: #9fd3ff; }
label, input, select, button { font-size: 1em; }
input, select, button { background: #f2f2f2; color: #101418; border: 1px solid #888; padding: 0.2em 0.4em; }
.grade { display: grid; grid-template-columns: repeat(auto-fit, minmax(28em, 1fr)); gap: 1em; }
.bloco { background: #1c242c; padding: 0.8em 1em; border-radius: 6px; min-width: 0; overflow-x: auto; }
.colunas { display: flex; flex-wrap: wrap; gap: 1em; }
table { border-collapse: collapse; width: 100%; }
caption { text-align: left; font-weight: bold; padding: 0.3em 0; }
th, td { text-align: left; padding: 0.25em 0.5em; border-bottom: 1px solid #3a4650; }
.grande { font-size: 1.6em; font-weight: bold; }
.destaque { font-size: 1.1em; }
.suave { color: #c9d1d9; }
.alerta { color: #ffb4a9; }
.marca { font-size: 0.55em; background: #ffd54f; color: #101418; padding: 0.1em 0.4em; border-radius: 4px; vertical-align: middle; }
tr.andamento { background: #2a3a2a; }
progress { appearance: none; -webkit-appearance: none; width: 100%; min-width: 6em; height: 1.2em; border: 0; background: #3a4650; }
progress::-webkit-progress-bar { background: #3a4650; }
progress::-webkit-progress-value { background: #66bb6a; }
progress::-moz-progress-bar { background: #66bb6a; }
.numeros { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.5em 2em; }
.lista { padding-left: 1.2em; }
.grafico { width: 100%; height: auto; }
.grafico rect { fill: #66bb6a; }
.grafico text { fill: #f2f2f2; font-size: 18px; }
#lotes, #ultimos, #relatos { grid-column: 1 / -1; }
.contagem, .brinco, td { white-space: nowrap; }
.lista li, .suave { white-space: normal; }
.grafico .valor { text-anchor: middle; }
#estado.erro { color: #101418; background: #ffb4a9; padding: 0.2em 0.5em; }
h1 a { color: inherit; text-decoration: none; }
.busca input[type=search] { width: 22em; max-width: 60vw; }
h2.titulo { margin: 0.3em 0 0.6em; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.2em 1em; margin: 0; }
dt { color: #c9d1d9; }
dd { margin: 0; white-space: normal; }
pre { white-space: pre-wrap; word-break: break-all; background: #101418; padding: 0.4em; font-size: 0.8em; max-height: 20em; overflow: auto; }
img.etiqueta { max-width: 100%; background: #fff; border: 1px solid #888; }
figure { margin: 0 0 1em; }
#relato, #animais { grid-column: 1 / -1; }
)CSS";

// The busy flag allows one check at a time: if an answer takes three seconds, the timer ticks in
// between return at once. It is cleared after the catch, so a failure shows its message and the
// next tick tries again. api/versao must answer JSON even on errors, because the body is parsed
// before the status is tested. The content element is looked up anew each time, since setting
// outerHTML replaces the node and an old reference would point to the detached one.
const char* const kScript = R"JS(
(function () {
  'use strict';
  var estado = document.getElementById('estado');
  var consulta = estado.getAttribute('data-consulta').replace(/&amp;/g, '&');
  function versaoAtual() {
    var c = document.getElementById('conteudo');
    return c ? c.getAttribute('data-versao') : '';
  }
  function aviso(texto, erro) {
    estado.textContent = texto;
    estado.className = erro ? 'erro' : '';
  }
  var ocupado = false;
  function verifica() {
    if (ocupado) return;
    ocupado = true;
    fetch('api/versao?' + consulta, { cache: 'no-store', credentials: 'same-origin' })
      .then(function (r) {
        return r.json().then(function (j) { return { ok: r.ok, j: j }; });
      })
      .then(function (x) {
        if (!x.ok) throw new Error(x.j.erro || 'erro');
        if (x.j.versao === versaoAtual()) { aviso('Atualizado às ' + new Date().toLocaleTimeString('pt-BR'), false); return; }
        return fetch('conteudo?' + consulta, { cache: 'no-store', credentials: 'same-origin' })
          .then(function (r) { if (!r.ok) throw new Error('Falha ao ler o painel'); return r.text(); })
          .then(function (html) {
            var c = document.getElementById('conteudo');
            c.outerHTML = html;
            aviso('Atualizado às ' + new Date().toLocaleTimeString('pt-BR'), false);
          });
      })
      .catch(function (e) { aviso('Sem dados novos: ' + e.message + ' (tentando de novo)', true); })
      .then(function () { ocupado = false; });
  }
  setInterval(verifica, 1000);
})();
)JS";

}  // namespace morva::painel
