#pragma once

namespace morva::barcode {

// Makes sure the process has the Qt GUI application that fonts and painters need: when none
// exists yet, creates one on the offscreen platform (no display is needed), kept until the
// process ends. A process that already has its own (morva-host) keeps it.
void GaranteContextoGrafico();

}  // namespace morva::barcode
