/*
 * Offers the event loop, repeating timers, quitting and the visible window to callers that do not
 * include Qt. The window functions take the first visible top-level widget with a title, so
 * untitled ones such as popups are passed over. RequestQuit tells both the screen services and Qt,
 * because Qt's own quit has no effect on a loop that has not started; RunEventLoop asks the
 * services before it enters the loop.
 */
#include "qt/HostLoop.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "qt/QtApplication.h"
#include "qt/QtServices.h"

namespace morva::qt {
namespace {

QtMessageHandler previousHandler = nullptr;

void DropStartupNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const char* kNoise[] = {"QStandardPaths: XDG_RUNTIME_DIR not set",
                                 "QStandardPaths: runtime directory",
                                 "This plugin does not support propagateSizeHints()",
                                 "This plugin does not support raise()",
                                 "This plugin does not support grabbing the keyboard"};
  // Matched by beginning, since the rest of a notice can vary; critical and fatal messages pass
  // whatever their text.
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
    for (const char* noise : kNoise)
      if (message.startsWith(QLatin1String(noise))) return;
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void QuietStartupNoise() { previousHandler = qInstallMessageHandler(DropStartupNoise); }

void WatchForHost(int fd, std::function<void()> onReadable) {
  // The application owns the notifier, so it has to exist by now. Qt signals again while unread
  // data remains, so the callback must read the descriptor.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [cb = std::move(onReadable)] { cb(); });
}

void RepeatUntil(int ms, std::function<bool()> tick) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, cb = std::move(tick)] {
    if (cb()) {
      timer->stop();
      // This runs inside the timer's own signal, so the deletion, which also frees the callback,
      // waits until control is back in the loop.
      timer->deleteLater();
    }
  });
  timer->start(ms);
}

void CloseAllWindows() { QApplication::closeAllWindows(); }

void RequestQuit() {
  Services().RequestQuit();
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

int RunEventLoop() {
  if (Services().QuitRequested()) return 0;
  return QCoreApplication::instance() ? QCoreApplication::exec() : 0;
}

std::string VisibleWindowTitle() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->windowTitle().isEmpty()) return w->windowTitle().toStdString();
  return {};
}

void ShowWarningWindow(const std::string& title, const std::string& text) {
  EnsureApplication();
  // Offscreen, the box would wait for an OK that no one can press. EnsureApplication comes first
  // because the platform name is known once the application exists.
  if (Offscreen()) return;
  QMessageBox::warning(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

bool ResizeVisibleWindow(int width, int height) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowTitle().isEmpty()) continue;
    w->resize(width, height);
    return true;
  }
  return false;
}

Screenshot SaveScreenshot(const std::string& path) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowTitle().isEmpty()) continue;
    const QPixmap body = w->grab();
    const int bar = 28;
    // The caption bar goes on top of the grabbed body: an 800x600 window gives an 800x628 picture.
    QImage image(body.width(), body.height() + bar, QImage::Format_ARGB32);
    image.fill(QColor(0x1f, 0x3a, 0x60));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(QRect(10, 0, body.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.drawPixmap(0, bar, body);
    p.end();
    return image.save(QString::fromStdString(path), "PNG") ? Screenshot::Saved : Screenshot::Failed;
  }
  return Screenshot::NoWindowYet;
}

}  // namespace morva::qt
