/*
 * Turns one label layout into PNG files and, when a port is given, into printed labels from the
 * same run of the engine. PreviewLabel settles the dots per inch first, then gathers the programs
 * the engine hands to its callback, and starts drawing once the engine has returned. Printing
 * therefore comes before drawing, and a failure while drawing or writing leaves labels already
 * sent.
 */
#include "tools/morva-hostdb/LabelPreview.h"

#include <filesystem>
#include <ostream>
#include <vector>

#include "host/Utilitarios.h"
#include "labels/CanalImpressora.h"
#include "labels/ResolucaoImpressora.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/zplpreview/ZplPreview.h"

namespace morva::tool {
namespace {

std::string Lista(const std::vector<std::string>& itens) {
  std::string r;
  for (const std::string& i : itens) r += (r.empty() ? "" : ", ") + i;
  return r;
}

}  // namespace

// The number goes between stem and extension and the folder is kept: "out/et.png" with n = 3 gives
// "out/et-3.png". Just the last extension is split off, so "a.b.png" with n = 2 gives "a.b-2.png".
std::string ArquivoDaPrevia(const std::string& arquivo, int n) {
  if (n <= 1) return arquivo;
  const std::filesystem::path p(arquivo);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string())).string();
}

int PreviewLabel(db::Connection& c, db::Query& query, const std::string& layout, double idLayout,
                 const std::string& porta, const std::string& arquivo, std::ostream& out) {
  const std::string codigo = labels::CodigoResolucaoEstacao(c, NomeEstacao());
  const int dpi = labels::DpiDaResolucao(codigo);
  // Checked before the engine runs, so an unsupported resolution stops the command with nothing
  // printed and no file written.
  if (dpi == 0)
    throw MorvaError("A impressora desta estação (" + NomeEstacao() + ") tem a resolução \"" + codigo +
                     "\", que não é 1 (203 dpi), 2 (300 dpi) nem 3 (600 dpi): o layout não tem modelo para ela");
  const zplpreview::TamanhoEtiqueta estoque = zplpreview::TamanhoEtiquetaEstacao();
  std::vector<std::string> programas;
  labels::ImprimirEtiquetaLayout(c, query, porta, "", idLayout,
                                 [&](const std::string& programa, const std::string& p) {
                                   // Sending comes before storing: if it raises, the exception
                                   // leaves PreviewLabel and no picture is drawn.
                                   if (!p.empty()) labels::EnviarImpressora(programa, p);
                                   programas.push_back(programa);
                                 });
  if (!porta.empty()) out << "Etiqueta do layout " << layout << " enviada para " << porta << "\n";
  const int total = static_cast<int>(programas.size());
  for (int i = 0; i < total; ++i) {
    const zplpreview::PreviaEtiqueta previa = zplpreview::DesenhaZpl(programas[static_cast<size_t>(i)], dpi, estoque);
    const std::string destino = ArquivoDaPrevia(arquivo, i + 1);
    GravaArquivoSemSeguirLinks(destino, previa.png, 0644);
    out << "Prévia " << (total > 1 ? std::to_string(i + 1) + " de " + std::to_string(total) + " " : "")
        << "do layout " << layout << " (" << dpi << " dpi, " << previa.largura << " x " << previa.altura
        << " pontos) gravada em " << destino << "\n";
    // What is not drawn is always said: a preview never hides a part of the label.
    if (!previa.naoDesenhados.empty())
      out << "  Comandos fora do subconjunto da prévia, não desenhados: " << Lista(previa.naoDesenhados)
          << "\n";
  }
  return 0;
}

}  // namespace morva::tool
