#pragma once

namespace morva::db {

class Connection;

// Opens a transaction and rolls it back when it goes out of scope without Commit.
// Move-only; raises MorvaError when the connection already has one open.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Raises the database's error; the transaction is then over either way (rolled back).
  void Commit();
  void Rollback();

 private:
  void Abandon() noexcept;  // rolls back what is still open, never raises

  Connection* connection_;
};

}  // namespace morva::db
