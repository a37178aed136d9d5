/*
 * Holds a drop-down list's items, their marks and its open state as plain public data. Key
 * handling and CloseUp change that state and tell listeners through OnChange and OnCloseUp;
 * AddItem, ClearItems and CheckAll change the items silently.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/forms/TControl.h"

namespace morva::forms {

// A drop-down list of items with check marks.
class TCheckListBox : public TControl {
 public:
  struct Item {
    std::string text;
    bool checked = false;
  };
  TCheckListBox(TControl* parent, std::string name)
      : TControl(Kind::CheckListBox, parent, std::move(name)) {
    tabStop = true;
    color = colors::Window;
  }

  std::vector<Item> items;
  int itemIndex = -1;
  bool droppedDown = false;
  std::function<void(TControl&)> OnCloseUp;

  void AddItem(const std::string& text, bool checked = false) { items.push_back({text, checked}); }
  void ClearItems() {
    items.clear();
    // An index kept from the old items could point past the new ones.
    itemIndex = -1;
  }
  bool AnyChecked() const;
  void CheckAll(bool checked);
  void CloseUp() {
    droppedDown = false;
    if (OnCloseUp) OnCloseUp(*this);
  }
  // Items checked, joined by ", " (what the closed box shows).
  std::string Text() const;

  void DefaultKeyDown(int& key, Shift shift) override;
  void DefaultKeyPress(char32_t& key) override;
};

}  // namespace morva::forms
