#pragma once

#include <string>

namespace morva::devices {

// The module's temporary folder: $TMPDIR (else /tmp) followed by "VELMORAN/", ends with "/".
// Private to this user (created with mode 700); raises MorvaError when it is a link, another
// user's folder, or cannot be created.
std::string PastaTemporaria();

// True when the port ("COM3", or a device path) can be opened for reading and writing,
// exclusively, right now; false while anyone holds it. Never raises.
bool PortaComunicacaoExiste(const std::string& porta);

}  // namespace morva::devices
