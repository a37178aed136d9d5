#pragma once

#include <string>

namespace morva {

// Where the application role's password is kept for the database `server`:
// $MORVA_ROLE_PASSWORD_FILE; else, for a SQLite file, a `role-password` of this user's beside
// it (the demo keeps one beside demo.db); else the installation's /etc/morva/role-password
// when it exists or for root; else this user's own $XDG_DATA_HOME/morva/role-password
// (~/.local/share/morva/role-password).
std::string RolePasswordPath(const std::string& server = {});
// This user's own role password file (the one the demo keeps beside its database).
std::string UserRolePasswordPath();

// The role password: the first line of that file. Raises MorvaError (never showing the
// password) when the file is missing, unreadable, empty, or refused as a private file (a link;
// readable by others than its owner, except root:morva mode 640; writable by anyone but it).
std::string ReadRolePassword(const std::string& server = {});

// Writes a new random role password to the setting's file (mode 600, parents created; the
// installation's, made by root where the group morva exists, root:morva mode 640) and
// returns it; raises MorvaError when the file cannot be written.
std::string CreateRolePassword();

}  // namespace morva
