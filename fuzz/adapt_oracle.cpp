// The adaptation of the host's Oracle SQL on arbitrary text, for both backends and the host's
// schema: it rewrites or refuses with MorvaError, never more; the parameters it reports are
// distinct upper-case names; a secret is only taken out of a SET ROLE ... IDENTIFIED BY.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "hostdb/HostRoutines.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/OracleAdapter.h"

namespace {

[[noreturn]] void Falha(const char* what, std::string_view sql) {
  std::fprintf(stderr, "adapt_oracle: %s: %.*s\n", what, static_cast<int>(sql.size()), sql.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  static const auto schema = morva::hostdb::HostDialect();
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  for (const auto dialect : {morva::db::Dialect::Sqlite, morva::db::Dialect::Postgres}) {
    morva::db::AdaptedStatement a;
    try {
      a = morva::db::AdaptOracle(sql, dialect, *schema);
    } catch (const morva::MorvaError&) {
      continue;
    }
    std::set<std::string> vistos;
    for (const std::string& p : a.params) {
      if (!vistos.insert(p).second) Falha("a parameter twice", sql);
      if (p != morva::UpperAscii(p)) Falha("a parameter not in upper case", sql);
    }
    if (a.secret && morva::UpperAscii(std::string(sql)).find("IDENTIFIED") == std::string::npos)
      Falha("a secret without IDENTIFIED BY", sql);
    (void)morva::db::HostObjectNames(a.text);
  }
  return 0;
}
