#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/ScreenServices.h"
#include "platform/forms/TForm.h"

namespace morva::test {

// Screen services with scripted answers, for tests of screens without a desktop. Installed
// as the current services for its lifetime.
class ScriptedServices : public forms::ScreenServices {
 public:
  struct Message {
    std::string text, caption;
    forms::MsgIcon icon;
    forms::MsgButtons buttons;
  };
  ScriptedServices();
  ~ScriptedServices() override;

  // Answers, taken in order; without one a message box answers OK/Yes, an input box cancels.
  std::deque<int> messageAnswers;
  std::deque<std::optional<std::string>> inputAnswers;
  // Runs while a form is shown modally (to press its buttons); without it the form closes
  // with Cancel.
  std::function<void(forms::TForm&)> onModal;

  std::vector<Message> messages;
  std::vector<std::string> modalForms;  // names of the forms shown modally, in order
  std::vector<std::string> shownForms;
  int beeps = 0;
  std::vector<std::string> wavesPlayed;
  bool playWaveWorks = true;

  int MessageBox(const std::string& text, const std::string& caption, forms::MsgIcon icon,
                 forms::MsgButtons buttons) override;
  std::optional<std::string> InputBox(const std::string& title, const std::string& prompt,
                                      const std::string& defaultText) override;
  void Show(forms::TForm& form) override;
  void Closed(forms::TForm&) override {}
  void Forget(forms::TForm&) override {}
  void Beep() override { ++beeps; }
  bool PlayWave(const std::string& path) override {
    wavesPlayed.push_back(path);
    return playWaveWorks;
  }
  void WatchDescriptor(int fd, std::function<void()> onReadable) override { watchers[fd] = std::move(onReadable); }
  void UnwatchDescriptor(int fd) override { watchers.erase(fd); }
  // The event loop's part: calls the watchers whose descriptors have data (or were hung up),
  // waiting at most `timeoutMs` for the first; returns how many were called.
  int Pump(int timeoutMs = 1000);
  std::map<int, std::function<void()>> watchers;
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void Refresh() override {}
  // Runs when a screen paints in the middle of a wait: what the event loop would bring then
  // (a reading, a key) can be sent from here.
  std::function<void()> onPaintNow;
  void PaintNow() override {
    if (onPaintNow) onPaintNow();
  }

  std::string clipboard;

 protected:
  int RunModal(forms::TForm& form) override;

 private:
  forms::ScreenServices* previous_;
};

}  // namespace morva::test
