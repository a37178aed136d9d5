#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FieldKind.h"
#include "platform/core/Value.h"

namespace morva::db {

// The host's type mapping for a decimal number of the given precision and scale: decimals
// as 64-bit floats, whole numbers of up to 2/4/8 digits as 8/16/32-bit integers, larger or
// unsized ones as exact decimals.
FieldKind KindOfNumber(std::optional<int> precision, std::optional<int> scale);

// The signed width of a whole-number column of the mapped kind (64 bits for any other).
IntWidth WidthOfKind(FieldKind k);

// The field kind of a declared column type ("NUMBER(10)", "VARCHAR2(40)", "DATE" ...);
// nullopt when the declaration says nothing (an expression).
std::optional<FieldKind> KindOfDeclaredType(std::string_view declared);

// Result column names as the host reports them: a name the statement wrote between double
// quotes keeps its letters, any other is upper case.
std::string HostColumnName(std::string_view backendName, const std::vector<std::string>& quoted);

// Repeated names made unique as the host's data access does: X1, X1_1, X1_2 ...
void MakeUniqueNames(std::vector<std::string>& names);

}  // namespace morva::db
