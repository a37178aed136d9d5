/*
 * Routes keys, clicks and timer ticks to handlers one at a time, and moves the focus between a
 * form's controls. DispatchKey, DispatchClick and DispatchTimer wrap their work in a closure for
 * Deliver, which either runs it or puts it in the process-wide gate. The gate keeps a stack of
 * modal forms, a busy flag per level and one queue; Run and Drain empty the queue for their level
 * before freeing it. ModalScope adds a level on opening and removes it on closing, so scopes must
 * end in reverse order.
 */
#include "platform/forms/TForm.h"

#include <algorithm>
#include <exception>

#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TTimer.h"

namespace morva::forms {

namespace {

struct Queued {
  // Not owned; the form's destructor removes its entries, so this pointer does not outlive the
  // form in the queue.
  TForm* form;
  std::function<void()> handling;
};

// One gate for every form of the process: the event loop is one, so is the order of input.
struct Gate {
  std::vector<TForm*> modal;      // the modal forms, innermost last
  std::vector<bool> busy{false};  // per level (0: the forms not shown modally): a handler runs
  std::deque<Queued> queue;       // in arrival order
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

}  // namespace

TForm::TForm(std::string n) : TControl(Kind::Form, nullptr, std::move(n)) {
  font = Font{};
  width = 640;
  height = 480;
}

TForm::~TForm() {
  // What was queued for a form that is gone has nowhere to run.
  std::erase_if(TheGate().queue, [this](const Queued& q) { return q.form == this; });
  ScreenServices::Current().Forget(*this);
}

void TForm::Forget(TControl* control) {
  if (active_ == control) active_ = nullptr;
}

// Walks depth first, each parent before its children; this sequence is the tab order.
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
  // `from` stays in even when it can no longer take the focus, so the search starts from its
  // place.
  for (TControl* c : all)
    if (c->CanFocus() || c == from) candidates.push_back(c);
  if (candidates.empty()) return nullptr;
  auto it = std::find(candidates.begin(), candidates.end(), from);
  const int n = static_cast<int>(candidates.size());
  // When `from` is not in the list, the first step lands on index 0 going forward or n - 1 going
  // back.
  int i = it == candidates.end() ? (forward ? -1 : n) : static_cast<int>(it - candidates.begin());
  for (int step = 0; step < n; ++step) {
    // Adding n keeps the index positive, since % keeps the sign: with n = 4, going back from 0
    // gives (-1 + 4) % 4 = 3.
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
    // Cleared just before DoExit, so only a KeepFocus call made during this exit counts.
    keepFocus_ = false;
    TControl* leaving = active_;
    leaving->DoExit();
    if (keepFocus_ || active_ != leaving) {
      // The exit handler kept the focus, or moved it somewhere itself.
      keepFocus_ = false;
      return active_ == control;
    }
  }
  // Set before DoEnter, so an enter handler sees the new control as active and can move the focus
  // on from there.
  active_ = control;
  if (control) control->DoEnter();
  return true;
}

void TForm::DispatchKeyDown(int key, Shift shift) {
  // Shortcuts come before the form's and the control's handlers; the first match consumes the key
  // even if it has no OnClick.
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
  // Tab is tested after the handlers, so one of them can swallow it by setting the key to 0.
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
  Deliver([this, &control] {
    // Tested when the click runs, not when it arrives: a queued click may find its control hidden
    // by an earlier handler.
    if (!control.Showing()) return;
    if (control.tabStop && control.kind != Kind::Button) FocusControl(&control);
    control.Click();
    if (OnInputHandled) OnInputHandled("clique", control.name);
  });
}

void TForm::DispatchTimer(TTimer& timer) {
  // This is the same test Deliver makes, so a tick is recorded just when it will be queued, and a
  // second one from that timer is dropped.
  if (InputWaits()) {
    if (std::find(ticksDeferred_.begin(), ticksDeferred_.end(), &timer) != ticksDeferred_.end()) return;
    ticksDeferred_.push_back(&timer);
  }
  Deliver([this, &timer] {
    // Removed before OnTimer runs, so a tick arriving during the handler can wait in its turn.
    std::erase(ticksDeferred_, &timer);
    // A handler that ran before this tick may have stopped its timer: then it does not tick.
    if (!timer.enabled || !timer.OnTimer) return;
    timer.OnTimer(timer);
    if (OnInputHandled) OnInputHandled("timer", timer.name);
  });
}


// The result is the 1-based place in the modal stack, so it also indexes `busy`, where 0 is the
// shared non-modal level.
size_t TForm::Level() const {
  const std::vector<TForm*>& modal = TheGate().modal;
  for (size_t i = modal.size(); i > 0; --i)
    if (modal[i - 1] == this) return i;
  return 0;
}

bool TForm::InputWaits() const {
  const Gate& g = TheGate();
  const size_t level = Level();
  // Waits if this form is handling something, if a modal form lies above its level, or if another
  // form of its level is busy.
  return handling_ || level != g.modal.size() || g.busy[level];
}

void TForm::Deliver(std::function<void()> handling) {
  if (InputWaits()) {
    TheGate().queue.push_back({this, std::move(handling)});
    return;
  }
  Run(Level(), std::move(handling));
}

void TForm::Run(size_t level, std::function<void()> handling) {
  Gate& g = TheGate();
  // Stays set through Drain, so input arriving meanwhile joins the queue instead of overtaking
  // what waits there.
  g.busy[level] = true;
  std::exception_ptr failure;
  handling_ = true;
  ++handlersRunning_;
  try {
    handling();
  } catch (...) {
    // Held until the end, because an exception leaving here would skip the drain and leave the
    // level busy for good.
    failure = std::current_exception();
  }
  handling_ = false;
  --handlersRunning_;
  Drain(level, failure);
  g.busy[level] = false;
  if (failure) std::rethrow_exception(failure);
}

void TForm::Drain(size_t level, std::exception_ptr& failure) {
  std::deque<Queued>& queue = TheGate().queue;
  for (;;) {
    // Searched afresh each round, since a handling may add or remove entries, or change which
    // level a form is at.
    const auto next = std::find_if(queue.begin(), queue.end(), [level](const Queued& q) { return q.form->Level() == level; });
    if (next == queue.end()) return;
    // Taken out of the queue before it runs, so changes to the queue cannot touch the closure
    // being executed.
    Queued q = std::move(*next);
    queue.erase(next);
    q.form->handling_ = true;
    ++handlersRunning_;
    try {
      q.handling();
    } catch (...) {
      // Only the first failure is kept; later ones are dropped, but their handlings still had
      // their turn.
      if (!failure) failure = std::current_exception();
    }
    q.form->handling_ = false;
    --handlersRunning_;
  }
}

TForm::ModalScope::ModalScope(TForm& form) : form_(form) {
  Gate& g = TheGate();
  g.modal.push_back(&form_);
  // `busy` always has one entry more than `modal`; the fresh false lets the modal form's input run
  // while the handler that opened it is still busy.
  g.busy.push_back(false);
}

TForm::ModalScope::~ModalScope() {
  Gate& g = TheGate();
  if (g.modal.empty() || g.modal.back() != &form_) return;
  g.modal.pop_back();
  g.busy.pop_back();
  // Shown modally outside any handler (the host opening the screen): what the forms below
  // were sent meanwhile runs now.
  const size_t below = g.modal.size();
  // A busy level has a handler still running, whose own Run will drain it.
  if (g.busy[below]) return;
  g.busy[below] = true;
  std::exception_ptr failure;
  Drain(below, failure);
  g.busy[below] = false;
  if (!failure) return;
  // Reported in a message box because an exception leaving a destructor would end the program.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    ScreenServices::Current().MessageBox(e.what(), "Erro", MsgIcon::Error, MsgButtons::Ok);
  } catch (...) {
    ScreenServices::Current().MessageBox("Erro desconhecido", "Erro", MsgIcon::Error, MsgButtons::Ok);
  }
}

namespace {

// The key as an operator names it: "F5", "Enter", "Ctrl+Shift+B", or the character typed.
std::string NomeTecla(int key, Shift shift, const std::u32string& chars) {
  std::string nome;
  // Named keys are tested before the characters, as Enter and Esc also carry a control character.
  // Ctrl+B brings one below 32, so the key code supplies the "B".
  if (key >= vk::F1 && key <= vk::F12) nome = "F" + std::to_string(key - vk::F1 + 1);
  else if (key == vk::Return) nome = "Enter";
  else if (key == vk::Escape) nome = "Esc";
  else if (key == vk::Tab) nome = "Tab";
  else if (key == vk::Back) nome = "Backspace";
  else if (!chars.empty() && chars[0] >= 32) nome = utf8::Encode(chars);
  else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) nome = std::string(1, static_cast<char>(key));
  else nome = "#" + std::to_string(key);
  // Shift alone adds no prefix: a typed character already shows it.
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
      // The key-down handler, or an earlier character's, may have closed the form; the remaining
      // characters are then dropped.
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
  // Both flags are set before OnShow, so a handler that closes the form at once leaves it closed.
  closed_ = false;
  if (OnShow) OnShow(*this);
}

void TForm::Close() {
  if (closed_) return;
  if (OnClose) OnClose(*this);
  closed_ = true;
  shown_ = false;
  // Checked after OnClose, so a result set by that handler stands.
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
