/*
 * Gives forms their Qt side: windows, modal runs, message and input boxes, sound, clipboard and
 * descriptor watching. A form's window is built the first time it is shown and stays in windows_
 * until Forget. Showing resets the modal result, lets the form start up, then syncs the window
 * from the model; Closed ends a modal run, and the result is read from the form. Once RequestQuit
 * has set its flag on the application object, boxes answer as cancelled and no further form is
 * opened.
 */
#include "qt/QtServices.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <vector>

#include "platform/forms/Keys.h"
#include "platform/forms/TForm.h"
#include "qt/QtFormWindow.h"
#include "qt/TextoQt.h"

namespace morva::qt {

using namespace forms;

namespace {

// Turns the clicked button into the model's code: No in a YesNo box gives mr::No, and a button
// outside these four gives mr::None.
int ToModalResult(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return mr::Ok;
    case QMessageBox::Cancel: return mr::Cancel;
    case QMessageBox::Yes: return mr::Yes;
    case QMessageBox::No: return mr::No;
    default: return mr::None;
  }
}
}  // namespace

QtServices::QtServices() = default;
QtServices::~QtServices() = default;

// Keeps exceptions from escaping into Qt's event loop, which cannot carry them. They end here as
// an error box, and the caller goes on as if acao had returned.
void Protegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const std::exception& e) {
    ScreenServices::Current().MessageBox(e.what(), "Erro", MsgIcon::Error, MsgButtons::Ok);
  } catch (...) {
    ScreenServices::Current().MessageBox("Erro desconhecido", "Erro", MsgIcon::Error, MsgButtons::Ok);
  }
}

QtServices& Services() {
  static QtServices services;
  return services;
}

namespace {
constexpr const char* kQuitProperty = "morvaQuitRequested";
}

bool QtServices::QuitRequested() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->property(kQuitProperty).toBool();
}

void QtServices::RequestQuit() {
  // The flag comes first, so a question asked by a closing form returns at once instead of holding
  // up the quit.
  if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kQuitProperty, true);
  // Every form closes as its own close would (readers stored and closed); a modal loop ends.
  QApplication::closeAllWindows();
  // Works on a copy because Close can lead to Forget, which erases from windows_. The count check
  // comes before form is dereferenced.
  std::vector<TForm*> forms;
  for (const auto& entry : windows_) forms.push_back(entry.first);
  for (TForm* form : forms)  // a closing form may forget another's window
    if (windows_.count(form) && !form->Closed()) form->Close();
}

int QtServices::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
  // Cancel comes back even for Ok and YesNo boxes, so a caller must not take "not No" as Yes.
  if (QuitRequested()) return mr::Cancel;
  QMessageBox box;
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  return ToModalResult(static_cast<QMessageBox::StandardButton>(box.exec()));
}

std::optional<std::string> QtServices::InputBox(const std::string& title, const std::string& prompt,
                                                const std::string& defaultText) {
  if (QuitRequested()) return std::nullopt;
  bool ok = false;
  const QString text = QInputDialog::getText(nullptr, Q(title), Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
  // Cancelling gives nullopt; accepting an empty field gives an empty string.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

QtFormWindow& QtServices::WindowOf(TForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) it = windows_.emplace(&form, std::make_unique<QtFormWindow>(form)).first;
  return *it->second;
}

void QtServices::Show(TForm& form) {
  if (QuitRequested()) return;
  QtFormWindow& w = WindowOf(form);
  // Reset before MarkShown, so a result set during start-up survives.
  form.modalResult = mr::None;
  form.MarkShown();
  if (QuitRequested()) {  // asked while the form was starting up
    form.Close();
    return;
  }
  w.Sync();
  w.show();
  w.Sync();
  Refresh();
}

int QtServices::RunModal(TForm& form) {
  if (QuitRequested()) {
    form.modalResult = mr::Cancel;
    return form.modalResult;
  }
  QtFormWindow& w = WindowOf(form);
  form.modalResult = mr::None;
  // Qt applies a changed modality only when a window is shown, so this precedes show.
  w.setWindowModality(Qt::ApplicationModal);
  form.MarkShown();
  if (QuitRequested() && !form.Closed()) form.Close();  // asked while the form was starting up
  // A form closed during start-up must not enter the loop: the EndModal meant to stop it would
  // already have passed.
  if (form.Closed()) return form.modalResult;
  w.Sync();
  w.show();
  w.Sync();
  Refresh();
  w.RunModal();
  return form.modalResult;
}

// Hides the window but keeps it in windows_, so the form can be shown again.
void QtServices::Closed(TForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  it->second->hide();
  it->second->EndModal();
}

void QtServices::Forget(TForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  it->second->EndModal();
  // Deletion waits for the event loop, since one of the window's own handlers may still be on the
  // stack.
  it->second.release()->deleteLater();
  windows_.erase(it);
}

void QtServices::Beep() { QApplication::beep(); }

// True means a player was started, not that the sound played. The second player is tried only when
// the first is not installed.
bool QtServices::PlayWave(const std::string& path) {
  for (const char* player : {"paplay", "aplay"}) {
    const QString exe = QStandardPaths::findExecutable(player);
    if (!exe.isEmpty()) return QProcess::startDetached(exe, {Q(path)});
  }
  return false;
}

// The notifier fires again while data is left unread, so onReadable has to consume it. Refresh
// follows even after an exception, as the callback may have changed any form.
void QtServices::WatchDescriptor(int fd, std::function<void()> onReadable) {
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, cb = std::move(onReadable)] {
    Protegido(cb);
    Refresh();
  });
  notifiers_[fd] = std::move(notifier);
}

void QtServices::UnwatchDescriptor(int fd) {
  auto it = notifiers_.find(fd);
  if (it == notifiers_.end()) return;
  // Disabling stops further calls at once, while deleteLater lets a callback unwatch its own
  // descriptor.
  it->second->setEnabled(false);
  it->second.release()->deleteLater();
  notifiers_.erase(it);
}

std::string QtServices::ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

void QtServices::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

// repaint draws immediately, so progress shows even while the caller keeps the event loop busy.
void QtServices::PaintNow() {
  Refresh();
  for (auto& [form, window] : windows_)
    if (window && window->isVisible()) window->repaint();
}

// Syncs every window because one form's event can change another's model. Sync must not lead to
// Forget, which would erase the entry being visited.
void QtServices::Refresh() {
  for (auto& [form, window] : windows_)
    if (window) window->Sync();
}

}  // namespace morva::qt
