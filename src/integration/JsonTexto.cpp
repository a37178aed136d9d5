/*
 * Turns Json values into the exact text sent to the service and parses JSON text back, under one
 * nesting limit for both directions. EscreveJSON starts Write at depth 1, and Write recurses
 * through objects and arrays, handing strings and member names to WriteString and finite fractions
 * to FormataFracionario. LeJSON measures the raw text before the parser runs. TextoJSON formats
 * fractions with the same function as the writer, so both give the same digits.
 */
#include "integration/JsonTexto.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Decimal.h"
#include "platform/core/Hex.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva {
namespace {

// Tests a UTF-16 unit, not a byte. All accepted units are ASCII, so the narrowing to char in
// WriteString loses nothing; a blank, '+' or 'ç' is escaped.
bool PassesAsIs(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c == u'!' || c == u'$' || c == u'\'' || c == u'(' || c == u')' || c == u'*' ||
         c == u'-' || c == u'.' || c == u'_' || c == u'@';
}

void WriteString(std::string& out, std::string_view text) {
  const std::u16string units = utf8::ToUtf16(text);
  out.push_back('"');
  char16_t previous = 0;
  for (char16_t c : units) {
    switch (c) {
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      case u'\b': out += "\\b"; break;
      case u'\t': out += "\\t"; break;
      case u'\n': out += "\\n"; break;
      case u'\f': out += "\\f"; break;
      case u'\r': out += "\\r"; break;
      default:
        if (c == u'/' && previous == u'<') {
          out += "\\/";
        } else if (PassesAsIs(c)) {
          out.push_back(static_cast<char>(c));
        } else {
          out += "\\u";
          // Shifts 12, 8, 4 and 0 give the highest digit first: 'ç' (U+00E7) gives 0, 0, E, 7. The
          // shifted value is not masked here, so DigitoHex must use only its low four bits.
          for (int shift = 12; shift >= 0; shift -= 4) out.push_back(DigitoHex(c >> shift));
        }
    }
    previous = c;
  }
  out.push_back('"');
}

std::string ProfundidadeExcedida() {
  return "JSON com mais de " + std::to_string(kProfundidadeMaximaJSON) + " níveis de aninhamento";
}

// The deepest nesting of arrays and objects in a JSON text, brackets inside strings left out.
int ProfundidadeJSON(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // An escaped quote must not end the string, or brackets after it would be counted as
      // nesting.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // A stray closer can take depth below zero and hide later nesting, but the parser stops with
      // an error at that closer.
      --depth;
    }
  }
  return deepest;
}

// depth counts the arrays and objects down to this value, itself included.
void Write(std::string& out, const Json& v, int depth) {
  // Level 64 is written and level 65 raises. Scalars are exempt, so a number inside the 64th array
  // still passes.
  if (v.is_structured() && depth > kProfundidadeMaximaJSON) throw MorvaError(ProfundidadeExcedida());
  switch (v.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        WriteString(out, name);
        out.push_back(':');
        Write(out, member, depth + 1);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        Write(out, item, depth + 1);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      WriteString(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      break;
    case Json::value_t::number_float:
      // JSON has no infinity or NaN: such a value is written as null, as the reader's own
      // writer does, rather than as a number that was never there.
      if (!std::isfinite(v.get<double>())) {
        out += "null";
        break;
      }
      // A value held as a float is quoted even when whole: 3.0 leaves as "3.00", the integer 3 as
      // a bare 3.
      out.push_back('"');
      out += FormataFracionario(v.get<double>());
      out.push_back('"');
      break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      break;
  }
}

}  // namespace

std::string FormataFracionario(double value) {
  if (!std::isfinite(value)) throw MorvaError("Número fracionário inválido para JSON (infinito ou NaN)");
  // Round the shortest decimal that reads back as this double, half away from zero, so that
  // 2.675 becomes 2.68 as a person expects rather than the binary 2.67499...
  return Decimal::FromDouble(value).ToFixed(2);
}

std::string EscreveJSON(const Json& value) {
  std::string out;
  Write(out, value, 1);
  return out;
}

void PoeMembro(Json& object, std::string_view name, Json value) {
  // A value of any other kind, null included, is discarded for an empty object.
  if (!object.is_object()) object = Json::object();
  for (auto& [key, member] : object.items()) {
    if (SameText(key, name)) {
      // The key keeps its first spelling: putting "peso" over "Peso" changes the value under
      // "Peso".
      member = std::move(value);
      return;
    }
  }
  object[std::string(name)] = std::move(value);
}

Json LeJSON(std::string_view text) {
  // Measured before parsing, so a hostile answer of nested arrays is refused before anything
  // is built from it.
  if (ProfundidadeJSON(text) > kProfundidadeMaximaJSON) throw MorvaError(ProfundidadeExcedida());
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw MorvaError(e.what());
  }
}

// The name must match in case, unlike in PoeMembro. The result refers into object, so object must
// outlive it.
const Json& MembroJSON(const Json& object, std::string_view name) {
  if (object.is_object()) {
    const auto it = object.find(std::string(name));
    if (it != object.end()) return *it;
  }
  throw MorvaError("Value '" + std::string(name) + "' not found");
}

Value TextoJSON(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return Value(v.get<std::string>());
    case Json::value_t::number_integer:
      return Value(std::to_string(v.get<int64_t>()));
    case Json::value_t::number_unsigned:
      return Value(std::to_string(v.get<uint64_t>()));
    case Json::value_t::number_float:
      if (!std::isfinite(v.get<double>())) return Value::Null();
      // The quotes are part of the returned text: 2.5 gives six characters.
      return Value("\"" + FormataFracionario(v.get<double>()) + "\"");
    case Json::value_t::boolean:
      return Value(std::string(v.get<bool>() ? "true" : "false"));
    case Json::value_t::null:
      return Value::Null();
    default:
      return Value(EscreveJSON(v));
  }
}

Value TextoMembroJSON(const Json& object, std::string_view name) {
  return TextoJSON(MembroJSON(object, name));
}

}  // namespace morva
