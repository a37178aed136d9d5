/*
 * Copies one row of company parameters into the screen's parameter record, and derives from that
 * record which optional steps are shown. LeParametrosEmpresa has to fill the record first, because
 * PassosDaTela looks at nothing else. Columns are mostly handed on as Values, so a database null
 * stays distinct from 0 until a rule compares it.
 */
#include "controlpoint/ParametrosEmpresa.h"

#include "platform/core/DataSet.h"

namespace morva::controlpoint {

void LeParametrosEmpresa(const DataSet& q, TParametros& p) {
  auto col = [&q](const char* nome) { return q.FieldValue(nome); };
  p.utilizaSeqLoteAutomatica = col("UTILIZA_SEQ_ESCALA_ABATE");
  p.permiteAlterarSeq = col("PERMITE_ALTERAR_SEQ_ABATE");
  p.pontoLeituraCracha = col("PONTO_LEITURA_CRACHA_RASTREAB");
  p.metodoIdentificaAnimalAbate = col("METODO_IDENTIFICA_ANIMAL_ABATE");
  p.idLayoutEtqIdentificaAbate = col("ID_LAYOUT_ETQ_IDENTIFICA_ABATE");
  p.modoDesclassificacaoRastreab = col("MODO_DESCLASSIFICACAO_RASTREAB");
  p.motivoDesclassificacaoCanaleta = col("MOTIVO_DESCLASSIFICA_CANALETA");
  p.limpa_brinco_primeiro_ponto = col("LIMPA_BRINCO_PRIMEIRO_PONTO");
  p.obriga_raca_primeiro_ponto = col("OBRIGA_RACA_PRIMEIRO_PONTO");
  p.informa_genero_primeiro_ponto = col("INFORMA_GENERO_PRIMEIRO_PONTO");
  p.tolerancia_mes = col("TOLERANCIA_MES");
  p.utiliza_tolerancia_descl_idade = col("UTILIZA_TOLERANCIA_DESCL_IDADE");
  p.layout_etiqueta_ativo = col("LAYOUT_ATIVO");
  p.novo_layout = col("NOVO_LAYOUT");
  // A null column stays null and never reaches ToInt32; anything else is stored as a 32-bit
  // integer Value.
  auto inteiro = [&](const char* c) { return col(c).IsNull() ? Value::Null() : Value(col(c).ToInt32()); };
  p.layout_etiqueta_couro_ativo = inteiro("LAYOUT_ATIVO_COURO");
  p.novo_layout_etiqueta_couro = inteiro("NOVO_LAYOUT_COURO");
  p.informar_veiculo_ponto1 = col("INFORMAR_VEICULO_PONTO1");
  p.exibi_quadro_sequencia_gerada = col("EXIBIR_QUADRO_PONTO1");
  p.ponto_desclass_cronologia = col("PONTO_DESCLASS_CRONOLOGIA");
  p.NaoAlteraClassifPontoAnt = col("NAO_ALTERA_CLASSIF_PONTO_ANT");
  // Keeps null as `inteiro` does, but converts through a double.
  p.imprimir_etiqueta_couro_p1 = col("IMPRIMIR_ETIQUETA_COURO_P1").IsNull()
                                     ? Value::Null()
                                     : Value(col("IMPRIMIR_ETIQUETA_COURO_P1").ToDouble());
  p.layout_etiqueta_couro = col("ID_LAYOUT_ETIQUETA_COURO");
  // Unlike the fields above, a null column leaves this one untouched, so whatever `p` held before
  // the call stays.
  if (!col("PORTA_IMPRESSAO_PONTO1_COURO").IsNull()) p.portaImpressoraCouro = col("PORTA_IMPRESSAO_PONTO1_COURO").ToText();
}

// A gender parameter of 0 beats the vehicle parameter: with 0 and 1 the first half of the gender
// test is true, the second false, and the step stays hidden.
TPassosTela PassosDaTela(const TParametros& p) {
  TPassosTela r;
  // F4 reads a badge only at this point with the badge method; otherwise it only tells where
  // the badge or the label goes.
  r.cracha = Igual(p.pontoLeituraCracha, 1) && IgualTexto(p.metodoIdentificaAnimalAbate, "C");
  // The gender sits in the gender/stamp row, shown when either asks for it, unless the gender
  // is switched off outright.
  r.genero = (Igual(p.informa_genero_primeiro_ponto, 1) || Igual(p.informar_veiculo_ponto1, 1)) &&
             !Igual(p.informa_genero_primeiro_ponto, 0);
  // AjustaAltura makes the same test to give the typification row its room, so the two have to
  // change together.
  r.tipificacaoQualidade = Igual(p.NaoAlteraClassifPontoAnt, 1);
  return r;
}

}  // namespace morva::controlpoint
