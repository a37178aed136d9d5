#pragma once

#include <optional>

#include "platform/core/DateTime.h"

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

// The demo plant's slaughter day: the latest day of its slaughter schedule
// (MORVA_PEC.LOTE_ABATE), or nothing when the plant has no lots.
std::optional<DateTime> DemoDay(db::Connection& connection);

// Moves a demo plant whose slaughter day is older than `today` forward by whole days, so that
// the schedule waiting is today's and the days before it keep their history: every date of the
// plant's orders, receptions, lots, documents (birth dates, so ages stay) and records moves by
// the same number of days; the logs and the layouts' last use keep the time they happened.
// One transaction under the loaders' lock, the day read again inside it: two hosts starting at
// once move the plant once. Returns the days moved, 0 when the day is today or later or there
// is no plant. Raises the database's error, leaving the plant as it was.
// With `now` (the workstation's clock), records that the move puts later than it are set to it:
// the plant's registered animals are never in the future.
int MoveDemoToDay(db::Connection& connection, const DateTime& today,
                  const std::optional<DateTime>& now = std::nullopt);

}  // namespace morva::hostdb
