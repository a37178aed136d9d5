#pragma once

#include <cstdint>

namespace morva {

// The type of a data set field as the host's data access reports it.
enum class FieldKind : uint8_t {
  Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64,
  Float, Currency, Decimal, Boolean, Date, Time, DateTime, Text, Memo, Blob
};

// The 32-bit integer field family: whole-number fields whose values fit in 32 signed bits.
constexpr bool IsInteger32Family(FieldKind k) {
  return k == FieldKind::Int8 || k == FieldKind::Int16 || k == FieldKind::Int32 ||
         k == FieldKind::UInt8 || k == FieldKind::UInt16;
}

}  // namespace morva
