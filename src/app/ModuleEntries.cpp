// The four entries the host calls, with C linkage and the old argument shapes. Errors are not
// caught here: they reach the host, as the host expects.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "controlpoint/TDiarioOperador.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Modulo.h"
#include "platform/print/PrinterPort.h"
#include "platform/zplpreview/ZplPreview.h"
#include "qt/QtApplication.h"

namespace {

morva::Modulo* modulo = nullptr;
// The operator's journal, when the host names one in MORVA_JOURNAL (morva-host --journal).
std::unique_ptr<morva::controlpoint::TDiarioOperador> diario;

// Module load: Global_Library exists (closed) and the short date format is set.
__attribute__((constructor)) void CarregaModulo() {
  modulo = new morva::Modulo();
  // A label written to the label folder (the demo's) gets its picture beside it, as the
  // station's printer would print it (its resolution; 203 dpi where the job does not say) on
  // the station's label stock (MORVA_ETIQUETA_MM) where the program does not give its size.
  morva::print::SetLabelPreview([](std::string_view programa, int dpi) {
    return morva::zplpreview::DesenhaZpl(std::string(programa), dpi > 0 ? dpi : 203,
                                         morva::zplpreview::TamanhoEtiquetaEstacao())
        .png;
  });
  modulo->criaTela = [] {
    auto tela = std::make_unique<morva::controlpoint::TF_PontoControleRastreabilidade1>(
        modulo->Global_Library().DBXConnection());
    const char* caminho = std::getenv("MORVA_JOURNAL");
    if (caminho && *caminho) {
      if (!diario) diario = std::make_unique<morva::controlpoint::TDiarioOperador>(caminho);
      tela->diario = diario.get();
    }
    return tela;
  };
}

}  // namespace

extern "C" {

// First and second arguments are ignored; the third is the connection parameter text.
void DBSyncXE(void*, void*, const char* parametros) {
  morva::qt::EnsureApplication();
  modulo->DBSyncXE(parametros ? parametros : "");
}

void SetEmpresa(double empresa) { modulo->SetEmpresa(empresa); }

// The first argument is ignored; only the lowest byte of the modal flag counts.
void Ex_F_PontoControleRastreabilidade1(void*, uint32_t modal) {
  morva::qt::EnsureApplication();
  modulo->Ex_F_PontoControleRastreabilidade1(modal);
}

void LibExit() {
  modulo->LibExit();
  diario.reset();
}

}  // extern "C"
