#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Value.h"

namespace morva::db {

// Values bound by name (the :name of the statement, without regard to case). The type given
// to a parameter is the kind of its Value: bind Value(double) for a float, Value::Integer for
// an integer, a DateTime for a date. Empty text binds as NULL, as the host treats it.
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<std::pair<std::string, Value>> values);

  // Replaces a value already set under the same name.
  Params& Set(std::string_view name, Value value);
  // nullptr when no value is set under the name.
  const Value* Find(std::string_view name) const;
  const std::vector<std::pair<std::string, Value>>& Items() const { return items_; }
  bool Empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string, Value>> items_;
  std::unordered_map<std::string, size_t> index_;  // upper-case name -> position
};

}  // namespace morva::db
