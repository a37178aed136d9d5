#pragma once

#include <string>

#include "platform/core/DataSet.h"
#include "platform/forms/TControl.h"

namespace morva::forms {

// A drop-down choice over the rows of a data set: the key of the chosen row and its text.
class TLookupList : public TControl {
 public:
  TLookupList(TControl* parent, std::string name);

  std::string keyField, listField;
  bool droppedDown = false;
  std::function<void(TControl&)> OnCloseUp;

  // The rows offered (not owned; nullptr: none). Keeps the choice when its key is there.
  void SetList(const DataSet* rows);
  const DataSet* List() const { return rows_; }
  // The chosen key (null when nothing is chosen).
  const Value& KeyValue() const { return key_; }
  // Chooses the row with that key; a key not in the list chooses nothing. Fires OnChange.
  void SetKeyValue(const Value& key);
  void Clear() { SetKeyValue(Value::Null()); }
  // The chosen row's text (empty when nothing is chosen).
  std::string Text() const;
  // Row number (0-based) of the choice, or -1.
  int ChosenRow() const;
  // Chooses the first row whose text starts with `prefix`, ignoring case; false when none.
  bool ChooseByPrefix(const std::string& prefix);
  void CloseUp();

  void DefaultKeyDown(int& key, Shift shift) override;

 private:
  Value RowKey(int row) const;
  std::string RowText(int row) const;
  const DataSet* rows_ = nullptr;
  Value key_ = Value::Null();
};

}  // namespace morva::forms
