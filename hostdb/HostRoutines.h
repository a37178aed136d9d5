#pragma once

#include <memory>
#include <string>

#include "platform/db/SchemaDialect.h"

namespace morva::hostdb {

// The host's schema as the database layer is told it when a session opens: its schemas,
// routines (run in the process on SQLite), sequence storage and session set-up (SQLite: the
// session's private scratch list; PostgreSQL, where the routines live in the database:
// clearing what a dead session with the same process id left in the scratch list).
std::shared_ptr<const db::SchemaDialect> HostDialect();
// The same without the session set-up, for sessions that create or load the schema itself.
std::shared_ptr<const db::SchemaDialect> HostDialectForLoading();

// The application role's password as the database keeps it (SCRAM's stored keys, RFC 5802,
// over SHA-256): StoredKey = H(ClientKey) to check a proof, ServerKey to sign its own answer.
// Neither proves the password: a proof needs ClientKey, which only the password gives.
struct RoleVerifier {
  std::string salt;  // hex, public (told in every challenge)
  int iterations = 0;
  std::string storedKey, serverKey;  // hex
};
// A verifier of the password with a fresh salt.
RoleVerifier MakeRoleVerifier(const std::string& password);

// A client's answer to the database's challenge for a role ("salt:iterations:nonce"): the
// proof to send, and the signature the database must give back when it takes it (hex). Raises
// DatabaseError for a challenge not so written or with a work factor out of bounds.
struct RoleProof {
  std::string proof, serverSignature;
};
RoleProof ProveRole(const std::string& role, const std::string& challenge, const std::string& password);

}  // namespace morva::hostdb
