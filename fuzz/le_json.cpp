// The reader of the service's JSON answers on arbitrary text: it parses or refuses with
// MorvaError, never more; what it reads the writer writes, and that text reads back to the
// same text; the members the operations look for give their text form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "integration/JsonTexto.h"
#include "platform/core/MorvaError.h"

namespace {

[[noreturn]] void Falha(const char* what, const std::string& detail) {
  std::fprintf(stderr, "le_json: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The text forms of the members an answer is read for, and of a nested "msg" answer.
void Membros(const morva::Json& obj, int nivel) {
  for (const char* m : {"token", "message", "msg", "error", "success", "in_dt_abate", "in_nr_sequencial"}) {
    try {
      const morva::Value v = morva::TextoMembroJSON(obj, m);
      if (nivel == 0 && std::string_view(m) == "msg" && !v.IsNull()) {
        try {
          Membros(morva::LeJSON(v.ToText()), 1);
        } catch (const morva::MorvaError&) {
        }
      }
    } catch (const morva::MorvaError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morva::Json lido;
  try {
    lido = morva::LeJSON(text);
  } catch (const morva::MorvaError&) {
    return 0;
  }
  Membros(lido, 0);
  for (const auto& item : lido.items()) (void)morva::TextoJSON(item.value());
  std::string escrito;
  try {
    escrito = morva::EscreveJSON(lido);
  } catch (const morva::MorvaError& e) {
    Falha("what was read cannot be written", e.what());
  }
  try {
    const std::string outraVez = morva::EscreveJSON(morva::LeJSON(escrito));
    if (outraVez != escrito) Falha("written text reads back different", escrito + " / " + outraVez);
  } catch (const morva::MorvaError& e) {
    Falha("written text does not read back", std::string(e.what()) + ": " + escrito);
  }
  return 0;
}
