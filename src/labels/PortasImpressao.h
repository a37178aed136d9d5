#pragma once

#include <string>
#include <vector>

namespace morva::labels {

// The port names the label printer dialogs offer, followed by this workstation's print
// destinations (when the print system answers).
std::vector<std::string> PortasEtiqueta();
// The same for graphics files (with LPT4 and COM4).
std::vector<std::string> PortasGrafico();

// The graphics port file "PORT.INI" of the working folder.
constexpr const char* kArquivoPortaGrafico = "./PORT.INI";
// False when the file does not exist; otherwise true with the port it holds: its first line
// from the 8th character, trimmed (empty for a shorter line). Raises MorvaError with the system's text when it
// exists but cannot be read.
bool LePortaGrafico(std::string& porta);
// Replaces the file with "[PORTA] " + port, without a line end; never through a link.
// Raises MorvaError with the system's text.
void GravaPortaGrafico(const std::string& porta);

}  // namespace morva::labels
