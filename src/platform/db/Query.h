#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/core/FieldKind.h"

namespace morva::db {

class Connection;

// A parameter of a query: its name as the SQL writes it, the type given to it, its value.
struct QueryParam {
  std::string name;
  std::optional<FieldKind> dataType;  // none: bound as the value is
  Value value = Value::Null();
};

// A statement object with its parameter collection, as the screens use them: setting the text
// parses the parameters (in order of first appearance); values are converted to their
// parameter's type when the query runs.
class Query {
 public:
  explicit Query(Connection& connection) : connection_(connection) {}

  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return sql_; }
  std::vector<QueryParam>& Params() { return params_; }
  // Raises MorvaError "Parameter 'NAME' not found" for a name the text does not have.
  QueryParam& ParamByName(const std::string& name);
  bool HasParam(const std::string& name) const;
  // Runs the text with the parameters; the rows, or raises the database's error.
  DataSet Open();
  int64_t ExecSQL();

  // The value converted to a data type (integers, floats, exact decimals, dates, texts,
  // booleans); null stays null.
  static Value Convert(const Value& value, std::optional<FieldKind> type);

 private:
  Connection& connection_;
  std::string sql_;
  std::vector<QueryParam> params_;
};

}  // namespace morva::db
