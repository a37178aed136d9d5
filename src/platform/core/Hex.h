#pragma once

namespace morva {

// The value of a hexadecimal digit of either case, or -1 for any other character.
inline int ValorHex(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  return -1;
}

// The hexadecimal digit of the low four bits of a value, upper case unless asked otherwise.
inline char DigitoHex(unsigned value, bool minusculo = false) {
  return (minusculo ? "0123456789abcdef" : "0123456789ABCDEF")[value & 0xF];
}

}  // namespace morva
