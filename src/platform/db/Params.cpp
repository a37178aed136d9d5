/*
 * Keeps named values in the order their names were first set, with an index by upper-case name
 * that leads Set and Find to a position in the list.
 */
#include "platform/db/Params.h"

#include "platform/core/Texto.h"

namespace morva::db {

Params::Params(std::initializer_list<std::pair<std::string, Value>> values) {
  for (const auto& [name, value] : values) Set(name, value);
}

Params& Params::Set(std::string_view name, Value value) {
  // A repeated name keeps its first spelling and position.
  const auto [it, added] = index_.try_emplace(UpperAscii(name), items_.size());
  if (added)
    items_.emplace_back(std::string(name), std::move(value));
  else
    items_[it->second].second = std::move(value);
  return *this;
}

const Value* Params::Find(std::string_view name) const {
  const auto it = index_.find(UpperAscii(name));
  return it == index_.end() ? nullptr : &items_[it->second].second;
}

}  // namespace morva::db
