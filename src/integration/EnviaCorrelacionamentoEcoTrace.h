#pragma once

#include "platform/core/Value.h"

namespace morva {

namespace db {
class Connection;
}

// The correlation of the record just inserted, inside the confirmation's transaction: reads
// the configuration (company, "ECOTRACE"), converts its port strictly, runs the correlation
// query for the lot and keeps the record's row, and sends it with three attempts. Raises the
// configuration's, the port's and the query's failures and the third failed attempt's text;
// a missing resource or a message that cannot be built only leaves a log row.
void EnviaCorrelacionamentoEcoTrace(db::Connection& connection, double empresa, const Value& idLoteAbate,
                                    const Value& idRegistroAbate);

}  // namespace morva
