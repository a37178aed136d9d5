/*
 * Keeps the chosen index and the text in step: SetText picks an equal item through SetItemIndex,
 * and typing or Backspace goes through SetText, so completing an item's text selects it.
 */
#include "platform/forms/TComboBox.h"

#include "platform/core/Utf8.h"

namespace morva::forms {

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) {
    itemIndex_ = -1;
    if (listOnly) text_.clear();
  } else {
    itemIndex_ = index;
    text_ = items[index];
  }
  // Fires even when the index is unchanged, as with Down on the last item.
  if (OnChange) OnChange(*this);
}

void TComboBox::SetText(const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) {
      SetItemIndex(static_cast<int>(i));
      return;
    }
  }
  if (listOnly) {
    SetItemIndex(-1);
    return;
  }
  itemIndex_ = -1;
  text_ = text;
  if (OnChange) OnChange(*this);
}

void TComboBox::DefaultKeyDown(int& key, Shift) {
  const int last = static_cast<int>(items.size()) - 1;
  if (last < 0) return;
  if (key == vk::Down) SetItemIndex(std::min(itemIndex_ + 1, last));
  if (key == vk::Up) SetItemIndex(std::max(itemIndex_ - 1, 0));
}

void TComboBox::DefaultKeyPress(char32_t& key) {
  if (listOnly) return;
  if (key == U'\b') {
    // Decoded first so that Backspace removes a whole code point, not one byte of it.
    std::u32string t = utf8::Decode(text_);
    if (!t.empty()) t.pop_back();
    SetText(utf8::Encode(t));
  } else if (key >= 32) {
    SetText(text_ + utf8::Encode(key));
  }
}

}  // namespace morva::forms
