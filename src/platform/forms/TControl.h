#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Keys.h"
#include "platform/forms/Style.h"

namespace morva::forms {

class TForm;

// What a control is, for the renderer: one widget type per kind.
enum class Kind {
  Form, Panel, Label, Edit, LookupList, CheckListBox, ComboBox, CheckBox, Grid, Memo,
  PageControl, TabSheet, ToolBar, Button, Timer, Lamp, ProgressBar
};

// A component of a screen: plain data the screen's rules read and write, rendered by qt/.
// The screen owns its components as members; a control lists its children in creation order,
// which is also the tab order.
class TControl {
 public:
  TControl(Kind kind, TControl* parent, std::string name);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const Kind kind;
  const std::string name;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true, enabled = true;
  Color color = colors::BtnFace;
  Font font;
  int tag = 0;
  std::string hint;
  bool tabStop = false;  // takes the focus by Tab and Enter
  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Children() const { return children_; }
  // The form the control belongs to (itself for a form).
  TForm* Form();
  void SetBounds(int l, int t, int w, int h) { left = l, top = t, width = w, height = h; }
  // Visible and enabled, and so are all its parents.
  bool Showing() const;
  bool CanFocus() const { return tabStop && Showing(); }
  bool Focused();
  // Raises nothing; asks the form to move the focus here (false when refused).
  bool SetFocus();

  std::function<void(TControl&)> OnClick, OnEnter, OnExit, OnChange;
  std::function<void(TControl&, int& key, Shift shift)> OnKeyDown;
  std::function<void(TControl&, char32_t& key)> OnKeyPress;

  // The control's own handling, after the events (key set to 0 by a handler skips it).
  virtual void DefaultKeyDown(int& key, Shift shift);
  virtual void DefaultKeyPress(char32_t& key);
  // Focus arrives or leaves; the base fires OnEnter/OnExit.
  virtual void DoEnter();
  virtual void DoExit();
  // A click by the mouse or from code; the base fires OnClick when enabled.
  virtual void Click();

 private:
  TForm* FormOrNull();
  TControl* parent_;
  std::vector<TControl*> children_;
};

}  // namespace morva::forms
