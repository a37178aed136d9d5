#pragma once

#include <cstdint>
#include <string>

namespace morva::devices {

enum class TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum class TControleFluxo { cfNenhum, cfHardware, cfSoftware };

// One reader's group of the station's row (reader 1, reader 2 and the pH reader have the same
// columns, suffixed "", "_2" and "_PH").
struct TLeitorPeriferico {
  std::string PortaComunicacao, Tipo, StringInicio, StringFim;
  int32_t BitsSegundos = 0, BitsDados = 0;
  double BitsParada = 0;
  TParidadePeriferico Paridade = TParidadePeriferico::ppNenhum;
  TControleFluxo ControleFluxo = TControleFluxo::cfNenhum;
};

// The station's device parameters (MORVA_PCP.PARAMETRO_BALANCA), in declaration order. The
// readers' fields are grouped: PortaComunicacaoLeitor2 is Leitor2.PortaComunicacao.
struct TParametrizacaoPeriferico {
  bool Parametrizado = false;
  bool ArmazenaBuffer = false;
  std::string Balanca, PortaComunicacao;
  int32_t TempoEspera = 0;
  std::string CaracterEstab, CaracterOsc, MascaraStringPeso;
  int32_t UtilizaEstabilizacaoBalanca = 1, UtilizaEstabilizacaoBalancao = 1;
  int32_t TamanhoString = 0, NumeroDecimais = 0, CaracterInicio = 0, CaracterFim = 0;
  int32_t PosicoesInicioPeso = 0, PosicoesInicioEstab = 0, QuantidadeVerificacaoPeso = 0;
  double VariacaoVerificacaoPeso = 0;
  int32_t BitsSegundos = 0, BitsDados = 0;
  double BitsParada = 0;
  TParidadePeriferico Paridade = TParidadePeriferico::ppNenhum;
  TControleFluxo ControleFluxo = TControleFluxo::cfNenhum;
  TLeitorPeriferico Leitor;
  int32_t EnviarFeedBackLeitorSerial = 0;
  int32_t AtivaLeitor2 = 0;
  TLeitorPeriferico Leitor2;
  int32_t EnviarFeedBackLeitorSerial2 = 0;
  TLeitorPeriferico LeitorPH;
  int32_t TerminalPossuiLeitorPH = 0;
  int32_t TamanhoMedicaoPH = 0, PosicaoInicioMedicaoPH = 0, NumeroDecimaisMedicaoPH = 0;
  bool UsaSpoolImpressaoEtiqueta = false;
  int32_t TerminalSemPortaSerial = 0;
  int32_t terminalDIF = 0;
};

// Parity and flow-control texts: upper-cased with the locale's rules, then "NENHUM", "PAR",
// "ÍMPAR", "MARCA" (anything else: ppEspaco) and "NENHUM", "HARDWARE", "SOFTWARE" (anything
// else: cfNenhum).
TParidadePeriferico ParidadeDeTexto(const std::string& text);
TControleFluxo ControleFluxoDeTexto(const std::string& text);

}  // namespace morva::devices
