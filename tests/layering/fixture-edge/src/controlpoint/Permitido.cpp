// Allowed edges: never reported.
#include "labels/TEtiquetasAbate.h"
#include "integration/TFMXEcoTrace.h"
#include "ui/TCF_Global_Form7.h"
