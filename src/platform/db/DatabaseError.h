#pragma once

#include <string>

#include "platform/core/MorvaError.h"

namespace morva::db {

// A failure reported by the database, carrying its own text unchanged.
class DatabaseError : public MorvaError {
 public:
  explicit DatabaseError(const std::string& message) : MorvaError(message) {}
};

}  // namespace morva::db
