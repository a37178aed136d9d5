#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>

namespace morva::forms {
class TGrid;
}

namespace morva::qt {

// The rows of a grid's data set as a Qt table model: a view asks only for the cells it
// paints. Follow() tells the view what changed: rows inserted (a confirmation's new record put
// at the top) or, for anything else, the whole model.
class GridModel : public QAbstractTableModel {
 public:
  GridModel(forms::TGrid& grid, QObject* parent);

  // Brings the model to the grid's rows and columns; true when the rows or columns changed.
  bool Follow();
  // How many times the model was reset (rows rebuilt as a whole), for tests.
  int Resets() const { return resets_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  forms::TGrid& grid_;
  const void* rows_ = nullptr;  // the data set last followed
  uint64_t version_ = 0;
  std::string columns_;  // the columns last followed
  int rowCount_ = 0;
  int resets_ = 0;
};

}  // namespace morva::qt
