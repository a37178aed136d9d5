/*
 * Stands in for the desktop in screen tests: it records what a screen asks for and answers from
 * queues the test fills beforehand. Construction installs it and keeps the previous services,
 * which destruction puts back, so nested instances must end in reverse order.
 */
#include "tests/support/ScriptedServices.h"

#include <poll.h>

namespace morva::test {

using namespace forms;

ScriptedServices::ScriptedServices() : previous_(ScreenServices::SetCurrent(this)) {}

ScriptedServices::~ScriptedServices() { ScreenServices::SetCurrent(previous_); }

int ScriptedServices::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                                 MsgButtons buttons) {
  messages.push_back({text, caption, icon, buttons});
  if (!messageAnswers.empty()) {
    const int a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
  }
  return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? mr::Yes : mr::Ok;
}

std::optional<std::string> ScriptedServices::InputBox(const std::string&, const std::string&, const std::string&) {
  if (inputAnswers.empty()) return std::nullopt;
  auto a = inputAnswers.front();
  inputAnswers.pop_front();
  return a;
}

void ScriptedServices::Show(TForm& form) {
  shownForms.push_back(form.name);
  form.MarkShown();
}

int ScriptedServices::RunModal(TForm& form) {
  modalForms.push_back(form.name);
  // Clears the result of an earlier showing, which would otherwise be returned again.
  form.modalResult = mr::None;
  form.MarkShown();
  if (onModal && !form.Closed()) onModal(form);
  // The callback may have closed the form already; one left open is closed here so that the modal
  // call ends.
  if (!form.Closed()) form.Close();
  return form.modalResult;
}

int ScriptedServices::Pump(int timeoutMs) {
  std::vector<pollfd> fds;
  // The descriptors are copied first, because callbacks may change the map during the loop.
  for (const auto& [fd, cb] : watchers) fds.push_back({fd, POLLIN, 0});
  if (fds.empty() || poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;
  int called = 0;
  for (const pollfd& p : fds) {
    // As Qt's socket notifiers do: a hang-up or an error is "readable" too.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // An earlier callback in this round may have removed this watcher.
    auto it = watchers.find(p.fd);
    if (it == watchers.end()) continue;
    auto cb = it->second;  // the callback may unwatch itself
    cb();
    ++called;
  }
  return called;
}

}  // namespace morva::test
