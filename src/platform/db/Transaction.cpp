/*
 * Ties a transaction to an object's lifetime: connection_ is non-null while the object still owes
 * a commit or rollback, and every way out clears it first, so the transaction is ended by one
 * owner and at most once.
 */
#include "platform/db/Transaction.h"

#include <utility>

#include "platform/db/Connection.h"

namespace morva::db {

// If Begin raises, no destructor runs, so a transaction already open is left alone.
Transaction::Transaction(Connection& connection) : connection_(&connection) { connection.Begin(); }

Transaction::~Transaction() { Abandon(); }

void Transaction::Abandon() noexcept {
  Connection* c = std::exchange(connection_, nullptr);
  if (c && c->InTransaction()) {
    try {
      c->Rollback();
    } catch (...) {
      // A rollback that fails leaves nothing to undo: the session has lost the transaction.
    }
  }
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    Abandon();
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

void Transaction::Commit() {
  Connection* c = std::exchange(connection_, nullptr);
  if (c) c->Commit();
}

void Transaction::Rollback() {
  Connection* c = std::exchange(connection_, nullptr);
  if (c && c->InTransaction()) c->Rollback();
}

}  // namespace morva::db
