#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "integration/TDeDadosParaJSON.h"

namespace morva {

// A field map: (column name, entry) pairs in insertion order, which is the order of the
// members in a message. Keys may repeat; the map owns its entries.
class TMapaJSON {
 public:
  using Item = std::pair<std::string, TDeDadosParaJSON>;

  // The key is the entry's data set column name.
  void Add(TDeDadosParaJSON entry);
  const std::vector<Item>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // First entry whose key equals the name without regard to case; nullptr when none.
  const TDeDadosParaJSON* Find(std::string_view key) const;

 private:
  std::vector<Item> items_;
};

}  // namespace morva
