/*
 * Keeps one process-wide set of number and date formats, filled from the environment on first use
 * and overwritten in place, so a reference already handed out shows later settings.
 */
#include "platform/core/FormatoRegional.h"

#include <langinfo.h>
#include <locale.h>

namespace morva {
namespace {

FormatoRegional& Current() {
  static FormatoRegional current = FormatoRegional::FromEnvironment();
  return current;
}

}  // namespace

FormatoRegional FormatoRegional::FromEnvironment() {
  FormatoRegional f;
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return f;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  // A separator of several bytes does not fit the char field, so '.' stays.
  if (radix && radix[0] && !radix[1]) f.decimalSeparator = radix[0];
  // Copied before freelocale, since the text belongs to loc.
  if (thousands) f.thousandSeparator = thousands;
  freelocale(loc);
  return f;
}

const FormatoRegional& FormatoRegional::Atual() { return Current(); }

void FormatoRegional::DefinirAtual(const FormatoRegional& formato) { Current() = formato; }

}  // namespace morva
