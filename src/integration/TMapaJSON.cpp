/*
 * Keeps message fields in insertion order and finds one by linear scan.
 */
#include "integration/TMapaJSON.h"

#include "platform/core/Texto.h"

namespace morva {

void TMapaJSON::Add(TDeDadosParaJSON entry) {
  // Copied out before the entry is moved from.
  std::string key = entry.NomeColunaDataSet();
  items_.emplace_back(std::move(key), std::move(entry));
}

const TDeDadosParaJSON* TMapaJSON::Find(std::string_view key) const {
  for (const auto& [k, entry] : items_)
    if (SameText(k, key)) return &entry;
  return nullptr;
}

}  // namespace morva
