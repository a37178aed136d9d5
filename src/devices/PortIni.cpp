/*
 * Reads and writes serial settings as one named section of an INI file. Read turns the file into
 * an ordered list of sections, and both Store and Load start from it. Store replaces its section
 * in that list and writes the whole file again, while Load applies only the values it can parse.
 * Both match section names with SameText, and the parity and flow texts serve both directions.
 */
#include "devices/PortIni.h"

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Texto.h"

namespace morva::devices::port_ini {
namespace {

using Section = std::vector<std::pair<std::string, std::string>>;
using Ini = std::vector<std::pair<std::string, Section>>;

// Speeds outside this list are stored as Custom: 115200 gives BaudRate=115200, but 250000 gives
// BaudRate=Custom and CustomBaudRate=250000.
const int kStandardBauds[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                              19200, 38400, 56000, 57600, 115200, 128000, 256000};

// A file that cannot be opened yields an empty list. Comment lines, and keys ahead of the first
// section, are not in the result.
Ini Read(const std::string& path) {
  Ini ini;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      ini.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const size_t eq = line.find('='); eq != std::string::npos && !ini.empty()) {
      // Splits at the first equals sign, so a value may itself contain one.
      ini.back().second.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
  }
  return ini;
}

const char* ParityText(serial::Parity p) {
  switch (p) {
    case serial::Parity::Even: return "Even";
    case serial::Parity::Odd: return "Odd";
    case serial::Parity::Mark: return "Mark";
    case serial::Parity::Space: return "Space";
    default: return "None";
  }
}

const char* FlowText(serial::FlowControl f) {
  switch (f) {
    case serial::FlowControl::Hardware: return "Hardware";
    case serial::FlowControl::Software: return "Software";
    default: return "None";
  }
}

bool ParseInt(const std::string& text, int& out) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    // stoi stops at the first character it cannot use: 9600x gives 9600 with 4 of 5 characters
    // used, so it is refused and out stays untouched. Empty or out-of-range text throws and also
    // ends in false.
    if (used != text.size()) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void Store(const std::string& path, const std::string& section, const serial::SerialSettings& s) {
  Ini ini = Read(path);
  bool standard = false;
  for (int b : kStandardBauds) standard = standard || b == s.baudRate;
  Section values = {{"Port", s.port},
                    {"BaudRate", standard ? std::to_string(s.baudRate) : "Custom"},
                    {"StopBits", s.stopBits == serial::StopBits::One          ? "1"
                                 : s.stopBits == serial::StopBits::OneAndHalf ? "1.5"
                                                                              : "2"},
                    {"DataBits", std::to_string(s.dataBits)},
                    {"Parity", ParityText(s.parity)},
                    {"FlowControl", FlowText(s.flowControl)}};
  if (!standard) values.push_back({"CustomBaudRate", std::to_string(s.baudRate)});
  bool found = false;
  for (auto& [name, entries] : ini) {
    if (SameText(name, section)) {
      // Replacing all the entries also drops a CustomBaudRate left from an earlier speed.
      entries = values;
      found = true;
    }
  }
  if (!found) ini.push_back({section, values});
  std::ostringstream out;
  for (const auto& [name, entries] : ini) {
    out << "[" << name << "]\n";
    for (const auto& [k, v] : entries) out << k << "=" << v << "\n";
    out << "\n";
  }
  GravaArquivoSemSeguirLinks(path, out.str(), 0644);
}

void Load(const std::string& path, const std::string& section, serial::SerialSettings& s) {
  for (const auto& [name, entries] : Read(path)) {
    // The loop goes on after a match: sections repeating the name are applied in file order, later
    // values winning.
    if (!SameText(name, section)) continue;
    std::map<std::string, std::string> v;
    // Upper-case keys make the lookup ignore case; of a repeated key the last value wins.
    for (const auto& [k, val] : entries) v[UpperAscii(k)] = val;
    if (v.count("PORT") && !v["PORT"].empty()) s.port = v["PORT"];
    int n = 0;
    if (v.count("BAUDRATE")) {
      if (v["BAUDRATE"] == "Custom") {
        if (v.count("CUSTOMBAUDRATE") && ParseInt(v["CUSTOMBAUDRATE"], n) && n > 0) s.baudRate = n;
      } else if (ParseInt(v["BAUDRATE"], n) && n > 0) {
        s.baudRate = n;
      }
    }
    if (v.count("DATABITS") && ParseInt(v["DATABITS"], n) && n >= 5 && n <= 8) s.dataBits = n;
    if (v.count("STOPBITS")) {
      const std::string t = v["STOPBITS"];
      if (t == "1") s.stopBits = serial::StopBits::One;
      if (t == "1.5") s.stopBits = serial::StopBits::OneAndHalf;
      if (t == "2") s.stopBits = serial::StopBits::Two;
    }
    if (v.count("PARITY")) {
      // Compared with the texts Store writes, so a new parity needs adding both here and in
      // ParityText.
      for (auto p : {serial::Parity::None, serial::Parity::Even, serial::Parity::Odd, serial::Parity::Mark,
                     serial::Parity::Space})
        if (SameText(v["PARITY"], ParityText(p))) s.parity = p;
    }
    if (v.count("FLOWCONTROL")) {
      for (auto f : {serial::FlowControl::None, serial::FlowControl::Hardware, serial::FlowControl::Software})
        if (SameText(v["FLOWCONTROL"], FlowText(f))) s.flowControl = f;
    }
  }
}

}  // namespace morva::devices::port_ini
