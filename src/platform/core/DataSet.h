#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/FieldKind.h"
#include "platform/core/Value.h"

namespace morva {

struct FieldDef {
  std::string name;
  FieldKind kind = FieldKind::Text;
};

// Rows of named, typed fields with a current row, as a query returns them. Field names are
// found without regard to case. Past the last row the cursor stays on it with Eof() true.
class DataSet {
 public:
  DataSet() = default;
  explicit DataSet(std::vector<FieldDef> fields) : fields_(std::move(fields)) { Touch(); }

  // Adds a field to a data set without rows yet; raises MorvaError once rows exist.
  void AddField(std::string name, FieldKind kind);
  // Raises MorvaError when the row's size differs from the number of fields.
  void AppendRow(std::vector<Value> row);
  // Inserts a row before row `index` (0-based, clamped; 0 puts it first): the cursor stays on
  // the row it was on. Raises MorvaError when the row's size differs from the fields.
  void InsertRow(int index, std::vector<Value> row);
  // When the only changes since `version` were InsertRow calls: the rows they put, in order
  // (each index as it was at its insertion). None when anything else changed, or when
  // `version` is too old to tell.
  std::optional<std::vector<int>> InsertedSince(uint64_t version) const;

  const std::vector<FieldDef>& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Index of the first field so named, or -1.
  int FindField(std::string_view name) const;
  // Raises MorvaError "Field 'NAME' not found" when there is none.
  int FieldIndex(std::string_view name) const;

  int RecordCount() const { return static_cast<int>(rows_.size()); }
  bool IsEmpty() const { return rows_.empty(); }
  int RecNo() const { return rows_.empty() ? 0 : current_ + 1; }
  void First();
  void Next();
  void Last();
  // Moves to the row of number `recNo` (1-based), clamped to the rows there are.
  void SetRecNo(int recNo);
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }

  // The current row's value of a field; null on a data set without rows.
  const Value& FieldValue(int index) const;
  const Value& FieldValue(std::string_view name) const { return FieldValue(FieldIndex(name)); }
  // The value as the field's kind presents it as text (dates by kind, numbers regional).
  std::string FieldText(int index) const;
  // Any row's value without moving the cursor (row 0-based); raises MorvaError out of range.
  const Value& ValueAt(int row, int field) const;
  std::string TextAt(int row, int field) const;
  void SetFieldValue(int index, Value value);

  // Changes whenever a field or a value changes (a copy carries its source's); moving the
  // cursor does not change it. Lets a view redraw only what changed.
  uint64_t Version() const { return version_; }

 private:
  void Touch();
  std::vector<FieldDef> fields_;
  std::vector<std::vector<Value>> rows_;
  int current_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  uint64_t version_ = 0;
  // Consecutive InsertRow calls since the last other change: (version before, index).
  std::vector<std::pair<uint64_t, int>> inserts_;
};

}  // namespace morva
