#pragma once

#include <string>
#include <vector>

#include "platform/forms/TControl.h"

namespace morva::forms {

// A list of texts to choose from; editable ones also take typed text.
class TComboBox : public TControl {
 public:
  TComboBox(TControl* parent, std::string name) : TControl(Kind::ComboBox, parent, std::move(name)) {
    tabStop = true;
    color = colors::Window;
  }
  std::vector<std::string> items;
  bool listOnly = true;

  int ItemIndex() const { return itemIndex_; }
  // -1 or an index out of range chooses nothing (and empties a list-only box's text).
  void SetItemIndex(int index);
  const std::string& Text() const { return text_; }
  // Editable: any text; list-only: chooses the equal item, or nothing.
  void SetText(const std::string& text);

  void DefaultKeyDown(int& key, Shift shift) override;
  void DefaultKeyPress(char32_t& key) override;

 private:
  int itemIndex_ = -1;
  std::string text_;
};

}  // namespace morva::forms
