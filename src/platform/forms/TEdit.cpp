/*
 * Keeps the text as UTF-32, so the caret, the selection and maxLength count code points, and
 * converts to and from UTF-8 in the public string calls. Typing, pasting, deleting and SetText all
 * end in ReplaceText, which collapses the selection and fires OnChange. Key-down handles movement
 * and Delete; key-press handles characters, Backspace and the clipboard control codes.
 */
#include "platform/forms/TEdit.h"

#include <algorithm>

#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"

namespace morva::forms {

TEdit::TEdit(TControl* parent, std::string n) : TControl(Kind::Edit, parent, std::move(n)) {
  tabStop = true;
  color = colors::Window;
}

std::string TEdit::Text() const { return utf8::Encode(text_); }

void TEdit::SetText(const std::string& text) {
  ReplaceText(utf8::Decode(upperCase ? UpperLocale(text) : text), 0);
}

void TEdit::ReplaceText(std::u32string text, size_t caret) {
  const bool changed = text != text_;
  text_ = std::move(text);
  // Clamped against the new text, and OnChange comes last, so a handler finds text and caret
  // already consistent.
  selStart_ = std::min(caret, text_.size());
  selLength_ = 0;
  if (changed && OnChange) OnChange(*this);
}

void TEdit::SetSelection(size_t start, size_t length) {
  selStart_ = std::min(start, text_.size());
  // The start is clamped first, so this subtraction cannot wrap below zero.
  selLength_ = std::min(length, text_.size() - selStart_);
}

std::string TEdit::SelectedText() const { return utf8::Encode(text_.substr(selStart_, selLength_)); }

std::string TEdit::DisplayText() { return Text(); }

bool TEdit::InsertText(const std::u32string& s) {
  std::u32string insert = s;
  if (upperCase) insert = utf8::Decode(UpperLocale(utf8::Encode(insert)));
  // The selection is subtracted because it will be replaced: with maxLength 5 and 2 of 5
  // characters selected, 2 new ones fit, while 3 are refused whole rather than cut.
  if (maxLength > 0 && text_.size() - selLength_ + insert.size() > maxLength) return false;
  std::u32string t = text_;
  t.replace(selStart_, selLength_, insert);
  ReplaceText(std::move(t), selStart_ + insert.size());
  return true;
}

void TEdit::DeleteSelection() {
  if (selLength_ == 0) return;
  std::u32string t = text_;
  t.erase(selStart_, selLength_);
  ReplaceText(std::move(t), selStart_);
}

void TEdit::DefaultKeyDown(int& key, Shift shift) {
  const size_t caret = selStart_ + selLength_;
  auto moveTo = [&](size_t pos) {
    if (shift.shift) {
      const size_t anchor = selStart_;
      SetSelection(std::min(anchor, pos), pos > anchor ? pos - anchor : anchor - pos);
    } else {
      SetSelection(pos, 0);
    }
  };
  switch (key) {
    case vk::Left:
      // With a selection from 2 to 5 and no Shift, Left goes to 2 and Right to 5; with no
      // selection they step by one and stop at the ends.
      moveTo(selLength_ && !shift.shift ? selStart_ : (selStart_ > 0 ? selStart_ - 1 : 0));
      break;
    case vk::Right:
      moveTo(selLength_ && !shift.shift ? caret : std::min(caret + 1, text_.size()));
      break;
    case vk::Home:
      moveTo(0);
      break;
    case vk::End:
      moveTo(text_.size());
      break;
    case vk::Delete:
      if (readOnly) break;
      // Selecting the next character lets DeleteSelection serve both cases; at the end of the text
      // nothing happens.
      if (selLength_ == 0 && selStart_ < text_.size()) selLength_ = 1;
      DeleteSelection();
      break;
    default:
      break;
  }
}

void TEdit::DefaultKeyPress(char32_t& key) {
  ScreenServices& services = ScreenServices::Current();
  switch (key) {
    case 3:  // Ctrl+C
      services.SetClipboardText(SelectedText());
      return;
    case 24:  // Ctrl+X
      services.SetClipboardText(SelectedText());
      if (!readOnly) DeleteSelection();
      return;
    case 22:  // Ctrl+V
      if (!readOnly) InsertText(utf8::Decode(services.ClipboardText()));
      return;
    case 1:  // Ctrl+A
      SelectAll();
      return;
    case U'\b':
      if (readOnly) return;
      if (selLength_ == 0 && selStart_ > 0) SetSelection(selStart_ - 1, 1);
      DeleteSelection();
      return;
    default:
      break;
  }
  // Control codes not handled above, such as Enter's 13, do not become text.
  if (key < 32 || readOnly) return;
  if (!InsertText(std::u32string(1, key))) services.Beep();
}

void TEdit::DoEnter() {
  if (autoSelect) SelectAll();
  TControl::DoEnter();
}

}  // namespace morva::forms
