/*
 * Converts text to a printer's code page by passing it, one decoded character at a time, through
 * an iconv descriptor that lives only for the call.
 */
#include "platform/print/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/MorvaError.h"
#include "platform/core/Utf8.h"

namespace morva::print {

std::string PrinterCodePage() {
  const char* cp = std::getenv("MORVA_PRINTER_CODEPAGE");
  // A variable that is set but empty counts as unset.
  return cp && *cp ? cp : "WINDOWS-1252";
}

std::string ToCodePage(const std::string& utf8, const std::string& codePage) {
  iconv_t cd = iconv_open(codePage.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw MorvaError("Página de código desconhecida: " + codePage);
  std::string out;
  // One character at a time, so that one without a counterpart becomes "?" and no more.
  for (char32_t c : utf8::Decode(utf8)) {
    std::string in = utf8::Encode(c);
    char buf[16];
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      // Null buffers put the descriptor back in its initial state, so the failed character cannot
      // affect the next.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back('?');
    } else {
      // outPtr has moved past the bytes written: 1 for "é" in WINDOWS-1252.
      out.append(buf, static_cast<size_t>(outPtr - buf));
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace morva::print
