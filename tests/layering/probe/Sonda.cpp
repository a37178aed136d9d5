// Compiled by Layering.AHeaderIsSeenOnlyThroughItsLibrary for targets linking different
// libraries: the database layer's header is found only by a target that links it.
#include "platform/db/Connection.h"

int main() { return 0; }
