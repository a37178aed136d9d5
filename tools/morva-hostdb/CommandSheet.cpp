// command-sheet: the printed sheet of the barcode commands an operator scans.
#include <ostream>

#include "controlpoint/FolhaComandos.h"
#include "host/TGlobal_Library.h"
#include "platform/barcodesheet/FolhaCodigos.h"
#include "platform/core/DateTime.h"
#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {

// Writes a PDF with the company's command barcodes, section by section. --company must be given,
// so the fallback "1" passed to CompanyOption is not used here.
int RunCommandSheet(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 2 || !cl.Has("company"))
    throw UsageError("Uso: morva-hostdb command-sheet SERVIDOR --company N ARQUIVO.pdf");
  const std::string codigo = CompanyOption(cl, "1");
  TGlobal_Library library;
  library.Open(Login(cl, cl.args[0]), codigo);
  // CompanyOption allows at most nine digits, so this conversion cannot overflow.
  const controlpoint::TFolhaComandos comandos =
      controlpoint::MontaFolhaComandos(library.DBXConnection(), std::stoll(codigo));
  barcodesheet::FolhaCodigos folha;
  folha.titulo = "Comandos do Ponto de Controle da Rastreabilidade #1";
  folha.subtitulo = comandos.empresa + " - " + DateTime::Now().Format("dd/mm/yyyy");
  size_t total = 0;
  for (const controlpoint::TSecaoFolhaComandos& s : comandos.secoes) {
    barcodesheet::SecaoFolha secao{s.titulo, {}};
    for (const controlpoint::TComandoFolha& c : s.comandos) secao.codigos.push_back({c.codigo, c.legenda});
    // Counted before the move below, after which secao no longer holds its codes.
    total += secao.codigos.size();
    folha.secoes.push_back(std::move(secao));
  }
  // The PDF is built in full before the file is written, so a failure while drawing it leaves an
  // existing file alone.
  GravaArquivoSemSeguirLinks(cl.args[1], barcodesheet::FolhaPdf(folha), 0644);
  out << "Folha de comandos de " << comandos.empresa << " (" << total << " códigos) gravada em " << cl.args[1]
      << "\n";
  // Commands left off the sheet are named to the operator, one per line.
  for (const std::string& d : comandos.deixados) out << "  Fora da folha: " << d << "\n";
  return 0;
}

}  // namespace morva::tool
