/*
 * Creates the Qt application when the process has none and makes the Qt screen services current on
 * every call.
 */
#include "qt/QtApplication.h"

#include <QApplication>

#include "qt/QtServices.h"

namespace morva::qt {

void EnsureApplication() {
  if (!QCoreApplication::instance()) {
    // Static, because QApplication refers to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "morva";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
  }
  forms::ScreenServices::SetCurrent(&Services());
}

}  // namespace morva::qt
