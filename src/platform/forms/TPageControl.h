#pragma once

#include <string>

#include "platform/forms/TControl.h"

namespace morva::forms {

// One page of a page control; its caption is the tab's text.
class TTabSheet : public TControl {
 public:
  TTabSheet(TControl* parent, std::string name) : TControl(Kind::TabSheet, parent, std::move(name)) {}
  std::string caption;
};

// Pages with tabs; the pages are its children, the active one shown.
class TPageControl : public TControl {
 public:
  TPageControl(TControl* parent, std::string name) : TControl(Kind::PageControl, parent, std::move(name)) {}
  int activePage = 0;
};

}  // namespace morva::forms
