#pragma once

#include "ui/TCF_Single_Form7.h"

namespace morva::controlpoint {

// The traceability control point #1 of the slaughter line.
class TF_PontoControleRastreabilidade1 : public ui::TCF_Single_Form7 {
 public:
  TF_PontoControleRastreabilidade1();
};

}  // namespace morva::controlpoint
