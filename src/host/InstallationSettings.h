#pragma once

#include <string>

namespace morva {

// Where the installation keeps the application role's password: $MORVA_ROLE_PASSWORD_FILE,
// else /etc/morva/role-password.
std::string RolePasswordPath();

// The role password: the first line of that file. Raises MorvaError (never showing the
// password) when the file is missing, unreadable, empty, or readable by group or others.
std::string ReadRolePassword();

// Writes a new random role password to the setting's file (mode 600, parents created) and
// returns it; raises MorvaError when the file cannot be written.
std::string CreateRolePassword();

}  // namespace morva
