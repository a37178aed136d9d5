#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/FolhaComandos.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LeituraCodigos.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/LinhaDeComando.h"
#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {
namespace {

class CommandSheetDb : public test::BackendTest {};

TEST_P(CommandSheetDb, EveryBarcodeOfTheSheetReadsBackAsACommandTheRouterAccepts) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 4;
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  const std::string pdf = testing::TempDir() + "/comandos-" + GetParam() + ".pdf";
  std::ostringstream out;
  ASSERT_EQ(RunCommandSheet(Parse({"command-sheet", database_->params().server, "--company", "1", pdf}), out), 0);
  EXPECT_NE(out.str().find("gravada em " + pdf), std::string::npos) << out.str();

  std::vector<std::string> lidos;
  for (const test::CodigoLido& c : test::LeCodigosPdf(pdf)) {
    EXPECT_EQ(c.formato, "Code128") << c.texto;
    lidos.push_back(c.texto);
  }
  std::sort(lidos.begin(), lidos.end());
  // Exactly the sheet's codes: none lost, none misread, none twice.
  TGlobal_Library library;
  library.Open(database_->params(), "1");
  const controlpoint::TFolhaComandos folha = controlpoint::MontaFolhaComandos(library.DBXConnection(), 1);
  std::vector<std::string> esperados;
  for (const auto& s : folha.secoes)
    for (const auto& c : s.comandos) esperados.push_back(c.codigo);
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(lidos, esperados);
  EXPECT_NE(out.str().find("(" + std::to_string(esperados.size()) + " códigos)"), std::string::npos) << out.str();

  // Every command of the router is on it: whole texts as they are, value commands with values
  // of the company's lists; scanned, each is a command, never an ear tag.
  const std::set<std::string> naFolha(lidos.begin(), lidos.end());
  for (const controlpoint::TComandoLeitura& c : controlpoint::ComandosLeitura()) {
    if (c.valor == controlpoint::TValorComando::Nenhum) {
      EXPECT_TRUE(naFolha.count(c.texto)) << c.texto;
    } else if (c.valor != controlpoint::TValorComando::Brinco) {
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

TEST_P(CommandSheetDb, ACompanyThatDoesNotExistGivesNoSheet) {
  hostdb::DemoOptions o;
  o.days = 1;
  o.animalsPerDay = 4;
  hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  const std::string pdf = testing::TempDir() + "/comandos-nenhuma-" + GetParam() + ".pdf";
  std::ostringstream out;
  EXPECT_THROW(RunCommandSheet(Parse({"command-sheet", database_->params().server, "--company", "99", pdf}), out),
               MorvaError);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_THROW(RunCommandSheet(Parse({"command-sheet", database_->params().server, pdf}), out), UsageError);
}

MORVA_INSTANTIATE_BACKENDS(CommandSheetDb);

}  // namespace
}  // namespace morva::tool
