#include "platform/forms/TForm.h"

#include <algorithm>

#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TTimer.h"

namespace morva::forms {

TForm::TForm(std::string n) : TControl(Kind::Form, nullptr, std::move(n)) {
  font = Font{};
  width = 640;
  height = 480;
}

TForm::~TForm() { ScreenServices::Current().Forget(*this); }

void TForm::Forget(TControl* control) {
  if (active_ == control) active_ = nullptr;
}

void TForm::Collect(TControl* c, std::vector<TControl*>& out) {
  for (TControl* child : c->Children()) {
    out.push_back(child);
    Collect(child, out);
  }
}

TControl* TForm::NextControl(TControl* from, bool forward) {
  std::vector<TControl*> all;
  Collect(this, all);
  std::vector<TControl*> candidates;
  for (TControl* c : all)
    if (c->CanFocus() || c == from) candidates.push_back(c);
  if (candidates.empty()) return nullptr;
  auto it = std::find(candidates.begin(), candidates.end(), from);
  const int n = static_cast<int>(candidates.size());
  int i = it == candidates.end() ? (forward ? -1 : n) : static_cast<int>(it - candidates.begin());
  for (int step = 0; step < n; ++step) {
    i = ((forward ? i + 1 : i - 1) % n + n) % n;
    if (candidates[i] != from && candidates[i]->CanFocus()) return candidates[i];
  }
  return nullptr;
}

void TForm::SelectNext(bool forward) {
  if (TControl* next = NextControl(active_, forward)) FocusControl(next);
}

bool TForm::FocusControl(TControl* control) {
  if (control == active_) return true;
  if (control && (!control->CanFocus() || control->Form() != this)) return false;
  if (active_) {
    keepFocus_ = false;
    TControl* leaving = active_;
    leaving->DoExit();
    if (keepFocus_ || active_ != leaving) {
      // The exit handler kept the focus, or moved it somewhere itself.
      keepFocus_ = false;
      return active_ == control;
    }
  }
  active_ = control;
  if (control) control->DoEnter();
  return true;
}

void TForm::DispatchKeyDown(int key, Shift shift) {
  for (const TMenuItem& item : popupMenu) {
    if (item.shortcutKey != 0 && item.shortcutKey == key && item.shortcutShift == shift) {
      if (item.OnClick) item.OnClick();
      return;
    }
  }
  if (keyPreview && OnKeyDown) {
    OnKeyDown(*this, key, shift);
    if (key == 0) return;
  }
  TControl* target = active_;
  if (target && target->OnKeyDown) {
    target->OnKeyDown(*target, key, shift);
    if (key == 0) return;
  }
  if (key == vk::Tab && !shift.ctrl && !shift.alt) {
    SelectNext(!shift.shift);
    return;
  }
  if (target && target == active_) target->DefaultKeyDown(key, shift);
}

void TForm::DispatchKeyPress(char32_t key) {
  if (keyPreview && OnKeyPress) {
    OnKeyPress(*this, key);
    if (key == 0) return;
  }
  TControl* target = active_;
  if (!target) return;
  if (target->OnKeyPress) {
    target->OnKeyPress(*target, key);
    if (key == 0) return;
  }
  if (target == active_) target->DefaultKeyPress(key);
}

void TForm::DispatchClick(TControl& control) {
  if (!control.Showing()) return;
  if (control.tabStop && control.kind != Kind::Button) FocusControl(&control);
  control.Click();
}

void TForm::DispatchTimer(TTimer& timer) {
  if (timer.enabled && timer.OnTimer) timer.OnTimer(timer);
}

void TForm::Type(int key, Shift shift) {
  DispatchKeyDown(key, shift);
  if (key == vk::Return) DispatchKeyPress(U'\r');
  else if (key == vk::Back) DispatchKeyPress(U'\b');
  else if (key == vk::Escape) DispatchKeyPress(U'\x1b');
}

void TForm::TypeText(const std::string& utf8) {
  for (char32_t c : utf8::Decode(utf8)) {
    int key = 0;
    if (c >= U'a' && c <= U'z') key = static_cast<int>(c - 32);
    else if (c < 128) key = static_cast<int>(c);
    DispatchKeyDown(key);
    DispatchKeyPress(c);
  }
}

void TForm::MarkShown() {
  shown_ = true;
  closed_ = false;
  if (OnShow) OnShow(*this);
}

void TForm::Close() {
  if (closed_) return;
  if (OnClose) OnClose(*this);
  closed_ = true;
  shown_ = false;
  if (modalResult == mr::None) modalResult = mr::Cancel;
  ScreenServices::Current().Closed(*this);
}

std::vector<TTimer*> TForm::Timers() {
  std::vector<TControl*> all;
  Collect(this, all);
  std::vector<TTimer*> out;
  for (TControl* c : all)
    if (c->kind == Kind::Timer) out.push_back(static_cast<TTimer*>(c));
  return out;
}

}  // namespace morva::forms
