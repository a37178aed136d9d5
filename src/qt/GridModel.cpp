/*
 * Feeds a table view straight from the grid's data set, keeping no copy of its cells. Follow
 * compares the data set's address, its version and the column key with those it last saw, then
 * announces the insertions one by one or resets the model. The view is told the cached rowCount_,
 * which changes between Qt's begin and end calls, while data reads the live set and so tests its
 * bounds again.
 */
#include "qt/GridModel.h"

#include <algorithm>

#include "platform/core/DataSet.h"
#include "platform/forms/TGrid.h"

namespace morva::qt {

namespace {

std::string ColumnsKey(const forms::TGrid& grid) {
  // The width is left out of the key: a column that changes nothing but its width does not reset
  // the model.
  std::string k;
  for (const auto& c : grid.columns)
    k += c.field + '/' + c.title + '/' + std::to_string(c.checkBox) + '\n';
  return k;
}

}  // namespace

GridModel::GridModel(forms::TGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}

bool GridModel::Follow() {
  const DataSet* rows = grid_.Data();
  const std::string columns = ColumnsKey(grid_);
  const uint64_t version = rows ? rows->Version() : 0;
  if (rows == rows_ && columns == columns_ && version == version_) return false;
  if (rows && rows == rows_ && columns == columns_) {
    if (const auto inserted = rows->InsertedSince(version_)) {
      // Each insertion as it happened: the view keeps its other rows and its scroll.
      for (const int at : *inserted) {
        // Qt accepts an insertion from row 0 to the current count, so a position past it lands at
        // the end: with 3 rows, 7 becomes 3.
        const int row = std::clamp(at, 0, rowCount_);
        beginInsertRows(QModelIndex(), row, row);
        ++rowCount_;
        endInsertRows();
      }
      version_ = version;
      // When the count still differs from the set's, the insertions do not tell the whole change
      // and the reset below takes over.
      if (rowCount_ == rows->RecordCount()) return true;
    }
  }
  beginResetModel();
  rows_ = rows;
  columns_ = columns;
  version_ = version;
  rowCount_ = rows ? rows->RecordCount() : 0;
  ++resets_;
  endResetModel();
  return true;
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_.columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  const DataSet* rows = grid_.Data();
  if (!rows || !index.isValid() || index.row() >= rows->RecordCount() ||
      index.column() >= static_cast<int>(grid_.columns.size()))
    return {};
  const forms::TGrid::Column& def = grid_.columns[static_cast<size_t>(index.column())];
  const int field = rows->FindField(def.field);
  if (field < 0) return {};
  if (def.checkBox) {
    // A check box column answers this role alone, so its number is not painted beside the box.
    if (role != Qt::CheckStateRole) return {};
    const Value& v = rows->ValueAt(index.row(), field);
    return v.IsNull() || v.ToInt64() == 0 ? Qt::Unchecked : Qt::Checked;
  }
  if (role != Qt::DisplayRole) return {};
  return QString::fromStdString(rows->TextAt(index.row(), field));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(grid_.columns.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromStdString(grid_.columns[static_cast<size_t>(section)].title);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The flag gives the cell a box; the tick itself changes through the window's clicked handler
  // and ToggleCheck, as the model has no setData of its own.
  if (index.isValid() && index.column() < static_cast<int>(grid_.columns.size()) &&
      grid_.columns[static_cast<size_t>(index.column())].checkBox)
    f |= Qt::ItemIsUserCheckable;
  return f;
}

}  // namespace morva::qt
