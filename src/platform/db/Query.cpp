/*
 * Holds a statement and the parameters found in it, and runs it through a connection. SetSQL
 * rebuilds the parameter list from the tokens; callers then fill in values and types, and Open or
 * ExecSQL converts each value into a fresh set of bindings, leaving the stored ones unchanged.
 * SetSQL must come first, since it is what puts the names in the list that ParamByName searches.
 */
#include "platform/db/Query.h"

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlTokenizer.h"

namespace morva::db {

void Query::SetSQL(const std::string& sql) {
  sql_ = sql;
  // References got earlier from ParamByName do not outlive this call.
  std::vector<QueryParam> old = std::move(params_);
  params_.clear();
  for (const SqlToken& t : Tokenize(sql)) {
    if (t.kind != TokenKind::Param) continue;
    const std::string name = t.Name();
    // :ID written twice, or :ID and :id, make one parameter.
    if (HasParam(name)) continue;
    QueryParam p{name, std::nullopt, Value::Null()};
    for (const QueryParam& o : old)  // a parameter of the same name keeps its type and value
      if (SameText(o.name, name)) p = {name, o.dataType, o.value};
    params_.push_back(std::move(p));
  }
}

bool Query::HasParam(const std::string& name) const {
  for (const QueryParam& p : params_)
    if (SameText(p.name, name)) return true;
  return false;
}

QueryParam& Query::ParamByName(const std::string& name) {
  for (QueryParam& p : params_)
    if (SameText(p.name, name)) return p;
  throw MorvaError("Parameter '" + name + "' not found");
}

Value Query::Convert(const Value& v, std::optional<FieldKind> type) {
  // Unassigned becomes NULL even when no type is given.
  if (!type || v.IsNull() || v.IsUnassigned()) return v.IsUnassigned() ? Value::Null() : v;
  switch (*type) {
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::UInt8:
    case FieldKind::UInt16:
      return Value::Integer(v.ToInt32(), IntWidth::S32);
    case FieldKind::Int64:
    // UInt32 goes with the 64-bit kinds: 4294967295 does not fit in S32.
    case FieldKind::UInt32:
    case FieldKind::UInt64:
      return Value::Integer(v.ToInt64(), IntWidth::S64);
    case FieldKind::Float:
    case FieldKind::Currency:
      return Value(v.ToDouble());
    case FieldKind::Decimal:
      return Value(v.ToDecimal());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
      return Value(v.ToDateTime());
    case FieldKind::Boolean:
      return Value::Boolean(v.ToBool());
    default:
      return Value(v.ToText());
  }
}

DataSet Query::Open() {
  db::Params bound;
  for (const QueryParam& p : params_) bound.Set(p.name, Convert(p.value, p.dataType));
  return connection_.Query(sql_, bound);
}

int64_t Query::ExecSQL() {
  db::Params bound;
  for (const QueryParam& p : params_) bound.Set(p.name, Convert(p.value, p.dataType));
  return connection_.Execute(sql_, bound);
}

}  // namespace morva::db
