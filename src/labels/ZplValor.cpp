#include "labels/ZplValor.h"

#include "platform/core/Texto.h"

namespace morva::labels {
namespace {

bool IsPrefix(char c) { return c == '^' || c == '~'; }

// Where a position of the program stands.
struct Contexto {
  bool fieldData = false;  // inside the data of ^FD / ^FV
  size_t dataCommand = 0;  // position of that ^FD / ^FV
  bool hasFH = false;      // the field already asks for hexadecimal escapes
  char indicator = '_';    // its escape character
};

Contexto ContextoEm(const std::string& text, const std::string& upper, size_t pos) {
  Contexto c;
  size_t p = pos;
  while (p > 0 && !IsPrefix(upper[p - 1])) --p;
  if (p == 0) return c;
  const size_t command = p - 1;
  const std::string name = upper.substr(command, 3);
  if (name != "^FD" && name != "^FV") return c;
  c.fieldData = true;
  c.dataCommand = command;
  // The field began after the previous ^FS (or at the start of the program).
  const size_t fieldEnd = upper.rfind("^FS", command);
  const size_t fieldStart = fieldEnd == std::string::npos ? 0 : fieldEnd + 3;
  const size_t fh = upper.rfind("^FH", command);
  if (fh != std::string::npos && fh >= fieldStart) {
    c.hasFH = true;
    if (fh + 3 < command && !IsPrefix(text[fh + 3])) c.indicator = text[fh + 3];
  }
  return c;
}

bool NeedsEscape(const std::string& value, const Contexto& c) {
  for (char ch : value)
    if (IsPrefix(ch) || (c.hasFH && ch == c.indicator)) return true;
  return false;
}

std::string Hex(char ch) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(ch);
  return {kDigits[b >> 4], kDigits[b & 15]};
}

}  // namespace

std::string SubstituiValorZpl(const std::string& program, const std::string& placeholder, const std::string& value) {
  if (placeholder.empty()) return program;
  std::string out = program, upper = UpperAscii(program);
  const std::string wanted = UpperAscii(placeholder);
  std::string plain;  // the value without command prefixes, for command parameters
  for (char ch : value)
    if (!IsPrefix(ch)) plain.push_back(ch);
  for (size_t hit = upper.find(wanted); hit != std::string::npos;) {
    Contexto c = ContextoEm(out, upper, hit);
    std::string text = value;
    if (!c.fieldData) {
      text = plain;
    } else if (NeedsEscape(value, c)) {
      if (!c.hasFH) {
        // An escape character that the rest of the field's data does not use.
        size_t dataEnd = hit;
        while (dataEnd < upper.size() && !IsPrefix(upper[dataEnd])) ++dataEnd;
        const std::string data = out.substr(c.dataCommand + 3, dataEnd - c.dataCommand - 3);
        c.indicator = 0;
        for (char candidate : std::string("_\\#|@!$%&*"))
          if (data.find(candidate) == std::string::npos) {
            c.indicator = candidate;
            break;
          }
        if (c.indicator) {
          const std::string fh = std::string("^FH") + c.indicator;
          out.insert(c.dataCommand, fh);
          upper.insert(c.dataCommand, fh);
          hit += fh.size();
          c.hasFH = true;
        }
      }
      if (c.hasFH) {
        text.clear();
        for (char ch : value) {
          if (IsPrefix(ch) || ch == c.indicator)
            text += c.indicator + Hex(ch);
          else
            text.push_back(ch);
        }
      } else {
        text = plain;
      }
    }
    out.replace(hit, placeholder.size(), text);
    upper.replace(hit, placeholder.size(), UpperAscii(text));
    hit = upper.find(wanted, hit + text.size());
  }
  return out;
}

}  // namespace morva::labels
