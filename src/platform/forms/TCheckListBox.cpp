/*
 * Handles the marks and keys of the drop-down list: arrows move itemIndex, space flips the mark
 * there, and closing by key goes through CloseUp so that OnCloseUp fires.
 */
#include "platform/forms/TCheckListBox.h"

namespace morva::forms {

bool TCheckListBox::AnyChecked() const {
  for (const Item& i : items)
    if (i.checked) return true;
  return false;
}

// OnChange does not fire here, unlike for a mark flipped by the space bar.
void TCheckListBox::CheckAll(bool checked) {
  for (Item& i : items) i.checked = checked;
}

std::string TCheckListBox::Text() const {
  std::string out;
  for (const Item& i : items)
    if (i.checked) out += (out.empty() ? "" : ", ") + i.text;
  return out;
}

void TCheckListBox::DefaultKeyDown(int& key, Shift shift) {
  const int last = static_cast<int>(items.size()) - 1;
  if (key == vk::Down && shift.alt) {
    droppedDown = !droppedDown;
    if (!droppedDown) CloseUp();
  } else if (key == vk::Escape && droppedDown) {
    CloseUp();
  } else if (key == vk::Down && last >= 0) {
    // From -1, nothing chosen, the first Down lands on 0; at the end it stays on last.
    itemIndex = std::min(itemIndex + 1, last);
  } else if (key == vk::Up && last >= 0) {
    itemIndex = std::max(itemIndex - 1, 0);
  }
}

void TCheckListBox::DefaultKeyPress(char32_t& key) {
  if (key == U' ' && itemIndex >= 0 && itemIndex < static_cast<int>(items.size())) {
    items[itemIndex].checked = !items[itemIndex].checked;
    if (OnChange) OnChange(*this);
  }
}

}  // namespace morva::forms
