#pragma once

#include <string>
#include <string_view>

namespace morva::sim {

// True for the member, parameter and header names whose values are secrets ("password",
// "senha", "authorization", "x-access-token"), in any letter case.
bool IsSecretName(std::string_view name);

// The JSON text byte for byte, except the value of every member named as a secret, at any
// depth and inside arrays, which becomes "***". One pass over the text, no recursion: any
// nesting depth costs the same per byte. Text that is not JSON comes back unchanged but for
// such members where they can be recognised.
std::string MaskJsonSecrets(std::string_view text);

// A query string (a=1&password=x) with the value of every secret parameter as "***"; the
// names are compared after percent-decoding.
std::string MaskQuerySecrets(std::string_view query);

}  // namespace morva::sim
