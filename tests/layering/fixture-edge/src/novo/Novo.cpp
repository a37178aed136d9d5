// A folder that states no layer.
#include "platform/core/Value.h"
