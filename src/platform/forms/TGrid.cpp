/*
 * Turns arrow keys into moves of the data set's cursor and lets space tick a check column. The
 * grid stores only the selected column; the current row lives in the data set, so whoever else
 * moves that cursor moves the grid too.
 */
#include "platform/forms/TGrid.h"

namespace morva::forms {

void TGrid::SelectNextColumn() {
  if (columns.empty()) return;
  // With 3 columns, 2 wraps to 0.
  selectedColumn = (selectedColumn + 1) % static_cast<int>(columns.size());
}

void TGrid::ToggleCheck(int column) {
  if (!rows_ || rows_->IsEmpty() || column < 0 || column >= static_cast<int>(columns.size())) return;
  const Column& c = columns[column];
  // Columns are read-only by default, so a tickable one needs checkBox set and readOnly cleared.
  if (!c.checkBox || c.readOnly) return;
  const int field = rows_->FieldIndex(c.field);
  const bool ticked = rows_->FieldValue(field).ToInt64() != 0;
  rows_->SetFieldValue(field, Value(ticked ? 0 : 1));
  if (OnChange) OnChange(*this);
}

void TGrid::DefaultKeyDown(int& key, Shift) {
  if (!rows_ || rows_->IsEmpty()) return;
  const int n = static_cast<int>(columns.size());
  switch (key) {
    case vk::Down:
      rows_->SetRecNo(rows_->RecNo() + 1);
      break;
    case vk::Up:
      rows_->SetRecNo(rows_->RecNo() - 1);
      break;
    case vk::Home:
      rows_->First();
      break;
    case vk::End:
      rows_->SetRecNo(rows_->RecordCount());
      break;
    case vk::Right:
      // Without columns, n - 1 would select -1.
      if (n) selectedColumn = std::min(selectedColumn + 1, n - 1);
      break;
    case vk::Left:
      selectedColumn = std::max(selectedColumn - 1, 0);
      break;
    default:
      break;
  }
}

void TGrid::DefaultKeyPress(char32_t& key) {
  if (key == U' ') ToggleCheck(selectedColumn);
}

}  // namespace morva::forms
