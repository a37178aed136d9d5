// The substitute host database sits below host/: it may not include it.
#include "host/Modulo.h"
#include "platform/db/Connection.h"
