// The day's report: the panel's day of a company (PainelDados::Dia, the same numbers as the
// page) laid out for paper, in Portuguese, as an A4 PDF.
#include <string>

#include "platform/barcodesheet/DocumentoPdf.h"
#include "tools/morva-painel/PainelDados.h"
#include "tools/morva-painel/PainelHtml.h"
#include "tools/morva-painel/Rastreio.h"
#include "tools/morva-painel/Valores.h"

namespace morva::painel {
namespace {

using nlohmann::json;

// Null gives an empty text, a string goes through as it is, and a float is rounded to one decimal
// with a comma: 12.34 becomes "12,3". Nothing is escaped here; ValorImpresso adds that.
std::string TextoImpresso(const json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v.get<double>());
    std::string t = b;
    // Under a locale whose printf already writes a comma there is no point to find, so the result
    // is the same.
    for (char& ch : t)
      if (ch == '.') ch = ',';
    return t;
  }
  // Integers and booleans end here as their JSON text: 7 gives "7", with no decimals added.
  return v.dump();
}
// Only null or an empty text prints as "-"; a zero prints as "0", so a count of none stays
// distinct from a value that is absent.
std::string ValorImpresso(const json& v) { return v.is_null() || TextoImpresso(v).empty() ? "-" : Escapa(TextoImpresso(v)); }

// Leaves the table open: whoever appends it must also append "</table>" after the rows.
const char* const kTabela = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">";

// Both texts go in as markup, which is why the callers pass the value already through
// ValorImpresso.
std::string Linha(const std::string& termo, const std::string& valor) {
  return "<tr><td>" + termo + "</td><td align=\"right\"><b>" + valor + "</b></td></tr>";
}

}  // namespace

// Builds the page in one pass, top to bottom. Because d is const, operator[] cannot create a
// missing key, and reading one is undefined: every key named here must be present in what
// PainelDados::Dia returns, even if its value is null. Only "truncado" may be absent.
std::string RelatorioHtml(const json& d, const DateTime& agora) {
  std::string h = "<html><body>";
  h += "<h1>Relatório do dia de abate</h1>";
  h += "<p>Empresa " + Escapa(TextoImpresso(d["empresa"])) + " - " + Escapa(TextoImpresso(d["empresaNome"])) + "<br>Dia do abate: " +
       Escapa(DataBr(TextoImpresso(d["dia"]))) + "<br>Emitido em " + Escapa(agora.Format("dd/mm/yyyy hh:nn")) + "</p>";
  // The warning comes before the first number, so that nobody reads the totals of a cut day as
  // complete.
  if (d.value("truncado", false))
    h += "<p><b>O dia tem mais linhas do que o relatório lê; os números estão incompletos.</b></p>";
  const json& t = d["total"];
  const json& r = d["relatos"];
  h += "<h2>Resumo</h2>";
  h += std::string(kTabela);
  h += Linha("Animais abatidos", ValorImpresso(t["abatidos"]));
  h += Linha("Cabeças na escala", ValorImpresso(t["escala"]));
  h += Linha("Animais com anomalia", ValorImpresso(d["anomalias"]["animaisComAnomalia"]));
  h += Linha("Primeiro registro", ValorImpresso(d["primeiroRegistro"]));
  h += Linha("Último registro", ValorImpresso(d["ultimoRegistro"]));
  h += Linha("Relatos enviados", ValorImpresso(r["enviados"]));
  h += Linha("Relatos recusados", ValorImpresso(r["recusados"]));
  h += Linha("Relatos aguardando envio", ValorImpresso(r["aguardando"]));
  h += Linha("Animais sem relato", ValorImpresso(r["semRelato"]));
  h += Linha("Falhas de envio", ValorImpresso(r["falhas"]));
  h += "</table>";

  h += "<h2>Lotes</h2>";
  if (d["lotes"].empty()) {
    h += "<p>Nenhum lote escalado neste dia.</p>";
  } else {
    // This table does not use kTabela: its twelve columns need a smaller font and tighter padding
    // to fit the width of the paper.
    h += "<p style=\"font-size:7pt\">Cab.: cabeças do lote; Abat.: abatidos; Anom.: animais com anomalia; "
         "Env., Rec.: relatos ao EcoTrace enviados e recusados; Sem rel.: animais sem relato.</p>"
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" style=\"font-size:7.5pt\">"
         "<thead><tr><th>Seq.</th><th>Lote</th><th>Destino</th><th>Cab.</th><th>Abat.</th>"
         "<th>Anom.</th><th>Resultados</th><th>Primeiro</th><th>Último</th><th>Env.</th>"
         "<th>Rec.</th><th>Sem rel.</th></tr></thead>";
    for (const json& l : d["lotes"]) {
      std::string res;
      // Joins the lot's counts by result into one cell: {"A": 12, "B": 3} prints "A 12, B 3". The
      // keys come in sorted order, as nlohmann::json keeps its objects.
      for (const auto& [k, n] : l["resultados"].items()) res += (res.empty() ? "" : ", ") + Escapa(k) + " " + TextoImpresso(n);
      // The cells must follow the order of the twelve headings above; a column added to one has to
      // be added to the other.
      h += "<tr><td>" + ValorImpresso(l["sequencia"]) + "</td><td>" + ValorImpresso(l["numero"]) + "</td><td>" + ValorImpresso(l["habilitacao"]) +
           "</td><td align=\"right\">" + ValorImpresso(l["cabecas"]) + "</td><td align=\"right\">" + ValorImpresso(l["abatidos"]) +
           "</td><td align=\"right\">" + ValorImpresso(l["animaisComAnomalia"]) + "</td><td>" + (res.empty() ? "-" : res) +
           "</td><td>" + ValorImpresso(l["primeiro"]) + "</td><td>" + ValorImpresso(l["ultimo"]) + "</td><td align=\"right\">" +
           ValorImpresso(l["relatos"]["enviados"]) + "</td><td align=\"right\">" + ValorImpresso(l["relatos"]["recusados"]) +
           "</td><td align=\"right\">" + ValorImpresso(l["relatos"]["semRelato"]) + "</td></tr>";
    }
    h += "</table>";
  }

  h += "<h2>Resultado da classificação</h2>";
  if (d["resultados"].empty()) {
    h += "<p>Nenhum animal.</p>";
  } else {
    // kTabela is a plain pointer, and two pointers cannot be added, so one side becomes a
    // std::string first.
    h += std::string(kTabela) + "<thead><tr><th>Resultado</th><th>Animais</th><th>%</th></tr></thead>";
    for (const json& x : d["resultados"])
      h += "<tr><td>Resultado " + ValorImpresso(x["resultado"]) + "</td><td align=\"right\">" + ValorImpresso(x["quantidade"]) +
           "</td><td align=\"right\">" + ValorImpresso(x["percentual"]) + "%</td></tr>";
    h += "</table>";
  }

  h += "<h2>Anomalias por motivo</h2>";
  if (d["anomalias"]["porMotivo"].empty()) {
    h += "<p>Nenhuma anomalia.</p>";
  } else {
    h += std::string(kTabela) + "<thead><tr><th>Motivo</th><th>Descrição</th><th>Quantidade</th></tr></thead>";
    for (const json& m : d["anomalias"]["porMotivo"])
      h += "<tr><td>Motivo " + ValorImpresso(m["motivo"]) + "</td><td>" + ValorImpresso(m["descricao"]) + "</td><td align=\"right\">" +
           ValorImpresso(m["quantidade"]) + "</td></tr>";
    h += "</table>";
  }

  // With no refused report the whole section is left out, heading included, unlike the sections
  // above, which say that they are empty.
  if (!r["listaRecusados"].empty()) {
    h += "<h2>Relatos recusados pelo EcoTrace</h2>" + std::string(kTabela) +
         "<thead><tr><th>Seq.</th><th>Lote</th><th>Brinco</th><th>Quando</th><th>Resposta</th></tr></thead>";
    for (const json& x : r["listaRecusados"])
      h += "<tr><td>" + ValorImpresso(x["sequencia"]) + "</td><td>" + ValorImpresso(x["lote"]) + "</td><td>" + ValorImpresso(x["brinco"]) + "</td><td>" +
           ValorImpresso(x["hora"]) + "</td><td>" + ValorImpresso(x["mensagem"]) + "</td></tr>";
    h += "</table>";
  }
  return h + "</body></html>";
}

// Reads the day afresh from the connection, and gives the same `agora` to the data and to the
// "Emitido em" line. The PDF is painted by Qt, so the graphic context must exist before this is
// called; the constructor of ServidorPainel makes it.
std::string RelatorioPdf(db::Connection& c, const DateTime& dia, int empresa, const DateTime& agora) {
  const json d = PainelDados(c).Dia(dia, empresa, agora);
  return barcodesheet::DocumentoPdf(RelatorioHtml(d, agora), "Relatório do dia de abate " + dia.ToDateText(),
                                    "Relatório do dia " + dia.ToDateText() + " - empresa " + std::to_string(empresa));
}

}  // namespace morva::painel
