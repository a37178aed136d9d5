/*
 * Keeps a choice as a key, not a row number, and finds the row by searching the list whenever it
 * is needed. Arrow keys and prefix search both go through SetKeyValue, the one place that fires
 * OnChange.
 */
#include "platform/forms/TLookupList.h"

#include "platform/core/Texto.h"

namespace morva::forms {

TLookupList::TLookupList(TControl* parent, std::string n) : TControl(Kind::LookupList, parent, std::move(n)) {
  tabStop = true;
  color = colors::Window;
}

void TLookupList::SetList(const DataSet* rows) {
  rows_ = rows;
  // A choice lost with the new rows is dropped without firing OnChange.
  if (ChosenRow() < 0) key_ = Value::Null();
}

Value TLookupList::RowKey(int row) const { return rows_->ValueAt(row, rows_->FieldIndex(keyField)); }

std::string TLookupList::RowText(int row) const { return rows_->TextAt(row, rows_->FieldIndex(listField)); }

int TLookupList::ChosenRow() const {
  if (!rows_ || key_.IsNull()) return -1;
  for (int r = 0; r < rows_->RecordCount(); ++r)
    if (RowKey(r) == key_) return r;
  return -1;
}

void TLookupList::SetKeyValue(const Value& key) {
  const Value old = key_;
  // Starting from null means a key missing from the list ends as no choice.
  key_ = Value::Null();
  if (rows_ && !key.IsNull()) {
    for (int r = 0; r < rows_->RecordCount(); ++r) {
      if (RowKey(r) == key) {
        key_ = RowKey(r);
        break;
      }
    }
  }
  // Compared once at the end, so choosing the same row again stays silent.
  if (!(old == key_) && OnChange) OnChange(*this);
}

std::string TLookupList::Text() const {
  const int r = ChosenRow();
  return r < 0 ? std::string() : RowText(r);
}

bool TLookupList::ChooseByPrefix(const std::string& prefix) {
  if (!rows_) return false;
  const std::string p = UpperLocale(prefix);
  for (int r = 0; r < rows_->RecordCount(); ++r) {
    // Matches only at position 0; an empty prefix therefore takes the first row.
    if (UpperLocale(RowText(r)).rfind(p, 0) == 0) {
      SetKeyValue(RowKey(r));
      return true;
    }
  }
  return false;
}

void TLookupList::CloseUp() {
  droppedDown = false;
  if (OnCloseUp) OnCloseUp(*this);
}

void TLookupList::DefaultKeyDown(int& key, Shift shift) {
  if (!rows_ || rows_->IsEmpty()) return;
  const int last = rows_->RecordCount() - 1;
  const int r = ChosenRow();
  if (key == vk::Down && shift.alt) {
    droppedDown = !droppedDown;
    if (!droppedDown) CloseUp();
  } else if (key == vk::Escape && droppedDown) {
    CloseUp();
  } else if (key == vk::Down) {
    // With nothing chosen Down takes row 0; on the last row it stays there.
    SetKeyValue(RowKey(r < 0 ? 0 : std::min(r + 1, last)));
  } else if (key == vk::Up) {
    SetKeyValue(RowKey(r < 0 ? 0 : std::max(r - 1, 0)));
  } else if (key == vk::Home) {
    SetKeyValue(RowKey(0));
  } else if (key == vk::End) {
    SetKeyValue(RowKey(last));
  }
}

}  // namespace morva::forms
