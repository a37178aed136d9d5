/*
 * Stores a caption and its display settings, by default left-aligned, unwrapped and transparent,
 * and adds no input handling.
 */
#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

class TLabel : public TControl {
 public:
  TLabel(TControl* parent, std::string name) : TControl(Kind::Label, parent, std::move(name)) {
    color = colors::BtnFace;
  }
  std::string caption;
  Align alignment = Align::Left;
  bool wordWrap = false;
  bool transparent = true;
};

}  // namespace morva::forms
