#include "platform/forms/TForm.h"

#include <algorithm>
#include <exception>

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
  // The key belongs to the control focused when it arrived: one that the form's handler
  // focused meanwhile does not receive it.
  TControl* target = active_;
  if (keyPreview && OnKeyDown) {
    OnKeyDown(*this, key, shift);
    if (key == 0 || active_ != target) return;
  }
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
  TControl* target = active_;
  if (keyPreview && OnKeyPress) {
    OnKeyPress(*this, key);
    if (key == 0 || active_ != target) return;
  }
  if (!target) return;
  if (target->OnKeyPress) {
    target->OnKeyPress(*target, key);
    if (key == 0) return;
  }
  if (target == active_) target->DefaultKeyPress(key);
}

void TForm::DispatchClick(TControl& control) {
  // A control that ends the running handler's loop (a Cancel) is answered at once.
  if (handling_ && control.interruptsHandler) {
    if (control.Showing()) control.Click();
    return;
  }
  Deliver([this, &control] {
    if (!control.Showing()) return;
    if (control.tabStop && control.kind != Kind::Button) FocusControl(&control);
    control.Click();
    if (OnInputHandled) OnInputHandled("clique", control.name);
  });
}

void TForm::DispatchTimer(TTimer& timer) {
  if (handling_) {
    if (std::find(ticksDeferred_.begin(), ticksDeferred_.end(), &timer) != ticksDeferred_.end()) return;
    ticksDeferred_.push_back(&timer);
  }
  Deliver([this, &timer] {
    std::erase(ticksDeferred_, &timer);
    // A handler that ran before this tick may have stopped its timer: then it does not tick.
    if (!timer.enabled || !timer.OnTimer) return;
    timer.OnTimer(timer);
    if (OnInputHandled) OnInputHandled("timer", timer.name);
  });
}

void TForm::Deliver(std::function<void()> handling) {
  if (handling_) {
    deferred_.push_back(std::move(handling));
    return;
  }
  handling_ = true;
  ++handlersRunning_;
  std::exception_ptr falha;
  try {
    handling();
  } catch (...) {
    falha = std::current_exception();
  }
  while (!deferred_.empty()) {
    std::function<void()> proxima = std::move(deferred_.front());
    deferred_.pop_front();
    try {
      proxima();
    } catch (...) {
      if (!falha) falha = std::current_exception();
    }
  }
  handling_ = false;
  --handlersRunning_;
  if (falha) std::rethrow_exception(falha);
}

namespace {

// The key as an operator names it: "F5", "Enter", "Ctrl+Shift+B", or the character typed.
std::string NomeTecla(int key, Shift shift, const std::u32string& chars) {
  std::string nome;
  if (key >= vk::F1 && key <= vk::F12) nome = "F" + std::to_string(key - vk::F1 + 1);
  else if (key == vk::Return) nome = "Enter";
  else if (key == vk::Escape) nome = "Esc";
  else if (key == vk::Tab) nome = "Tab";
  else if (key == vk::Back) nome = "Backspace";
  else if (!chars.empty() && chars[0] >= 32) nome = utf8::Encode(chars);
  else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) nome = std::string(1, static_cast<char>(key));
  else nome = "#" + std::to_string(key);
  if (shift.ctrl || shift.alt)
    nome = std::string(shift.ctrl ? "Ctrl+" : "") + (shift.alt ? "Alt+" : "") + (shift.shift ? "Shift+" : "") + nome;
  return nome;
}

}  // namespace

void TForm::DispatchKey(int key, Shift shift, const std::u32string& chars) {
  Deliver([this, key, shift, chars] {
    const std::string nome = NomeTecla(key, shift, chars);
    DispatchKeyDown(key, shift);
    for (char32_t c : chars) {
      if (closed_) break;
      DispatchKeyPress(c);
    }
    if (OnInputHandled) OnInputHandled("tecla", nome);
  });
}

void TForm::Type(int key, Shift shift) {
  std::u32string chars;
  if (key == vk::Return) chars = U"\r";
  else if (key == vk::Back) chars = U"\b";
  else if (key == vk::Escape) chars = U"\x1b";
  DispatchKey(key, shift, chars);
}

void TForm::TypeText(const std::string& utf8) {
  for (char32_t c : utf8::Decode(utf8)) {
    int key = 0;
    if (c >= U'a' && c <= U'z') key = static_cast<int>(c - 32);
    else if (c < 128) key = static_cast<int>(c);
    DispatchKey(key, {}, std::u32string(1, c));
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
