#include "platform/db/Params.h"

#include "platform/core/Texto.h"

namespace morva::db {

Params::Params(std::initializer_list<std::pair<std::string, Value>> values) {
  for (const auto& [name, value] : values) Set(name, value);
}

Params& Params::Set(std::string_view name, Value value) {
  for (auto& [n, v] : items_) {
    if (SameText(n, name)) {
      v = std::move(value);
      return *this;
    }
  }
  items_.emplace_back(std::string(name), std::move(value));
  return *this;
}

const Value* Params::Find(std::string_view name) const {
  for (const auto& [n, v] : items_)
    if (SameText(n, name)) return &v;
  return nullptr;
}

}  // namespace morva::db
