#pragma once

#include <stdexcept>
#include <string>

namespace morva {

// The one failure type of the system: carries the Portuguese message the operator sees,
// or the database's own text unchanged.
class MorvaError : public std::runtime_error {
 public:
  explicit MorvaError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace morva
