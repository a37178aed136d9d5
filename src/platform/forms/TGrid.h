#pragma once

#include <string>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/forms/TControl.h"

namespace morva::forms {

// A grid over the rows of a data set; its current row is the data set's cursor.
class TGrid : public TControl {
 public:
  struct Column {
    std::string field;
    std::string title;
    int width = 80;
    bool readOnly = true;
    bool checkBox = false;  // 1 ticked, 0 not; space or a click toggles and posts
  };
  TGrid(TControl* parent, std::string name) : TControl(Kind::Grid, parent, std::move(name)) {
    tabStop = true;
    color = colors::Window;
  }

  std::vector<Column> columns;
  bool readOnly = true;
  // Columns as wide as their titles and the values shown (the widths are then minimums); the
  // last one takes the room left.
  bool fitColumns = false;
  int selectedColumn = 0;
  std::function<void(TControl&)> OnDblClick;

  // The rows shown (not owned); the grid moves their cursor.
  void SetData(DataSet* rows) { rows_ = rows; }
  DataSet* Data() const { return rows_; }
  // Next column, back to the first after the last.
  void SelectNextColumn();
  // Toggles a check column's value at the current row.
  void ToggleCheck(int column);
  void DblClick() {
    if (Showing() && OnDblClick) OnDblClick(*this);
  }

  void DefaultKeyDown(int& key, Shift shift) override;
  void DefaultKeyPress(char32_t& key) override;

 private:
  DataSet* rows_ = nullptr;
};

}  // namespace morva::forms
