#pragma once

#include <string>

namespace morva::devices {

// The module's temporary folder: $TMPDIR (else /tmp) followed by "VELMORAN/", created with its
// parents; ends with "/". A folder that cannot be created is not reported: its later use fails.
std::string PastaTemporaria();

// True when the port ("COM3", or a device path) can be opened for reading and writing,
// exclusively, right now; false while anyone holds it. Never raises.
bool PortaComunicacaoExiste(const std::string& porta);

}  // namespace morva::devices
