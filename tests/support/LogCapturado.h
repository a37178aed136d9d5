/*
 * Keeps the system log's lines in memory for a test, in order of arrival, by taking over the log's
 * destination; a mutex guards the list between writers and reader.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/LogSistema.h"

namespace morva::test {

// The system log's lines while it lives (through the destination seam), restored after.
class LogCapturado {
 public:
  LogCapturado() {
    DefineDestinoLogSistema([this](PrioridadeLog p, const std::string& t) {
      std::lock_guard lock(mutex_);
      linhas_.emplace_back(p, t);
    });
  }
  ~LogCapturado() { DefineDestinoLogSistema(nullptr); }
  LogCapturado(const LogCapturado&) = delete;
  LogCapturado& operator=(const LogCapturado&) = delete;

  std::vector<std::pair<PrioridadeLog, std::string>> Linhas() const {
    // The copy is made under the lock, so lines arriving later do not alter it.
    std::lock_guard lock(mutex_);
    return linhas_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<PrioridadeLog, std::string>> linhas_;
};

}  // namespace morva::test
