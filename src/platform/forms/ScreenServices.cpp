/*
 * Keeps the process's installed screen services and answers for a screen without a desktop.
 * Current() falls back to one static headless instance while nothing is installed, and ShowModal
 * holds a modal scope around RunModal.
 */
#include "platform/forms/ScreenServices.h"

#include "platform/forms/Keys.h"
#include "platform/forms/TForm.h"

namespace morva::forms {
namespace {

ScreenServices*& Installed() {
  static ScreenServices* installed = nullptr;
  return installed;
}

}  // namespace

ScreenServices& ScreenServices::Current() {
  static HeadlessServices headless;
  ScreenServices* s = Installed();
  return s ? *s : headless;
}

// The pointer is only borrowed, so the caller keeps the services alive while they are installed.
ScreenServices* ScreenServices::SetCurrent(ScreenServices* services) {
  ScreenServices* previous = Installed();
  Installed() = services;
  return previous;
}

int HeadlessServices::MessageBox(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) {
  return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? mr::Yes : mr::Ok;
}

std::optional<std::string> HeadlessServices::InputBox(const std::string&, const std::string&,
                                                      const std::string&) {
  return std::nullopt;
}

void HeadlessServices::Show(TForm& form) { form.MarkShown(); }

int ScreenServices::ShowModal(TForm& form) {
  TForm::ModalScope scope(form);
  return RunModal(form);
}

int HeadlessServices::RunModal(TForm& form) {
  // A result left from an earlier showing must not be returned.
  form.modalResult = mr::None;
  form.MarkShown();
  // Skipped when showing the form already closed it.
  if (!form.Closed()) form.Close();
  return form.modalResult;
}

}  // namespace morva::forms
