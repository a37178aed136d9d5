#pragma once

namespace morva {

// How a map entry writes its value into a message.
enum class TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

}  // namespace morva
