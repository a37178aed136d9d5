#pragma once

#include <QString>

#include <string>

namespace morva::qt {

// The model's texts are UTF-8.
inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace morva::qt
