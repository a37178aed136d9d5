/*
 * Checks the printed command sheet by making the PDF and reading its barcodes and text back. The
 * database tests load a small demo plant, run the command-sheet tool against it and compare the
 * PDF with the sheet or the command table that the program itself holds. One test needs no
 * database and lays out a sheet built by hand, long enough to spill over pages. Text comparisons
 * there remove whitespace on both sides, so line wrapping does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/FolhaComandos.h"
#include "host/TGlobal_Library.h"
#include "platform/barcodesheet/FolhaCodigos.h"
#include "platform/core/PrivateFiles.h"
#include "hostdb/DemoPlant.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LeituraCodigos.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/LinhaDeComando.h"
#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {
namespace {

// Adds nothing to BackendTest; it gives the suite its own name for the instantiation at the end.
class CommandSheetDb : public test::BackendTest {};

TEST_P(CommandSheetDb, EveryBarcodeOfTheSheetReadsBackAsACommandTheRouterAccepts) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 4;
  // The raw session is a temporary that ends with this statement, before the tool opens its own.
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  // The backend is part of the name so that the two runs of this test do not write over each
  // other's PDF.
  const std::string pdf = testing::TempDir() + "/comandos-" + GetParam() + ".pdf";
  std::ostringstream out;
  ASSERT_EQ(RunCommandSheet(Parse({"command-sheet", database_->params().server, "--company", "1", pdf}), out), 0);
  EXPECT_NE(out.str().find("gravada em " + pdf), std::string::npos) << out.str();

  std::vector<std::string> lidos;
  for (const test::CodigoLido& c : test::LeCodigosPdf(pdf)) {
    EXPECT_EQ(c.formato, "Code128") << c.texto;
    lidos.push_back(c.texto);
  }
  // Both lists are sorted because the order in which barcodes are found on a page need not be the
  // sheet's order. They stay vectors, not sets, so a code printed twice still makes them differ.
  std::sort(lidos.begin(), lidos.end());
  // Exactly the sheet's codes: none lost, none misread, none twice.
  TGlobal_Library library;
  // The expected codes are built from the same database and for the same company 1 that the tool
  // was given.
  library.Open(database_->params(), "1");
  const controlpoint::TFolhaComandos folha = controlpoint::MontaFolhaComandos(library.DBXConnection(), 1);
  std::vector<std::string> esperados;
  for (const auto& s : folha.secoes)
    for (const auto& c : s.comandos) esperados.push_back(c.codigo);
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(lidos, esperados);
  // The tool's message must state the same number of codes, in the form "(N códigos)".
  EXPECT_NE(out.str().find("(" + std::to_string(esperados.size()) + " códigos)"), std::string::npos) << out.str();

  // Every command of the router is on it: whole texts as they are, value commands with values
  // of the company's lists; scanned, each is a command, never an ear tag.
  const std::set<std::string> naFolha(lidos.begin(), lidos.end());
  // The check runs from the router's table to the sheet, so a command missing from the sheet fails
  // here even though the sheet agrees with itself. Ear tag entries (Brinco) are passed over.
  for (const controlpoint::TComandoLeitura& c : controlpoint::ComandosLeitura()) {
    if (c.valor == controlpoint::TValorComando::Nenhum) {
      EXPECT_TRUE(naFolha.count(c.texto)) << c.texto;
    } else if (c.valor != controlpoint::TValorComando::Brinco) {
      // The concrete values depend on the company's data, so it is enough that one scanned code
      // resolves to a command of the same value kind. The lookup can return null, hence the test
      // before the field is read.
      EXPECT_TRUE(std::any_of(lidos.begin(), lidos.end(), [&c](const std::string& l) {
        const controlpoint::TComandoLeitura* lido = controlpoint::ComandoDaLeitura(l);
        return lido && lido->valor == c.valor;
      })) << c.texto;
    }
  }
  for (const std::string& l : lidos) EXPECT_NE(controlpoint::ComandoDaLeitura(l), nullptr) << l;

  // The captions, the company and the date are text a person reads (and pdftotext finds; it
  // gives "fi" as its ligature).
  const auto [codigo, texto] = test::RunProgram({MORVA_PDFTOTEXT, pdf, "-"});
  EXPECT_EQ(codigo, 0) << texto;
  for (const std::string& parte : {folha.empresa, DateTime::Now().Format("dd/mm/yyyy"), std::string("Lote (F3)"), std::string("(900000)"),
                                   std::string("Fêmea")})
    EXPECT_NE(texto.find(parte), std::string::npos) << parte;
  for (const char* presente : {"900000", "F1", "F11", "S1", "S2", "DMCONTUSAO"}) EXPECT_TRUE(naFolha.count(presente)) << presente;
  for (const char* ausente : {"F10", "F12", "SB"}) EXPECT_FALSE(naFolha.count(ausente)) << ausente;
}

// Text of a PDF page by page (pdftotext), whitespace removed: a caption wrapped over two
// lines still reads whole.
std::vector<std::string> PaginasSemEspacos(const std::string& pdf) {
  // pdftotext ends a page with a form feed, so "A\fB\f" first gives "A", "B" and an empty string,
  // and the trailing empty entry is dropped below. An empty page in the middle stays, which keeps
  // the page numbers right.
  const auto [codigo, texto] = test::RunProgram({MORVA_PDFTOTEXT, pdf, "-"});
  EXPECT_EQ(codigo, 0) << texto;
  std::vector<std::string> paginas(1);
  for (const char ch : texto) {
    // The form feed has to be tested first, because isspace counts it as whitespace too and the
    // page break would be lost.
    if (ch == '\f') {
      paginas.emplace_back();
    } else if (!std::isspace(static_cast<unsigned char>(ch))) {
      paginas.back() += ch;
    }
  }
  while (!paginas.empty() && paginas.back().empty()) paginas.pop_back();
  return paginas;
}

// Applied to the expected caption so that it matches text from PaginasSemEspacos. The lambda takes
// unsigned char because isspace is undefined for negative values, which the bytes of accented
// letters can be.
std::string SemEspacos(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
  return s;
}

// Captions are never cut, however long (pdftotext writes "fi" as its ligature: none here); a section that goes on to another page repeats its
// title there; every code still reads back.
TEST(CommandSheetPdf, CaptionsWholeAndTitlesRepeatedOnEveryPageASectionReaches) {
  // Built by hand so that caption lengths and the number of codes do not depend on a plant's data.
  barcodesheet::FolhaCodigos folha;
  folha.titulo = "Comandos";
  folha.subtitulo = "Teste";
  barcodesheet::SecaoFolha passos{"Passos", {{"F3", "Lote (F3)"}, {"900000", "Confirma (900000)"}}};
  barcodesheet::SecaoFolha motivos{"Motivos", {}};
  // Long enough to need wrapping, and its hyphenated last part offers no blank to break at.
  const std::string longa =
      "Lesão de pele ou couro com área maior que a palma da mão, em qualquer região do animal, vista pelo "
      "inspetor na calha antes da esfola (Registro-de-Inspeção-Federal-número-doze)";
  motivos.codigos.push_back({"DMLESAO", "Lesão de pele ou couro"});
  motivos.codigos.push_back({"DMLONGA", longa});
  // Gives DMM100 to DMM169; with the two codes above, the section holds 72 entries, meant to run
  // past the first page.
  for (int i = 0; i < 70; ++i) motivos.codigos.push_back({"DMM" + std::to_string(100 + i), "Motivo " + std::to_string(i)});
  folha.secoes = {passos, motivos};
  const std::string pdf = testing::TempDir() + "/folha-longa-" + std::to_string(getpid()) + ".pdf";
  GravaArquivoSemSeguirLinks(pdf, barcodesheet::FolhaPdf(folha), 0600);

  const std::vector<std::string> paginas = PaginasSemEspacos(pdf);
  // Fatal, because with a single page the loop over later pages would check nothing.
  ASSERT_GE(paginas.size(), 2u);
  std::string tudo;
  for (const std::string& p : paginas) tudo += p;
  for (const std::string& legenda : {longa, std::string("Lesão de pele ou couro"), std::string("Lote (F3)")})
    EXPECT_NE(tudo.find(SemEspacos(legenda)), std::string::npos) << legenda;
  // The section starts on the first page, so its title there must not be marked as continued. The
  // marker is written without its space because the page text has none.
  EXPECT_EQ(paginas[0].find("Motivos(continuação)"), std::string::npos);
  // Motivos is the last section, so whatever page follows the first belongs to it and must carry
  // the repeated title.
  for (size_t i = 1; i < paginas.size(); ++i)
    EXPECT_NE(paginas[i].find("Motivos(continuação)"), std::string::npos) << "página " << i + 1;
  std::vector<std::string> lidos, esperados;
  for (const test::CodigoLido& c : test::LeCodigosPdf(pdf)) lidos.push_back(c.texto);
  for (const auto& s : folha.secoes)
    for (const auto& c : s.codigos) esperados.push_back(c.codigo);
  std::sort(lidos.begin(), lidos.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(lidos, esperados);
  std::remove(pdf.c_str());
}

// The demo companies' sheets: company 1 on two pages (three before), its reasons' captions
// whole; company 2 without the steps its screen does not show.
TEST_P(CommandSheetDb, TheDemoCompaniesSheetsAreShortAndWhole) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 4;
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  // Both companies live in the one demo database, so the plant is loaded once and only the
  // --company value changes.
  for (const int empresa : {1, 2}) {
    SCOPED_TRACE("empresa " + std::to_string(empresa));
    const std::string pdf = testing::TempDir() + "/comandos-demo-" + std::to_string(empresa) + "-" + GetParam() + ".pdf";
    std::ostringstream out;
    ASSERT_EQ(RunCommandSheet(Parse({"command-sheet", database_->params().server, "--company", std::to_string(empresa), pdf}), out), 0);
    const std::vector<std::string> paginas = PaginasSemEspacos(pdf);
    EXPECT_LE(paginas.size(), 2u);
    std::string tudo;
    for (const std::string& p : paginas) tudo += p;
    EXPECT_NE(tudo.find(SemEspacos("Lesão de pele ou couro")), std::string::npos);
    // A set, since this test asks whether a step is present and not how often.
    std::set<std::string> lidos;
    for (const test::CodigoLido& c : test::LeCodigosPdf(pdf)) lidos.insert(c.texto);
    // count gives 0 or 1 on a set: company 1 must have each of these steps and company 2 none of
    // them.
    for (const char* passo : {"F4", "F9", "F1", "F11", "G1", "T1", "Q1"})
      EXPECT_EQ(lidos.count(passo), empresa == 1 ? 1u : 0u) << passo;
    std::remove(pdf.c_str());
  }
}

TEST_P(CommandSheetDb, ACompanyThatDoesNotExistGivesNoSheet) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 4;
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  const std::string pdf = testing::TempDir() + "/comandos-nenhuma-" + GetParam() + ".pdf";
  std::ostringstream out;
  // An unknown company number is an error of the run, and the file must not appear. Leaving
  // --company out altogether is an error of usage, checked below by its own exception type.
  EXPECT_THROW(RunCommandSheet(Parse({"command-sheet", database_->params().server, "--company", "99", pdf}), out),
               MorvaError);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_THROW(RunCommandSheet(Parse({"command-sheet", database_->params().server, pdf}), out), UsageError);
}

MORVA_INSTANTIATE_BACKENDS(CommandSheetDb);

}  // namespace
}  // namespace morva::tool
