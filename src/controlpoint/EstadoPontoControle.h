#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Value.h"

// The control point's in-memory state: what the screen knows about the parameters, the lot
// and the animal being registered. Fields of kind "value" are nullable database values.
namespace morva::controlpoint {

struct TSexo {
  Value value;
};

// An age band of MORVA_PEC.IDADE.
struct TIdade {
  Value idFaixa, codigoFaixa, meses, faixaInicial, faixaFinal;
};

struct TRaca {
  Value idRaca, descricao;
};
struct TTipificacao {
  Value idTipificacao, descricao;
};
struct TQualidade {
  Value idQualidade, descricao;
};
struct TEspecieGado {
  Value idEspecieGado, descricao;
};

// One anomaly check of the animal: it counts when `validar` and `desclassificado` are both set.
struct TAnomaliaItem {
  std::string siglaMotivo;
  bool validar = false;
  bool desclassificado = false;
  std::string resultadoClassificacao;
  bool Conta() const { return validar && desclassificado; }
};

using TListaPreAbate = std::vector<TAnomaliaItem>;

struct TAnomalia {
  std::string formaClassificacao;  // "DIA" or "GTA"
  TListaPreAbate preAbate;
  TAnomaliaItem DIA, sexo, idade, raca, cronologia;
  bool validarPreAbate = false;
  bool desclassificadoPreAbate = false;
  bool desclassificadoCanaleta = false;
  TAnomaliaItem sexoRecebimento;
};

// The animal's D.I.A. document as found.
struct TDia {
  Value idDIA;
  TSexo sexo;
  TIdade idade;
  TRaca Raca;
};

// Heads declared in the lot's GTAs.
struct TGta {
  int32_t qtdMacho = 0, qtdFemea = 0;
  Value faixa1_m, faixa1_f, faixa2_m, faixa2_f, faixa3_m, faixa3_f, faixa4_m, faixa4_f, faixa5_m, faixa5_f;
  double qtdDIAGTA = 0;
};

// The lot's destination ("Habilitação").
struct TDestino {
  Value siglaDestinoAbate, exigenciaCronologia, mesMinimoCronologia, mesMaximoCronologia,
      motivoDesclassCronologia, siglaDestinoRebaixada;
};

// The identification strings that stand for the lot's traceability acronyms.
struct TSiglaRastreabilidade {
  std::string NR = "NR", SB_EX = "SB-EX", SB = "SB";
  bool Contem(const std::string& numero) const { return numero == SB || numero == NR || numero == SB_EX; }
};

// Steps of the workflow: the virtual-key code of the step's shortcut.
namespace passo {
constexpr int Inicio = 0, Confirmado = 1, Enter = -1, Tipificacao = 112, Brinco = 113, Lote = 114,
              Cracha = 115, Sexo = 116, Idade = 117, Raca = 118, Desclassificacao = 119, Genero = 120,
              Carimbo = 121, Qualidade = 122, Confirma = 123;
}

struct TOperacao {
  int32_t atalhoAcionado = 0;
  bool selecionouLoteAbate = false;
  int32_t brincoManual = 0;
  bool leuBrinco = false, leuCracha = false, erroLeituraRFID = false;
};

// The company's control point parameters.
struct TParametros {
  Value defaultCompany, pontoLeituraCracha, metodoIdentificaAnimalAbate, idLayoutEtqIdentificaAbate;
  std::string portaImpressora = "TSPRN";
  Value modoDesclassificacaoRastreab, motivoDesclassificacaoCanaleta, utilizaSeqLoteAutomatica,
      buscaSequenciaRastreabilidade, permiteAlterarSeq, limpa_brinco_primeiro_ponto, tipo_leitor, estacao,
      tipo_sequencia_abate, obriga_raca_primeiro_ponto, informa_genero_primeiro_ponto, tolerancia_mes,
      utiliza_tolerancia_descl_idade, layout_etiqueta_ativo, exibi_quadro_sequencia_gerada,
      informar_veiculo_ponto1, ponto_desclass_cronologia, novo_layout, NaoAlteraClassifPontoAnt;
  std::string portaImpressoraCouro = "TSPRN";
  Value layout_etiqueta_couro, imprimir_etiqueta_couro_p1, layout_etiqueta_couro_ativo,
      novo_layout_etiqueta_couro;
};

// The animal being registered, with its lot.
struct TRegistroAbate {
  Value idRegistroAbate, idOrdemCompraGado, idLoteAbate;
  TDestino destino;
  Value numeroLoteAbate, quantidadeCbLote, quantidadeCbAbatidaLote, sequenciaLote, sequenciaAbate, numeroCracha,
      numeroBrinco, resultadoClassificacao;
  TSexo sexo;
  TIdade idade;
  TRaca raca;
  TEspecieGado especie;
  TDia DIA;
  TGta Gta;
  TAnomalia anomalias;
  Value idLinhaAbate, id_recebimento_gado, qtdeMachoRecebimento, qtdeFemeaRecebimento, tagRFID;
  TTipificacao Tipificacao;
  TQualidade Qualidade;
  int32_t ImprimirEtiquetaCouro = 0;
};

// Value tests the screen's rules use: "= 1" on a nullable value (null or not a number: false),
// "= text", a value's text trimmed, and a value that holds something (neither null nor unset).
bool Igual(const Value& v, int64_t n);
bool Presente(const Value& v);
bool IgualTexto(const Value& v, const std::string& s);
std::string TextoDe(const Value& v);
// The disqualification mode that holds the document's sex, age and breed against what the
// operator enters (mode 2).
bool Comparando(const TParametros& p);

}  // namespace morva::controlpoint
