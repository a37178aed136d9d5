#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morva::forms {

class TForm;

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };

// What a screen needs from a person or the desktop. The Qt layer implements it with real
// widgets; tests implement it with scripted answers. One instance is current per process.
class ScreenServices {
 public:
  virtual ~ScreenServices() = default;

  // A message box; returns the modal result of the button pressed.
  virtual int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                         MsgButtons buttons) = 0;
  // An input box; nullopt when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& title, const std::string& prompt,
                                              const std::string& defaultText) = 0;
  // Shows a form and returns at once.
  virtual void Show(TForm& form) = 0;
  // Shows a form and returns its modal result once it is closed. While it is open its input
  // runs and every other form's waits (TForm::ModalScope).
  int ShowModal(TForm& form);
  // The form closed itself (hide it, end its modal loop).
  virtual void Closed(TForm& form) = 0;
  // The form is being destroyed.
  virtual void Forget(TForm& form) = 0;
  virtual void Beep() = 0;
  // Plays a wave file; false when it could not.
  virtual bool PlayWave(const std::string& path) = 0;
  // Calls `onReadable` on the screen's thread whenever the descriptor has data, until Unwatch.
  virtual void WatchDescriptor(int fd, std::function<void()> onReadable) = 0;
  virtual void UnwatchDescriptor(int fd) = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // The model changed outside an input event (a reading, a timer): repaint.
  virtual void Refresh() = 0;
  // The one way a handler shows its progress during a long wait (another station's lock, the
  // EcoTrace answer): the model is painted at once and no input is taken; keys, readings and
  // ticks that arrive meanwhile stay queued and are handled after the handler, in order. No
  // handler turns the event loop.
  virtual void PaintNow() { Refresh(); }

  static ScreenServices& Current();
  // Installs the services (nullptr: back to the headless defaults); returns the previous.
  static ScreenServices* SetCurrent(ScreenServices* services);

 protected:
  // Shows the form modally until it closes; returns its modal result.
  virtual int RunModal(TForm& form) = 0;
};

// Without a desktop: message boxes answer with their first button, input boxes cancel, forms
// are marked shown and modal ones return Cancel at once, nothing sounds.
class HeadlessServices : public ScreenServices {
 public:
  int MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override;
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override;
  void Show(TForm& form) override;
  void Closed(TForm&) override {}
  void Forget(TForm&) override {}
  void Beep() override {}
  bool PlayWave(const std::string&) override { return false; }
  void WatchDescriptor(int, std::function<void()>) override {}
  void UnwatchDescriptor(int) override {}
  std::string ClipboardText() override { return clipboard_; }
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  void Refresh() override {}

 private:
  std::string clipboard_;

 protected:
  int RunModal(TForm& form) override;
};

}  // namespace morva::forms
