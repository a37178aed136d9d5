// The slaughter lot (schedule or dialog), its data and rules, and the next slaughter sequence.
#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"

namespace morva::controlpoint {

using namespace forms;

// Chooses the slaughter lot from the schedule or from a dialog, copies its row into RegistroAbate
// and refreshes what depends on it: acronyms, GTA quantities, anomaly checks and the sequence. The
// reads that depend on the lot are built as LeituraLote pairs, a query and the function that
// stores its result, and CarregaJuntos sends them in one batch. A query takes its parameters when
// the pair is built, so the lot's fields must be copied or cleared before that.
// CalculaSequenciaAbate also works from the lot then in RegistroAbate.
bool TF_PontoControleRastreabilidade1::LoteEsgotado() const {
  return LoteCompleto(RegistroAbate.quantidadeCbAbatidaLote, RegistroAbate.quantidadeCbLote);
}

// A snapshot of the screen's lot as plain values, so later changes to RegistroAbate do not reach
// it. It is nullopt while no lot is chosen, which callers must tell apart from a lot with zero
// counts: an absent count becomes 0 here.
std::optional<TVagaLote> TF_PontoControleRastreabilidade1::VagaDaTela() const {
  const TRegistroAbate& r = RegistroAbate;
  if (!operacaoTela.selecionouLoteAbate) return std::nullopt;
  TVagaLote v;
  v.idLoteAbate = r.idLoteAbate;
  v.numeroLote = r.numeroLoteAbate;
  v.sequenciaLote = r.sequenciaLote;
  v.cabecas = Presente(r.quantidadeCbLote) ? r.quantidadeCbLote.ToInt64() : 0;
  v.abatidos = Presente(r.quantidadeCbAbatidaLote) ? r.quantidadeCbAbatidaLote.ToInt64() : 0;
  return v;
}

// Another station may have completed the screen's lot since it was chosen: the lot's count is
// read again and, when it is full, the schedule's lot for the sequence now due replaces it.
void TF_PontoControleRastreabilidade1::AcompanhaEscala() {
  TRegistroAbate& r = RegistroAbate;
  // Only the slaughtered count is read again; the lot's head count stays as it was copied when the
  // lot was chosen.
  r.quantidadeCbAbatidaLote = lote_.Q_AbatidosLote(r.idLoteAbate).FieldValue("QUANTIDADE_CABECAS_ABATIDAS");
  if (!LoteEsgotado()) return;
  SelecionaLoteEscala();
  MostraRotulosLote();
  // The schedule may have no further lot. The labels then already show the cleared fields, and no
  // sequence or stamps are loaded for a lot that does not exist.
  if (operacaoTela.selecionouLoteAbate) {
    CalculaSequenciaAbate();
    CarregaCarimbos(r.idLoteAbate);
  }
}

// Callers check that the row exists before calling. The schedule, the dialog and the reread of a
// lot all come through here, so each of their queries must supply every column named below.
void TF_PontoControleRastreabilidade1::CopiaCamposLote(const DataSet& q) {
  TRegistroAbate& r = RegistroAbate;
  auto col = [&q](const char* nome) { return q.FieldValue(nome); };
  r.idOrdemCompraGado = col("ID_ORDEM_COMPRA_GADO");
  const Value couro = col("IMPRIMIR_ETIQUETA_COURO");
  // A null flag counts as 0, and the leather label panel shows for exactly 1: null, 0 or 2 all
  // hide it.
  r.ImprimirEtiquetaCouro = couro.IsNull() ? 0 : couro.ToInt32();
  pnlEtiquetaCouro.visible = r.ImprimirEtiquetaCouro == 1;
  r.idLoteAbate = col("ID_LOTE_ABATE");
  r.numeroLoteAbate = col("NUMERO_LOTE");
  r.quantidadeCbLote = col("QUANTIDADE_CABECAS");
  r.quantidadeCbAbatidaLote = col("QUANTIDADE_CABECAS_ABATIDAS");
  r.sequenciaLote = col("SEQUENCIA_LOTE");
  r.destino.siglaDestinoAbate = col("SIGLA_DESTINO_REBAIXADA");
  r.destino.siglaDestinoRebaixada = col("SIGLA_DESTINO_REBAIXADA");
  r.destino.exigenciaCronologia = col("EXIGENCIA_CRONOLOGIA");
  r.destino.mesMinimoCronologia = col("MES_MININO_CRONOLOGIA");
  r.destino.mesMaximoCronologia = col("MES_MAXIMO_CRONOLOGIA");
  r.destino.motivoDesclassCronologia = col("MOTIVO_DESCLASS_CRONOLOGIA");
  r.qtdeMachoRecebimento = col("QTDE_MACHO");
  r.qtdeFemeaRecebimento = col("QTDE_FEMEA");
}

// Resets the same fields CopiaCamposLote fills, so a field added there belongs here too, or the
// previous lot's value would survive when no lot is chosen.
void TF_PontoControleRastreabilidade1::LimpaCamposLote() {
  TRegistroAbate& r = RegistroAbate;
  for (Value* v : {&r.idOrdemCompraGado, &r.idLoteAbate, &r.numeroLoteAbate, &r.quantidadeCbLote,
                   &r.quantidadeCbAbatidaLote, &r.sequenciaLote, &r.destino.siglaDestinoAbate,
                   &r.destino.siglaDestinoRebaixada, &r.destino.exigenciaCronologia, &r.destino.mesMinimoCronologia,
                   &r.destino.mesMaximoCronologia, &r.destino.motivoDesclassCronologia, &r.qtdeMachoRecebimento,
                   &r.qtdeFemeaRecebimento})
    *v = Value::Null();
  r.ImprimirEtiquetaCouro = 0;
  pnlEtiquetaCouro.visible = false;
}

void TF_PontoControleRastreabilidade1::SelecionaLoteEscala() {
  LimpaDadosAnimal();
  LimpaIdentificadorRFID();
  const int64_t empresa = Parametros.defaultCompany.ToInt64();
  // Company 0 is passed unless the sequence type is "E". RegraSequencia makes the same test for
  // porEmpresa; the two must agree, or the lot would be picked by one sequence and the animal
  // numbered by another.
  const int64_t empresaSequencia = IgualTexto(Parametros.tipo_sequencia_abate, "E") ? empresa : 0;
  const DataSet q = lote_.Q_LoteAbateAutomaticoEscala(empresa, DataAbate(), empresaSequencia);
  std::vector<LeituraLote> leituras;
  if (!q.IsEmpty()) {
    CopiaCamposLote(q);
    // Built after CopiaCamposLote because the lot id goes into the query here, not when the batch
    // runs.
    leituras.push_back(LeituraSiglas(RegistroAbate.idLoteAbate));
  } else {
    LimpaCamposLote();
  }
  operacaoTela.selecionouLoteAbate = LoteEscolhido(RegistroAbate.idLoteAbate);
  if (Presente(RegistroAbate.idLoteAbate)) {
    CarregaGeneros();
    leituras.push_back(LeituraQuantidadesGta());
    for (LeituraLote& l : LeiturasValidacoesAnomalia()) leituras.push_back(std::move(l));
  }
  // With no lot due the list is empty. With one, result 0 goes to the acronyms, result 1 to the
  // GTA quantities and the rest to the anomaly checks.
  CarregaJuntos(leituras);
}

void TF_PontoControleRastreabilidade1::SelecionaLoteManual() {
  LimpaDadosAnimal();
  LimpaIdentificadorRFID();
  auto dialogo = std::make_unique<TF_PontoControlePesquisaLote>(conexao_);
  // Whatever happens in the dialog, the lot state and the lot's lists are brought up to date.
  struct Final {
    // References, so the destructor acts on the live screen and dialog. The guard is declared
    // after the dialog pointer and is therefore destroyed first, while that pointer is still
    // valid.
    TF_PontoControleRastreabilidade1& t;
    std::unique_ptr<TF_PontoControlePesquisaLote>& d;
    ~Final() {
      try {
        // Comes first because it turns whatever lot id the dialog left, old, new or null, into the
        // chosen flag. The exceptions are caught below because one leaving a destructor during
        // unwinding would end the program.
        t.operacaoTela.selecionouLoteAbate = LoteEscolhido(t.RegistroAbate.idLoteAbate);
        if (IgualTexto(t.Parametros.tipo_leitor, "L")) t.Atalho(passo::Brinco);
        d.reset();
        t.CarregaQuantidadesGtaEValidacoes();
        t.CarregaGeneros();
        t.AtualizaSequenciasGeradas();
      } catch (...) {
        // A failure here follows the one that ended the dialog.
      }
    }
  } final{*this, dialogo};
  dialogo->SetParametros(Parametros.defaultCompany.ToInt64(), DataAbate());
  dialogo->Abre();
  const int resultado = ScreenServices::Current().ShowModal(*dialogo);
  if (resultado == mr::Ok && dialogo->Q_PesquisaLote.IsEmpty()) {
    // A date without lots: OK chooses none (a lot 0 would be taken for one and refused by the
    // database at the confirmation).
    LimpaCamposLote();
    Registra("resposta", "Pesquisa Lote: OK, nenhum lote na data");
  } else if (resultado == mr::Ok) {
    CopiaCamposLote(dialogo->Q_PesquisaLote);
    if (!Presente(RegistroAbate.idLoteAbate)) RegistroAbate.idLoteAbate = Value(0);
    CarregaSiglasRastreabilidade(RegistroAbate.idLoteAbate);
    Registra("resposta", "Pesquisa Lote: OK, lote " + TextoDe(RegistroAbate.numeroLoteAbate));
  } else {
    Registra("resposta", "Pesquisa Lote: cancelada");
  }
}

void TF_PontoControleRastreabilidade1::CarregaDadosLote() {
  if (operacaoTela.selecionouLoteAbate) {
    const DataSet q = lote_.Q_LoteAbate(RegistroAbate.idLoteAbate);
    CarregaGeneros();
    // A lot the query no longer finds keeps its earlier fields; only the destination label turns
    // to "?".
    if (!q.IsEmpty()) CopiaCamposLote(q);
    MostraRotulosLote();
    lblHabilitacao.caption = q.IsEmpty() ? "?" : q.FieldText(q.FieldIndex("SIGLA_DESTINO_REBAIXADA"));
  }
  // Runs without a lot too: the GTA query then gets a null id and the anomaly checks are switched
  // off.
  CarregaQuantidadesGtaEValidacoes();
}

void TF_PontoControleRastreabilidade1::CarregaQuantidadesGtaEValidacoes() {
  std::vector<LeituraLote> leituras{LeituraQuantidadesGta()};
  for (LeituraLote& l : LeiturasValidacoesAnomalia()) leituras.push_back(std::move(l));
  CarregaJuntos(leituras);
}

void TF_PontoControleRastreabilidade1::CarregaJuntos(const std::vector<LeituraLote>& leituras) {
  std::vector<db::QueryItem> consultas;
  consultas.reserve(leituras.size());
  for (const LeituraLote& l : leituras) consultas.push_back(l.consulta);
  const std::vector<DataSet> resultados = conexao_.QueryAll(consultas);
  // Results are matched to readings by position, so the order of both lists must stay the same. No
  // field is filled until QueryAll has returned, so an exception from it leaves them all as they
  // were.
  for (size_t i = 0; i < leituras.size(); ++i) leituras[i].preenche(resultados[i]);
}

void TF_PontoControleRastreabilidade1::CarregaSiglasRastreabilidade(const Value& idLoteAbate) {
  CarregaJuntos({LeituraSiglas(idLoteAbate)});
}

TF_PontoControleRastreabilidade1::LeituraLote TF_PontoControleRastreabilidade1::LeituraSiglas(
    const Value& idLoteAbate) {
  return {TConsultasLote::SiglaRastreabilidade(Presente(idLoteAbate) ? idLoteAbate : Value(0)), [this](const DataSet& q) {
            TSiglaRastreabilidade& s = SiglaRastreabilidade;
            // No rows at all means the standard acronyms. Otherwise SIGLA says which acronym a row
            // is for and IDENTIFICACAO_SIGLA is the text stored.
            if (q.IsEmpty()) {
              s.NR = "NR";
              s.SB = "SB";
              s.SB_EX = "SB-EX";
              return;
            }
            for (int r = 0; r < q.RecordCount(); ++r) {
              const std::string sigla = q.TextAt(r, q.FieldIndex("SIGLA"));
              const std::string ident = q.TextAt(r, q.FieldIndex("IDENTIFICACAO_SIGLA"));
              if (sigla == "NR") s.NR = ident;
              else if (sigla == "SB") s.SB = ident;
              else if (sigla == "SB-EX") s.SB_EX = ident;
            }
          }};
}

TF_PontoControleRastreabilidade1::LeituraLote TF_PontoControleRastreabilidade1::LeituraQuantidadesGta() {
  const Value lote = Presente(RegistroAbate.idLoteAbate) ? RegistroAbate.idLoteAbate : Value::Null();
  return {TConsultasLote::Gta(lote), [this](const DataSet& q) {
            TGta& g = RegistroAbate.Gta;
            // An empty result gives nulls, hence zero counts and null bands, so the figures of the
            // previous lot are overwritten rather than kept.
            auto col = [&q](const char* nome) { return q.IsEmpty() ? Value::Null() : q.FieldValue(nome); };
            auto inteiro = [&](const char* nome) { return col(nome).IsNull() ? 0 : col(nome).ToInt32(); };
            g.qtdMacho = inteiro("QTD_MACHO");
            g.qtdFemea = inteiro("QTD_FEMEA");
            g.faixa1_m = col("FAIXA1_M"), g.faixa1_f = col("FAIXA1_F");
            g.faixa2_m = col("FAIXA2_M"), g.faixa2_f = col("FAIXA2_F");
            g.faixa3_m = col("FAIXA3_M"), g.faixa3_f = col("FAIXA3_F");
            g.faixa4_m = col("FAIXA4_M"), g.faixa4_f = col("FAIXA4_F");
            g.faixa5_m = col("FAIXA5_M"), g.faixa5_f = col("FAIXA5_F");
            g.qtdDIAGTA = col("QUANTIDADE_DIA").IsNull() ? 0 : col("QUANTIDADE_DIA").ToDouble();
          }};
}

std::vector<TF_PontoControleRastreabilidade1::LeituraLote>
TF_PontoControleRastreabilidade1::LeiturasValidacoesAnomalia() {
  TAnomalia& a = RegistroAbate.anomalias;
  a.validarPreAbate = true;
  // These resets happen while the list is being built, before any query runs. A lot without id or
  // destination returns an empty list below and so ends with the six checks off and the form
  // "GTA".
  for (TAnomaliaItem* i : {&a.DIA, &a.sexo, &a.idade, &a.raca, &a.cronologia, &a.sexoRecebimento}) i->validar = false;
  a.formaClassificacao = "GTA";
  std::vector<LeituraLote> leituras;
  const std::string destino = TextoDe(RegistroAbate.destino.siglaDestinoAbate);
  if (!Presente(RegistroAbate.idLoteAbate) || destino.empty()) return leituras;
  auto desclassifica = [&](TAnomaliaItem* item, const std::string& motivo) {
    // The item pointer refers to a member of RegistroAbate, so it stays valid after this method
    // returns, until CarregaJuntos calls the function.
    leituras.push_back({TConsultasLote::MotivoDesclassifica(destino, motivo), [this, item](const DataSet& q) {
                          item->validar = !q.IsEmpty() && Igual(q.FieldValue("DESCLASSIFICA"), 1);
                          TAnomalia& a = RegistroAbate.anomalias;
                          // Worked out again after each result, so it is right whatever the order:
                          // "DIA" once the document check is on, else "GTA".
                          a.formaClassificacao = a.DIA.validar ? "DIA" : "GTA";
                        }});
  };
  for (TAnomaliaItem* i : {&a.DIA, &a.sexo, &a.sexoRecebimento, &a.idade, &a.raca}) desclassifica(i, i->siglaMotivo);
  const Value& cronologia = RegistroAbate.destino.motivoDesclassCronologia;
  // The chronology reason comes from the lot, not from the item's own siglaMotivo. A lot without
  // one sends five queries instead of six and leaves that check off.
  if (Presente(cronologia) && !TextoDe(cronologia).empty()) desclassifica(&a.cronologia, TextoDe(cronologia));
  return leituras;
}

TRegraSequencia TF_PontoControleRastreabilidade1::RegraSequencia() const {
  TRegraSequencia regra;
  regra.dataAbate = DataAbate();
  regra.empresa = Parametros.defaultCompany.ToInt64();
  regra.porEmpresa = IgualTexto(Parametros.tipo_sequencia_abate, "E");
  // A missing BUSCAR_SEQ_RASTREABILIDADE counts as off.
  try {
    regra.porLote = Presente(Parametros.buscaSequenciaRastreabilidade) &&
                    Parametros.buscaSequenciaRastreabilidade.ToDouble() != 0;
  } catch (...) {
  }
  regra.idLoteAbate = RegistroAbate.idLoteAbate;
  return regra;
}

void TF_PontoControleRastreabilidade1::CalculaSequenciaAbate() {
  TRegistroAbate& r = RegistroAbate;
  r.sequenciaAbate = Value(confirmacao_.CalculaSequenciaAbate(RegraSequencia()));
  // Where the sequence identifies the animal it also becomes the ear-tag number: sequence 57 gives
  // numeroBrinco "57", replacing what was there. Every recalculation must therefore update both
  // together.
  if (confirmacao_.SequenciaIdentificaAnimal()) r.numeroBrinco = Value(r.sequenciaAbate.ToText());
  lblSequenciaAbate.caption = r.sequenciaAbate.ToText();
}

}  // namespace morva::controlpoint
