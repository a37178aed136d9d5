// The database layer knows no screens.
#include "platform/forms/TForm.h"
#include "platform/core/Value.h"
