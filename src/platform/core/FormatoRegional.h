#pragma once

#include <string>

namespace morva {

// The workstation's regional settings that conversions of numbers and dates to and from text
// follow. One instance is current for the process; tests set their own.
struct FormatoRegional {
  char decimalSeparator = '.';
  std::string thousandSeparator;  // may be empty or several bytes (a UTF-8 character)
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longTimeFormat = "hh:nn:ss";

  // Separators from the environment's LC_NUMERIC (as a Linux desktop sets them), the date
  // format the module always uses.
  static FormatoRegional FromEnvironment();
  static const FormatoRegional& Atual();
  static void DefinirAtual(const FormatoRegional& formato);
};

}  // namespace morva
