#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morva::app {

// What morva-host was asked to do.
struct HostOptions {
  std::string connectionFile;  // the host's parameter text, readable by its owner only
  std::string server, user, company = "1", passwordFile;
  bool demo = false;
  bool nonModal = false;
  bool offscreen = false;
  std::string screenshot;
  int width = 0, height = 0;  // --size: the window's size (0: its own)
  std::string journal;  // the operator's journal, one JSON line per event
  std::string module;  // path of the module; default: beside morva-host
  bool help = false;
  bool version = false;

  // Raises MorvaError on an unknown option, a missing value, or no way to connect.
  static HostOptions Parse(const std::vector<std::string>& args);
};

// The connection parameter text the host hands to DBSyncXE.
std::string ParameterText(const std::string& server, const std::string& user, const std::string& password,
                          const std::string& company);

// Reads a secret file (the whole of it, or its first line without the line end); raises
// MorvaError when it is missing, no regular file, open to group or others, or too large.
std::string ReadPrivateFile(const std::string& path, bool firstLineOnly);

// The host's parameter text from a file, as the host reads it: a byte-order mark left out,
// UTF-16 turned into UTF-8. Raises as ReadPrivateFile.
std::string ReadConnectionFile(const std::string& path);

// The largest connection or password file read.
inline constexpr size_t kMaxSettingFile = 64 * 1024;

// The user's data folder for morva: $XDG_DATA_HOME/morva or ~/.local/share/morva.
std::string DataFolder();

extern const char* kHostUsage;

}  // namespace morva::app
