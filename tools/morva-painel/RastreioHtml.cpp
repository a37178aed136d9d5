/*
 * Turns the JSON answers of the animal search, the animal's story and the lot into complete HTML
 * pages. Each page builder appends its sections to one string and hands it to a shared frame,
 * which adds the head, the search form and the title. Nothing here reads the database or keeps
 * state, so a page depends on its arguments alone. Values are escaped at the point where they
 * enter the markup, while titles and search texts travel as plain text and are escaped by the
 * frame and the form. Keys read with [] must exist in the JSON, holding null when there is no
 * value, because that operator does not tolerate an absent key on a const object.
 */
#include "tools/morva-painel/RastreioHtml.h"
#include "tools/morva-painel/Valores.h"

#include "tools/morva-painel/PainelHtml.h"

namespace morva::painel {
namespace {

using nlohmann::json;

// A value for a person: a dash where the database has none.
std::string ValorOuTraco(const json& v) { return v.is_null() || S(v).empty() ? "&mdash;" : Escapa(S(v)); }
// Plain text, not yet HTML: it also goes into page titles, which Moldura escapes. DataOuTraco is
// the form to use inside a body.
std::string DataTexto(const json& v) { return DataBr(S(v)); }
std::string DataOuTraco(const json& v) { return v.is_null() ? "&mdash;" : Escapa(DataTexto(v)); }

// `titulo` and `busca` come as plain text and are escaped on the way in; `corpo` is finished HTML
// and is inserted as it stands, so its builder must already have escaped every value. The
// stylesheet and home links are relative, so they resolve against the folder of the page's own
// address.
std::string Moldura(const std::string& titulo, const std::string& corpo, const std::string& busca) {
  return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + Escapa(titulo) + " - Painel do abate</title><link rel=\"stylesheet\" href=\"painel.css\"></head>"
         "<body><header><h1><a href=\"./\">Painel do abate</a></h1>" + FormBusca(busca) +
         "</header><main><h2 class=\"titulo\">" + Escapa(titulo) + "</h2>" + corpo + "</main></body></html>\n";
}

// A term and its value; `id` names the value for whoever reads the page by script.
std::string Item(const std::string& termo, const std::string& valorHtml, const std::string& id = "") {
  // Nothing is escaped here: the term and the id are written as literals by the callers, and the
  // value must arrive as HTML. An empty `id` leaves the attribute out altogether.
  return "<dt>" + termo + "</dt><dd" + (id.empty() ? "" : " id=\"" + id + "\"") + ">" + valorHtml + "</dd>";
}

// The text is HTML already, usually from ValorOuTraco, and escaping it again would spoil its dash.
// The page is the one the search form also opens, told apart by the parameter: `registro` here,
// `busca` there.
std::string LinkAnimal(const json& id, const std::string& textoHtml) {
  return "<a href=\"animal?registro=" + Escapa(S(id)) + "\">" + textoHtml + "</a>";
}
// A record without a lot id still shows its text, only without a link.
std::string LinkLote(const json& id, const std::string& textoHtml) {
  return id.is_null() ? textoHtml : "<a href=\"lote?id=" + Escapa(S(id)) + "\">" + textoHtml + "</a>";
}

// Outside text (a body sent, the service's answer) shown as it is, in its own box.
std::string Bruto(const json& v) { return v.is_null() ? "&mdash;" : "<pre>" + Escapa(S(v)) + "</pre>"; }

}  // namespace

// The maxlength repeats kMaxBusca of Rastreio.h by hand, so the two have to change together. It
// only limits typing in the browser; a request built some other way can still carry a longer text.
// The previous search is put back in the box, escaped for the attribute.
std::string FormBusca(const std::string& valor) {
  return "<form method=\"get\" action=\"animal\" role=\"search\" class=\"busca\"><label>Buscar animal "
         "<input type=\"search\" name=\"busca\" maxlength=\"100\" value=\"" + Escapa(valor) +
         "\" placeholder=\"brinco, documento, SISBOV, RFID, data e sequência\" required></label> "
         "<button type=\"submit\">Buscar</button></form>";
}

// `mensagem` is plain text and is escaped here, so callers must not escape it first.
std::string PaginaAviso(const std::string& titulo, const std::string& mensagem, const std::string& busca) {
  return Moldura(titulo, "<p class=\"alerta grande\" id=\"aviso\">" + Escapa(mensagem) + "</p>", busca);
}

// Takes the object that Rastreio::Busca returns. An empty list becomes a notice page instead of a
// table without rows.
std::string PaginaBusca(const json& b) {
  const json& achados = b["achados"];
  const std::string busca = S(b["busca"]);
  // The search text goes in raw because PaginaAviso escapes the whole message; the table branch
  // below writes its own markup and so escapes it itself.
  if (achados.empty())
    return PaginaAviso("Busca", "Nenhum animal encontrado para \u201C" + busca + "\u201D.", busca);
  // The count is of the rows listed, not of all the matches. With the limit of 50 reached and
  // `cortado` true it reads "50 animais encontrados" followed by the remark that there are more. A
  // missing `cortado` counts as false.
  std::string h = "<section class=\"bloco\"><p>" + std::to_string(achados.size()) +
                  (achados.size() == 1 ? " animal encontrado" : " animais encontrados") + " para \u201C" +
                  Escapa(busca) + "\u201D" +
                  (b.value("cortado", false) ? "; há mais: a lista mostra os mais recentes. Refine a busca." : ".") +
                  "</p><table id=\"achados\"><thead><tr><th scope=\"col\">Data</th><th scope=\"col\">Empresa</th>"
                  "<th scope=\"col\">Seq.</th><th scope=\"col\">Brinco</th><th scope=\"col\">Documento</th>"
                  "<th scope=\"col\">Lote</th><th scope=\"col\">Estação</th><th scope=\"col\">Hora</th>"
                  "<th scope=\"col\">Achado por</th></tr></thead><tbody>";
  for (const json& a : achados) {
    std::string como;
    // An animal can be found in more than one way; the ways are joined with commas, and the
    // separator is skipped while the text is still empty.
    for (const json& c : a["comoAchado"]) como += (como.empty() ? "" : ", ") + Escapa(S(c));
    h += "<tr data-registro=\"" + Escapa(S(a["id"])) + "\"><td>" + LinkAnimal(a["id"], DataOuTraco(a["data"])) + "</td><td>" +
         ValorOuTraco(a["empresa"]) + "</td><td class=\"grande\">" + LinkAnimal(a["id"], ValorOuTraco(a["sequencia"])) +
         "</td><td class=\"brinco\">" + LinkAnimal(a["id"], ValorOuTraco(a["brinco"])) + "</td><td>" + ValorOuTraco(a["documento"]) +
         "</td><td>" + LinkLote(a["idLote"], ValorOuTraco(a["lote"])) + "</td><td>" + ValorOuTraco(a["estacao"]) + "</td><td>" +
         ValorOuTraco(a["hora"]) + "</td><td>" + como + "</td></tr>";
  }
  return Moldura("Busca", h + "</tbody></table></section>", busca);
}

// Takes the object of Rastreio::Animal. That call gives null for an unknown record, which must be
// handled before coming here, since indexing a null by key throws. The ids on the values and
// sections are hooks for scripts and should stay stable.
std::string PaginaAnimal(const json& a, const std::string& busca) {
  std::string h = "<div class=\"grade\">";
  // The slaughter.
  h += "<section class=\"bloco\" id=\"abate\"><h2>Abate</h2><dl>";
  h += Item("Data", DataOuTraco(a["data"]), "animal-data");
  h += Item("Empresa", Escapa(S(a["empresa"]["codigo"])) + " - " + Escapa(S(a["empresa"]["nome"])), "animal-empresa");
  h += Item("Sequência do abate", ValorOuTraco(a["sequencia"]), "animal-sequencia");
  h += Item("Estação", ValorOuTraco(a["estacao"]), "animal-estacao");
  h += Item("Hora", ValorOuTraco(a["hora"]), "animal-hora");
  // The mark tells a typed tag from one that was read; a missing `manual` counts as not typed.
  h += Item("Brinco", ValorOuTraco(a["brinco"]) + (a.value("manual", false) ? " (digitado)" : ""), "animal-brinco");
  h += Item("Etiqueta RFID", ValorOuTraco(a["rfid"]), "animal-rfid");
  h += Item("Crachá", ValorOuTraco(a["cracha"]), "animal-cracha");
  h += Item("Resultado da classificação", ValorOuTraco(a["resultado"]), "animal-resultado");
  h += "</dl></section>";
  // The lot and where the animal came from.
  h += "<section class=\"bloco\" id=\"lote\"><h2>Lote e origem</h2><dl>";
  // Without a lot, only its dash is shown and `ordem`, `fornecedor` and `propriedade` are not read
  // at all. With a lot those three must be objects, though their fields may be null.
  const json& l = a["lote"];
  if (l.is_null()) {
    h += Item("Lote", "&mdash;", "animal-lote");
  } else {
    h += Item("Lote", LinkLote(l["id"], ValorOuTraco(l["numero"])), "animal-lote");
    h += Item("Ordem na escala", ValorOuTraco(l["sequencia"]), "animal-lote-sequencia");
    h += Item("Destino", ValorOuTraco(l["destino"]) + (l["destinoDescricao"].is_null() ? "" : " - " + Escapa(S(l["destinoDescricao"]))),
              "animal-destino");
    h += Item("Cabeças / registrados", Escapa(S(l["cabecas"])) + " / " + Escapa(S(l["registrados"])), "animal-lote-contagem");
    h += Item("Ordem de compra", ValorOuTraco(a["ordem"]["numero"]) + " (" + Escapa(S(a["ordem"]["id"])) + ")", "animal-ordem");
    const json& f = a["fornecedor"];
    h += Item("Fornecedor", ValorOuTraco(f["nome"]) + "<br>CPF/CNPJ " + ValorOuTraco(f["cpfCnpj"]) + ", inscrição estadual " +
                                ValorOuTraco(f["inscricaoEstadual"]), "animal-fornecedor");
    const json& p = a["propriedade"];
    h += Item("Propriedade rural", ValorOuTraco(p["nome"]) + " (" + ValorOuTraco(p["cidade"]) + "/" + ValorOuTraco(p["uf"]) + ")<br>CNPJ " + ValorOuTraco(p["cnpj"]) +
                                       ", inscrição estadual " + ValorOuTraco(p["inscricaoEstadual"]), "animal-propriedade");
  }
  // The animal's own document decides the GTA. If it exists but has no GTA the dash stays, with no
  // fallback to the lot. Only an animal without a document gets the lot's list, marked as such:
  // "123" and "124" become "123, 124 (do lote)".
  const json& d = a["documento"];
  std::string gta = "&mdash;";
  if (!d.is_null())
    gta = ValorOuTraco(d["gta"]) + (d["gtaSerie"].is_null() ? "" : " série " + Escapa(S(d["gtaSerie"])));
  else if (a.contains("gtasDoLote") && !a["gtasDoLote"].empty()) {
    // The dash has to go first, or the join below would take it for a first entry and begin with a
    // dash and a comma.
    gta.clear();
    for (const json& g : a["gtasDoLote"]) gta += (gta.empty() ? "" : ", ") + Escapa(S(g));
    gta += " (do lote)";
  }
  h += Item("GTA", gta, "animal-gta");
  h += "</dl></section>";
  // What the document declares beside what was entered.
  h += "<section class=\"bloco\" id=\"classificacao\"><h2>Documento e classificação</h2>";
  // Two different absences: no document at all is said in words, while a document without a number
  // shows the dash.
  h += "<p>Documento (D.I.A.): <strong id=\"animal-documento\">" + (d.is_null() ? "sem documento" : ValorOuTraco(d["numero"])) +
       "</strong></p>";
  const json& inf = a["informado"];
  // Compares the finished HTML texts, so a difference in spelling or case counts too. A row is
  // highlighted only when both sides have a value: 24 against 30 months is marked, a dash against
  // 30 is not. The literal dash must stay identical to the one ValorOuTraco returns, or missing
  // values would start to count as differences.
  auto linha = [&](const char* o, const std::string& doc, const std::string& entrada) {
    const bool difere = !d.is_null() && doc != "&mdash;" && entrada != "&mdash;" && doc != entrada;
    return std::string("<tr") + (difere ? " class=\"alerta\"" : "") + "><th scope=\"row\">" + o + "</th><td>" + doc +
           "</td><td>" + entrada + "</td></tr>";
  };
  h += "<table id=\"comparacao\"><thead><tr><th scope=\"col\"></th><th scope=\"col\">Declarado no documento</th>"
       "<th scope=\"col\">Informado no abate</th></tr></thead><tbody>";
  h += linha("Sexo", d.is_null() ? "&mdash;" : ValorOuTraco(d["sexo"]), ValorOuTraco(inf["sexo"]));
  h += linha("Idade (meses)", d.is_null() ? "&mdash;" : ValorOuTraco(d["idadeMeses"]), ValorOuTraco(inf["idadeMeses"]));
  // The age band has no declared counterpart to compare, so this row is written directly, with a
  // fixed dash on the document's side.
  h += "<tr><th scope=\"row\">Faixa de idade</th><td>&mdash;</td><td>" + ValorOuTraco(inf["idade"]) + "</td></tr>";
  h += linha("Raça", d.is_null() ? "&mdash;" : ValorOuTraco(d["raca"]), ValorOuTraco(inf["raca"]));
  h += "</tbody></table></section>";
  // Anomalies.
  h += "<section class=\"bloco\" id=\"anomalias\"><h2>Anomalias</h2>";
  if (a["anomalias"].empty()) {
    h += "<p>Nenhuma anomalia.</p>";
  } else {
    h += "<table id=\"lista-anomalias\"><thead><tr><th scope=\"col\">Motivo</th><th scope=\"col\">Descrição</th>"
         "<th scope=\"col\">Ponto de controle</th><th scope=\"col\">Resultado</th></tr></thead><tbody>";
    // An anomaly that comes from the document shows that word in place of a control point.
    for (const json& x : a["anomalias"])
      h += "<tr class=\"alerta\"><td>" + ValorOuTraco(x["motivo"]) + "</td><td>" + ValorOuTraco(x["descricao"]) + "</td><td>" +
           (S(x["origem"]) == "documento" ? std::string("documento") : ValorOuTraco(x["pontoControle"])) + "</td><td>" +
           ValorOuTraco(x["resultado"]) + "</td></tr>";
    h += "</tbody></table>";
  }
  h += "</section>";
  // Labels, redrawn from their layouts.
  h += "<section class=\"bloco\" id=\"etiquetas\"><h2>Etiquetas</h2>";
  if (a["etiquetas"].empty()) h += "<p>A empresa não imprime etiquetas para este animal.</p>";
  for (const json& e : a["etiquetas"]) {
    h += "<figure><figcaption>" + Escapa(S(e["titulo"])) + " (layout " + Escapa(S(e["layout"])) + ")</figcaption>";
    // The picture is not embedded: the browser asks for it separately, by record and label type.
    // Without `desenho`, or with it false, a sentence takes the image's place, so no request is
    // made for a label that cannot be drawn.
    if (e.value("desenho", false))
      h += "<img class=\"etiqueta\" alt=\"" + Escapa(S(e["titulo"])) + "\" src=\"etiqueta.png?registro=" +
           Escapa(S(a["id"])) + "&amp;tipo=" + Escapa(S(e["tipo"])) + "\">";
    else
      h += "<p>Layout de texto (largura fixa): sem desenho.</p>";
    h += "</figure>";
  }
  h += "</section>";
  // The EcoTrace report.
  const json& r = a["relato"];
  h += "<section class=\"bloco\" id=\"relato\"><h2>Relato ao EcoTrace</h2>";
  h += "<p>Identificador: <code>" + ValorOuTraco(r["identificador"]) + "</code></p>";
  // The queued sending and the log of exchanges are independent: either can be present without the
  // other.
  if (!r["saida"].is_null()) {
    const json& s = r["saida"];
    h += "<h3>Envio depois</h3><dl>";
    h += Item("Situação", ValorOuTraco(s["situacao"]), "relato-situacao");
    h += Item("Tentativas", ValorOuTraco(s["tentativas"]), "relato-tentativas");
    h += Item("Criado", ValorOuTraco(s["criada"]));
    h += Item("Enviado", ValorOuTraco(s["enviada"]));
    // The next attempt is shown only while the sending is pending; in any other state the row is
    // left out.
    if (S(s["situacao"]) == "pendente") h += Item("Próxima tentativa", ValorOuTraco(s["proximaTentativa"]));
    h += Item("Última resposta", Bruto(s["resposta"]));
    h += Item("Corpo enviado", Bruto(s["enviado"]));
    h += "</dl>";
  }
  // Both branches use the id relato-log, on a paragraph or on a list, so a script finds the
  // element either way and it occurs once per page.
  if (r["log"].empty()) {
    h += "<p id=\"relato-log\">Nenhuma troca com o serviço registrada para este animal.</p>";
  } else {
    h += "<h3>Trocas com o serviço</h3><ol id=\"relato-log\" class=\"lista\">";
    for (const json& g : r["log"])
      h += "<li><strong>" + ValorOuTraco(g["situacao"]) + "</strong> " + ValorOuTraco(g["quando"]) + " (" + ValorOuTraco(g["recurso"]) + "): " +
           ValorOuTraco(g["mensagem"]) + "<details><summary>Corpo enviado e resposta</summary>" + Bruto(g["enviado"]) +
           Bruto(g["resposta"]) + "</details></li>";
    h += "</ol>";
  }
  h += "</section></div>";
  // The title takes raw text, not ValorOuTraco, because Moldura escapes it and would escape the
  // dash's entity a second time.
  return Moldura("Animal " + S(a["brinco"]) + " - sequência " + S(a["sequencia"]) + " de " + DataTexto(a["data"]), h,
                 busca);
}

// Takes the object of Rastreio::Lote, which is null for an unknown lot and must be checked
// beforehand. The search box of this page starts empty.
std::string PaginaLote(const json& l) {
  std::string h = "<div class=\"grade\"><section class=\"bloco\" id=\"lote\"><h2>Lote</h2><dl>";
  h += Item("Data", DataOuTraco(l["data"]));
  h += Item("Empresa", Escapa(S(l["empresa"]["codigo"])) + " - " + Escapa(S(l["empresa"]["nome"])));
  h += Item("Ordem na escala", ValorOuTraco(l["sequencia"]));
  h += Item("Destino", ValorOuTraco(l["destino"]));
  h += Item("Ordem de compra", ValorOuTraco(l["ordem"]));
  h += Item("Fornecedor", ValorOuTraco(l["fornecedor"]));
  h += Item("Propriedade rural", ValorOuTraco(l["propriedade"]));
  // Whether the lot is complete and how many are awaited come ready in the JSON; nothing is
  // subtracted here. With 40 heads, 37 records and `aguarda` 3 it reads "40 / 37 (aguarda 3)".
  // `aguarda` is read only when the lot is not complete.
  h += Item("Cabeças / registrados",
            "<span class=\"grande\">" + Escapa(S(l["cabecas"])) + " / " + Escapa(S(l["registrados"])) + "</span>" +
                (l.value("completo", false) ? " (completo)" : " (aguarda " + Escapa(S(l["aguarda"])) + ")"),
            "lote-contagem");
  h += Item("Animais com anomalia", Escapa(S(l["animaisComAnomalia"])), "lote-anomalias");
  h += "</dl></section>";
  h += "<section class=\"bloco\" id=\"aguardando\"><h2>Documentos aguardando</h2>";
  if (l["documentosAguardando"].empty()) {
    h += "<p>Nenhum documento aguardando.</p>";
  } else {
    h += "<p>" + std::to_string(l["documentosAguardando"].size()) + " documentos sem registro de abate.</p>"
         "<table><thead><tr><th scope=\"col\">Documento</th><th scope=\"col\">Sexo</th><th scope=\"col\">GTA</th>"
         "</tr></thead><tbody>";
    for (const json& d : l["documentosAguardando"])
      h += "<tr><td>" + ValorOuTraco(d["numero"]) + "</td><td>" + ValorOuTraco(d["sexo"]) + "</td><td>" + ValorOuTraco(d["gta"]) + "</td></tr>";
    h += "</tbody></table>";
  }
  h += "</section><section class=\"bloco\" id=\"animais\"><h2>Animais</h2>";
  if (l["animais"].empty()) {
    h += "<p>Nenhum animal registrado neste lote.</p>";
  } else {
    h += "<table><thead><tr><th scope=\"col\">Seq.</th><th scope=\"col\">Brinco</th><th scope=\"col\">Documento</th>"
         "<th scope=\"col\">Resultado</th><th scope=\"col\">Estação</th><th scope=\"col\">Hora</th>"
         "<th scope=\"col\">Anomalias</th></tr></thead><tbody>";
    for (const json& a : l["animais"]) {
      std::string anom;
      // Here each anomaly is a single value, not an object with fields as on the animal's page.
      // The joined text also decides the highlight, which falls on this cell alone and not on the
      // whole row.
      for (const json& m : a["anomalias"]) anom += (anom.empty() ? "" : ", ") + Escapa(S(m));
      h += "<tr data-registro=\"" + Escapa(S(a["id"])) + "\"><td>" + LinkAnimal(a["id"], ValorOuTraco(a["sequencia"])) +
           "</td><td class=\"brinco\">" + LinkAnimal(a["id"], ValorOuTraco(a["brinco"])) + "</td><td>" + ValorOuTraco(a["documento"]) +
           "</td><td>" + ValorOuTraco(a["resultado"]) + "</td><td>" + ValorOuTraco(a["estacao"]) + "</td><td>" + ValorOuTraco(a["hora"]) + "</td><td" +
           (anom.empty() ? "" : " class=\"alerta\"") + ">" + anom + "</td></tr>";
    }
    h += "</tbody></table>";
  }
  h += "</section></div>";
  return Moldura("Lote " + S(l["numero"]) + " de " + DataTexto(l["data"]), h, "");
}

}  // namespace morva::painel
