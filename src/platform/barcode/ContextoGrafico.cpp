#include "platform/barcode/ContextoGrafico.h"

#include <QGuiApplication>

namespace morva::barcode {

void GaranteContextoGrafico() {
  if (QCoreApplication::instance()) return;
  // The arguments live as long as the application, which lives until the process ends: a
  // GUI application destroyed among static objects may take fonts it no longer owns with it.
  static int argc = 3;
  static char nome[] = "morva", opcao[] = "-platform", plataforma[] = "offscreen";
  static char* argv[] = {nome, opcao, plataforma, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace morva::barcode
