#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/forms/ScreenServices.h"

class QSocketNotifier;

namespace morva::qt {

class QtFormWindow;

// The screen services with real Qt dialogs and windows.
class QtServices : public forms::ScreenServices {
 public:
  QtServices();
  ~QtServices() override;

  int MessageBox(const std::string& text, const std::string& caption, forms::MsgIcon icon,
                 forms::MsgButtons buttons) override;
  std::optional<std::string> InputBox(const std::string& title, const std::string& prompt,
                                      const std::string& defaultText) override;
  void Show(forms::TForm& form) override;
  void Closed(forms::TForm& form) override;
  void Forget(forms::TForm& form) override;
  void Beep() override;
  bool PlayWave(const std::string& path) override;
  void WatchDescriptor(int fd, std::function<void()> onReadable) override;
  void UnwatchDescriptor(int fd) override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  void Refresh() override;
  void PaintNow() override;

  // The window of a form, created on first use.
  QtFormWindow& WindowOf(forms::TForm& form);
  const std::map<forms::TForm*, std::unique_ptr<QtFormWindow>>& Windows() const { return windows_; }

  // The host asked the session to end (a signal): every open window closes, and from then on
  // no window or dialog opens, so a handler that was waiting on a notice unwinds at once.
  // The request is kept on the application object, which the host and the module share (each
  // carries its own copy of these services).
  void RequestQuit();
  bool QuitRequested() const;

 protected:
  int RunModal(forms::TForm& form) override;

 private:
  std::map<forms::TForm*, std::unique_ptr<QtFormWindow>> windows_;
  std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
};

QtServices& Services();

// Runs a screen's handling of one event; a failure that escapes it is shown in the standard
// error box (its text unchanged) instead of unwinding through the event loop.
void Protegido(const std::function<void()>& acao);

}  // namespace morva::qt
