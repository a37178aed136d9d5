#pragma once

#include <string>
#include <vector>

#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {

// The words after "morva-hostdb" as the tool's own parser reads them.
inline CommandLine Parse(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("morva-hostdb")};
  for (std::string& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace morva::tool
