#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/TControl.h"
#include "platform/forms/TMenuItem.h"

namespace morva::forms {

class TTimer;

// A screen. It delivers input in the old form library's order: key-down and key-press to the
// form first while KeyPreview is on, then to the focused control, then the control's own
// handling; a handler that sets the key to 0 stops it. Tab moves the focus in tab order.
class TForm : public TControl {
 public:
  explicit TForm(std::string name);
  ~TForm() override;

  std::string caption;
  bool keyPreview = false;
  bool centered = true;
  int modalResult = mr::None;
  std::vector<TMenuItem> popupMenu;  // the form's context menu
  std::function<void(TForm&)> OnShow, OnClose;
  // After each operator event has been handled: a key ("tecla"), a click ("clique"), a timer
  // tick ("timer"), with a short description (the key's name, the control's name).
  std::function<void(const std::string& evento, const std::string& detalhe)> OnInputHandled;

  TControl* ActiveControl() const { return active_; }
  // Moves the focus, firing OnExit of the old control and OnEnter of the new one; false when
  // the control cannot take it or the old control kept it (a range check on leaving).
  bool FocusControl(TControl* control);
  // Called from a control's exit handling to keep the focus where it is.
  void KeepFocus() { keepFocus_ = true; }
  // The next (or previous) control that can take the focus, in tab order, wrapping around.
  TControl* NextControl(TControl* from, bool forward);
  void SelectNext(bool forward = true);

  // Input, as the renderer or a test delivers it. Each is one operator event, handled through
  // Deliver: one that arrives while another of this form's handlers runs waits for it.
  void DispatchKeyDown(int key, Shift shift = {});
  void DispatchKeyPress(char32_t key);
  void DispatchClick(TControl& control);
  void DispatchTimer(TTimer& timer);
  // A key as the desktop delivers it: key-down, then key-press for each of its characters;
  // one operator event.
  void DispatchKey(int key, Shift shift, const std::u32string& chars);
  // A key as a person types it: key-down, then key-press for a character.
  void Type(int key, Shift shift = {});
  void TypeText(const std::string& utf8);

  // Runs an event's handling now, or queues it when a handler runs (of this form or of any
  // other at its level: the forms that are not modal share one, each modal form opens its
  // own) or when a modal form sits above this one. Queued handlings run in arrival order as
  // soon as their level is free: a modal form's while it is open, the rest after the handler
  // that opened it. Painting is never held back. A failure of a queued handling is raised once
  // all have run.
  void Deliver(std::function<void()> handling);
  // A handler of this form is running.
  bool Handling() const { return handling_; }
  // A handler of any form is running.
  static bool AnyHandling() { return handlersRunning_ > 0; }
  // Input for this form would wait now rather than run.
  bool InputWaits() const;

  // While it lives, `form` is shown modally: its input runs (the forms below wait), and the
  // handlings queued for it run before the scope ends. The screen services open one around
  // every modal form.
  class ModalScope {
   public:
    explicit ModalScope(TForm& form);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    TForm& form_;
  };

  // Shown, not yet closed. Showing runs OnShow.
  bool IsShown() const { return shown_; }
  void MarkShown();
  // Closes the screen: runs OnClose and hides it; a modal loop ends (modal result Cancel
  // when none was set). The renderer is told through the screen services.
  void Close();
  bool Closed() const { return closed_; }
  // The timers of the form, for the renderer.
  std::vector<TTimer*> Timers();
  // Controls that leave notify their form, so the focus never points at a dead one.
  void Forget(TControl* control);

 private:
  void Collect(TControl* c, std::vector<TControl*>& out);
  TControl* active_ = nullptr;
  bool keepFocus_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool handling_ = false;
  static inline int handlersRunning_ = 0;
  // Which modal level the form's input belongs to (0: no modal form).
  size_t Level() const;
  // Runs a handling at its level now, then what was queued for that level meanwhile.
  void Run(size_t level, std::function<void()> handling);
  static void Drain(size_t level, std::exception_ptr& failure);
  std::vector<TTimer*> ticksDeferred_;  // a timer waits with one tick at most
};

}  // namespace morva::forms
