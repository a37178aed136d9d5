#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Value.h"

namespace morva {

// Objects keep their members in the order in which they were first put.
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects that is read or written; an answer deeper than
// this is refused as a failed answer.
inline constexpr int kProfundidadeMaximaJSON = 64;

// The exact text the service receives: no blanks, every character outside a small safe set as
// "\u" plus four upper-case hex digits per UTF-16 code unit, fractional numbers as quoted
// two-decimal strings. Invalid UTF-8 in a string is written as U+FFFD; infinity and NaN as
// null. Raises MorvaError on nesting deeper than kProfundidadeMaximaJSON.
std::string EscreveJSON(const Json& value);
// A fractional number as the writer puts it between quotes: "450.46", "-0.50", with every
// integer digit at any magnitude; raises MorvaError on infinity and NaN.
std::string FormataFracionario(double value);
// Puts a member; one already present under the same name without regard to case has its
// value replaced where it stands.
void PoeMembro(Json& object, std::string_view name, Json value);
// Parses text with the JSON reader; raises MorvaError with the reader's text on bad JSON, and
// on nesting deeper than kProfundidadeMaximaJSON.
Json LeJSON(std::string_view text);
// The member of an object; raises MorvaError "Value 'NAME' not found" when it is missing or
// the value is no object.
const Json& MembroJSON(const Json& object, std::string_view name);
// The text form of a value: a string as it is, an integer as its digits, a fractional number
// as its quoted two-decimal text, true/false, null as a null Value, objects and arrays as
// their JSON text.
Value TextoJSON(const Json& value);
// TextoJSON of a member that must be there (raises as MembroJSON).
Value TextoMembroJSON(const Json& object, std::string_view name);

}  // namespace morva
