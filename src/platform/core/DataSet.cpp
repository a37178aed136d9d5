/*
 * Keeps a table of rows in memory with a cursor and a version stamp by which a view can tell what
 * changed. Adding fields, appending rows and setting values end in Touch, which takes a new stamp
 * and empties the log of insertions. InsertRow extends that log instead, so InsertedSince can
 * replay insertions to a caller holding an older stamp. Fields come before rows, and both ways of
 * adding a row check its width, so an index checked against the fields is good for each row.
 */
#include "platform/core/DataSet.h"

#include <algorithm>
#include <atomic>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"

namespace morva {

namespace {
// One counter serves all data sets, so a stamp taken by a change is never given out twice; 0 is
// left for a set that has not changed yet.
std::atomic<uint64_t> g_versoes{0};
constexpr size_t kInsercoesLembradas = 256;
}  // namespace

void DataSet::Touch() {
  version_ = ++g_versoes;
  inserts_.clear();
}

void DataSet::InsertRow(int index, std::vector<Value> row) {
  if (row.size() != fields_.size())
    throw MorvaError("Linha com " + std::to_string(row.size()) + " valores para " +
                     std::to_string(fields_.size()) + " campos");
  // With 3 rows, index 9 becomes 3 and appends, and -1 becomes 0.
  index = std::clamp(index, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + index, std::move(row));
  if (inserts_.size() == kInsercoesLembradas) inserts_.erase(inserts_.begin());
  // The entry carries the stamp from before this insertion, so a caller still holding it finds
  // here the first row it missed. It must be logged before the new stamp is taken.
  inserts_.emplace_back(version_, index);
  version_ = ++g_versoes;
  // The first row takes the cursor and clears Eof. Otherwise a row put at or above the cursor
  // pushes the current one down: inserting at 2 with the cursor on 2 moves it to 3.
  if (rows_.size() == 1)
    First();
  else if (index <= current_)
    ++current_;
}

std::optional<std::vector<int>> DataSet::InsertedSince(uint64_t version) const {
  if (version == version_) return std::vector<int>{};
  for (size_t i = 0; i < inserts_.size(); ++i) {
    // With (5, 0) and (6, 2) logged, version 5 gives rows 0 and 2, and version 6 gives only 2.
    if (inserts_[i].first != version) continue;
    std::vector<int> rows;
    for (size_t k = i; k < inserts_.size(); ++k) rows.push_back(inserts_[k].second);
    return rows;
  }
  return std::nullopt;
}

void DataSet::AddField(std::string name, FieldKind kind) {
  if (!rows_.empty()) throw MorvaError("Campos não podem ser incluídos num conjunto com linhas");
  fields_.push_back({std::move(name), kind});
  Touch();
}

void DataSet::AppendRow(std::vector<Value> row) {
  if (row.size() != fields_.size())
    throw MorvaError("Linha com " + std::to_string(row.size()) + " valores para " +
                     std::to_string(fields_.size()) + " campos");
  rows_.push_back(std::move(row));
  Touch();
  if (rows_.size() == 1) First();
}

int DataSet::FindField(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int DataSet::FieldIndex(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) throw MorvaError("Field '" + std::string(name) + "' not found");
  return i;
}

void DataSet::First() {
  current_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
}

void DataSet::Next() {
  bof_ = false;
  // Eof rises only on a step beyond the last row, so a loop that tests it still visits that row.
  if (current_ + 1 < static_cast<int>(rows_.size()))
    ++current_;
  else
    eof_ = true;
}

void DataSet::Last() {
  current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

void DataSet::SetRecNo(int recNo) {
  if (rows_.empty()) return;
  current_ = std::clamp(recNo, 1, static_cast<int>(rows_.size())) - 1;
  eof_ = false;
  bof_ = current_ == 0;
}

void DataSet::Prior() {
  eof_ = false;
  if (current_ > 0)
    --current_;
  else
    bof_ = true;
}

const Value& DataSet::FieldValue(int index) const {
  static const Value kNull = Value::Null();
  if (index < 0 || index >= FieldCount()) throw MorvaError("Índice de campo inválido");
  if (rows_.empty()) return kNull;
  return rows_[current_][index];
}

const Value& DataSet::ValueAt(int row, int field) const {
  if (row < 0 || row >= RecordCount() || field < 0 || field >= FieldCount())
    throw MorvaError("Linha ou campo fora do conjunto");
  return rows_[row][field];
}

std::string DataSet::TextAt(int row, int field) const {
  const Value& v = ValueAt(row, field);
  // Tested before the kind, so the date conversions below are not asked to convert an empty value.
  if (v.IsNull() || v.IsUnassigned()) return {};
  switch (fields_[field].kind) {
    case FieldKind::Date:
      return v.ToDateTime().ToDateText();
    case FieldKind::Time:
      return v.ToDateTime().Format("hh:nn:ss");
    case FieldKind::DateTime:
      return v.ToDateTime().ToText();
    default:
      return v.ToText();
  }
}

std::string DataSet::FieldText(int index) const {
  if (index < 0 || index >= FieldCount()) throw MorvaError("Índice de campo inválido");
  return rows_.empty() ? std::string() : TextAt(current_, index);
}

void DataSet::SetFieldValue(int index, Value value) {
  if (index < 0 || index >= FieldCount() || rows_.empty())
    throw MorvaError("Índice de campo inválido");
  rows_[current_][index] = std::move(value);
  Touch();
}

}  // namespace morva
