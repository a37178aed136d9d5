#include "qt/QtApplication.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "platform/forms/TForm.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"

namespace morva::qt {

void EnsureApplication() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "morva";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
  }
  forms::ScreenServices::SetCurrent(&Services());
}

int RunEventLoop() { return QCoreApplication::instance() ? QCoreApplication::exec() : 0; }

bool SaveScreenshot(const std::string& path) {
  for (const auto& [form, window] : Services().Windows()) {
    if (!window || !window->isVisible()) continue;
    window->Sync();
    const QPixmap body = window->grab();
    // The caption, as the window frame shows it (an offscreen window has no frame).
    const int bar = 28;
    QImage image(body.width(), body.height() + bar, QImage::Format_ARGB32);
    image.fill(QColor(0x1f, 0x3a, 0x60));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRect(10, 0, body.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawPixmap(0, bar, body);
    p.end();
    return image.save(QString::fromStdString(path), "PNG");
  }
  return false;
}

void CloseAllScreens() {
  std::vector<QtFormWindow*> open;
  for (const auto& [form, window] : Services().Windows())
    if (window && window->isVisible()) open.push_back(window.get());
  for (QtFormWindow* w : open) w->close();
}

}  // namespace morva::qt
