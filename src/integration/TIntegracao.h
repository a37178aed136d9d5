#pragma once

namespace morva {

// The kind of operation in progress.
enum class TIntegracao {
  tiCorrelacionamento, tiClassificacaoAbate, tiCodigoDeBarra, tiPesoResgate, tiEscalaAbate,
  tiCancelaPeso, tiCancelaPesoMorto, tiAtualizaPeso, tiConsultaSequencialIA
};

}  // namespace morva
