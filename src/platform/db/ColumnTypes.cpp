/*
 * Maps declared column types and number sizes to field kinds, and settles the names of result
 * columns. KindOfDeclaredType splits a declaration into a base name and its arguments and leaves
 * the decimal number types to KindOfNumber. The name functions work apart from this.
 */
#include "platform/db/ColumnTypes.h"

#include <algorithm>

#include "platform/core/Texto.h"

namespace morva::db {

IntWidth WidthOfKind(FieldKind k) {
  switch (k) {
    case FieldKind::Int8: return IntWidth::S8;
    case FieldKind::Int16: return IntWidth::S16;
    case FieldKind::Int32: return IntWidth::S32;
    default: return IntWidth::S64;
  }
}

FieldKind KindOfNumber(std::optional<int> precision, std::optional<int> scale) {
  const int s = scale.value_or(0);
  // NUMBER(10,2) ends here as a float, and so does a scale given without a precision.
  if (scale && s >= 1 && s <= 38 && precision.value_or(0) <= 38) return FieldKind::Float;
  if (!precision || !scale || s != 0) return FieldKind::Decimal;
  const int p = *precision;
  // Each limit is a digit count that fits the type: 99 in 8 bits, 9999 in 16, 99999999 in 32. Nine
  // digits or more stay exact decimals.
  if (p <= 2) return FieldKind::Int8;
  if (p <= 4) return FieldKind::Int16;
  if (p <= 8) return FieldKind::Int32;
  return FieldKind::Decimal;
}

std::optional<FieldKind> KindOfDeclaredType(std::string_view declared) {
  const std::string d = UpperAscii(Trim(declared));
  if (d.empty()) return std::nullopt;
  const size_t paren = d.find('(');
  const std::string base = Trim(d.substr(0, paren));
  std::optional<int> precision, scale;
  if (paren != std::string::npos) {
    // Without a closing parenthesis the length is huge and substr stops at the end of the text.
    const std::string args = d.substr(paren + 1, d.find(')') - paren - 1);
    const size_t comma = args.find(',');
    try {
      precision = std::stoi(args.substr(0, comma));
      // A precision alone means scale 0, so NUMBER(5) is a whole number, while a bare NUMBER
      // leaves both empty and becomes a decimal.
      scale = comma == std::string::npos ? 0 : std::stoi(args.substr(comma + 1));
    } catch (...) {
      // Arguments that are no numbers, as in NUMBER(*), count as not given. Both are cleared
      // because the precision may already be set when the scale fails.
      precision.reset();
      scale.reset();
    }
  }
  if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL")
    return KindOfNumber(precision, scale);
  if (base == "INTEGER" || base == "INT" || base == "BIGINT") return FieldKind::Int64;
  if (base == "SMALLINT") return FieldKind::Int16;
  if (base == "FLOAT" || base == "REAL" || base == "DOUBLE" || base == "BINARY_DOUBLE")
    return FieldKind::Float;
  if (base == "DATE" || base.rfind("TIMESTAMP", 0) == 0) return FieldKind::DateTime;
  // Long texts are texts: PostgreSQL cannot tell them from computed ones.
  if (base == "CLOB" || base == "NCLOB" || base == "TEXT") return FieldKind::Text;
  if (base == "BLOB") return FieldKind::Blob;
  if (base == "BOOLEAN") return FieldKind::Boolean;
  return FieldKind::Text;
}

std::string HostColumnName(std::string_view backendName, const std::vector<std::string>& quoted) {
  if (std::find(quoted.begin(), quoted.end(), backendName) != quoted.end())
    return std::string(backendName);
  return UpperAscii(backendName);
}

void MakeUniqueNames(std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string base = names[i];
    int counter = 0;
    for (size_t j = 0; j < i; ++j) {
      if (!SameText(names[j], names[i])) continue;
      // Taken: try base_1, base_2 ... until the name is free.
      names[i] = base + "_" + std::to_string(++counter);
      // The increment wraps this to 0, so the new name is checked against all the earlier ones
      // again. With X1, X1, X1_1 the second becomes X1_1 and the third then becomes X1_1_1.
      j = static_cast<size_t>(-1);
    }
  }
}

}  // namespace morva::db
