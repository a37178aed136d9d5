#pragma once
// The panel's small conversions of database values and of its JSON data to text, one copy for
// every page and the report.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "platform/core/Value.h"

namespace morva::painel {

inline int64_t Inteiro(const Value& v) { return v.IsNull() || v.IsUnassigned() ? 0 : v.ToInt64(); }
inline std::string Texto(const Value& v) { return v.IsNull() || v.IsUnassigned() ? "" : v.ToText(); }
inline nlohmann::json TextoOuNulo(const Value& v) {
  return v.IsNull() || v.IsUnassigned() ? nlohmann::json(nullptr) : nlohmann::json(v.ToText());
}

// A JSON value as text: a string as it is, null empty, anything else as JSON writes it.
inline std::string S(const nlohmann::json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// AAAA-MM-DD as DD/MM/AAAA; any other text as it is.
inline std::string DataBr(const std::string& iso) {
  return iso.size() == 10 ? iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) : iso;
}

}  // namespace morva::painel
