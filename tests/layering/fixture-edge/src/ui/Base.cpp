// The base screens sit below the control point: they may not include it.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/forms/TForm.h"
