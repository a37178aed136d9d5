#pragma once

#include <string>

namespace morva::labels {

// Replaces every occurrence of `placeholder` in the ZPL program, ignoring ASCII letter case,
// by `value` as data that prints and never runs: inside field data (after ^FD or ^FV) a "^"
// or "~" of the value is written in the field's hexadecimal escape, ^FH being added to that
// field when it has none; elsewhere (command parameters) they are left out. A value without
// them is inserted unchanged, so such programs keep their bytes.
std::string SubstituiValorZpl(const std::string& program, const std::string& placeholder, const std::string& value);

}  // namespace morva::labels
