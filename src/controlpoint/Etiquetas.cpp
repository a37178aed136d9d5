// Labels: the identification and hide labels of the animal just registered, their reprints
// (last label, second copy), the printer dialog and the graphics upload.
#include <functional>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "labels/EFalhaImpressora.h"
#include "labels/EstadoImpressora.h"
#include "labels/TF_ImpressaoGRF7.h"
#include "labels/TF_Impressora.h"
#include "labels/TF_ImpressoraCouro.h"
#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"
#include "platform/core/Texto.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/SaidaEcoTrace.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/forms/ScreenServices.h"
#include "ui/MostraAviso.h"

namespace morva::controlpoint {

using namespace forms;

namespace {

// Both texts of LayoutIdentificacao end with this, so they send the operator to the same parameter
// field.
constexpr const char* kCampoIdentificacao =
    "\"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de Controle\" - Campo "
    "\"Layout Etiqueta Identificação!";

// Runs `fim` when the scope ends, however it ends.
class AoFim {
 public:
  explicit AoFim(std::function<void()> fim) : fim_(std::move(fim)) {}
  ~AoFim() { fim_(); }
  // A copy would run the action a second time when it is destroyed, so copying is ruled out.
  AoFim(const AoFim&) = delete;
  AoFim& operator=(const AoFim&) = delete;

 private:
  std::function<void()> fim_;
};

void MensagemSimples(const std::string& texto) {
  ScreenServices::Current().MessageBox(texto, "", MsgIcon::None, MsgButtons::Ok);
}

// The key and badge of a reprint look-up's row; a key of 0 and an empty badge without one.
labels::TChaveEtiqueta ChaveDe(const DataSet& q, const DateTime& data, const Value& empresa) {
  // The starting key doubles as the answer for an empty look-up: id 0, empty badge, with the date
  // and company still filled in.
  labels::TChaveEtiqueta c{Value(0.0), Value(""), data, empresa};
  if (q.IsEmpty()) return c;
  const Value id = q.FieldValue("ID_REGISTRO_ABATE");
  // A NULL id or badge takes the same value as a missing row, so a key built here holds no null in
  // those two fields.
  c.idRegistroAbate = id.IsNull() ? Value(0.0) : Value(id.ToDouble());
  c.cracha = Value(q.FieldValue("CRACHA").IsNull() ? std::string() : q.FieldValue("CRACHA").ToText());
  return c;
}

// True when the animal's lot prints hide labels; otherwise says so in the notice.
bool CouroAtivoOuAvisa(const DataSet& q) {
  const Value v = q.FieldValue("IMPRIMIR_ETIQUETA_COURO");
  // Only a numeric zero counts as switched off. A NULL or non-numeric value returns true and the
  // label goes on to print.
  if (!(v.IsNumeric() && v.ToDouble() == 0)) return true;
  ui::MostraAviso("Atenção! Animal sequência " + TextoDe(q.FieldValue("SEQUENCIA_ABATE")) +
                      " não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!",
                  15, false);
  return false;
}

}  // namespace

// Built from Parametros at each call, so a port changed in B_ImpressoraClick applies from the next
// label on.
labels::TLayoutEtiqueta TF_PontoControleRastreabilidade1::LayoutIdentificacao() const {
  const TParametros& p = Parametros;
  return {p.idLayoutEtqIdentificaAbate, p.layout_etiqueta_ativo, p.novo_layout, p.portaImpressora,
          std::string("É necessário informar o layout a ser impresso no programa ") + kCampoIdentificacao,
          std::string(", informado em: ") + kCampoIdentificacao};
}

labels::TLayoutEtiqueta TF_PontoControleRastreabilidade1::LayoutCouro() const {
  const TParametros& p = Parametros;
  const std::string campo =
      "\"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout\" em "
      "\"Imprimir Etiqueta Rastreabilidade Couro";
  return {p.layout_etiqueta_couro, p.layout_etiqueta_couro_ativo, p.novo_layout_etiqueta_couro,
          p.portaImpressoraCouro,
          "É necessário informar o layout a ser impresso no programa " + campo + " ",
          ", informado em: " + campo + "!"};
}

// The two red lines; a channel failure adds what the print system reports for its port.
void TF_PontoControleRastreabilidade1::FalhaEtiqueta(const std::exception& erro) {
  Mensagem("Atenção! Falha na Impressão da Etiqueta! Sequência: " + TextoDe(RegistroAbate.sequenciaAbate),
           colors::Red);
  std::string tecnica = "Mensagem Técnica: " + std::string(erro.what());
  // Only EFalhaImpressora carries a port to ask about. A database or layout error keeps its own
  // text alone, and so does a port whose state comes back empty.
  if (const auto* canal = dynamic_cast<const labels::EFalhaImpressora*>(&erro)) {
    const std::string estado = labels::EstadoImpressora(canal->Porta());
    if (!estado.empty()) tecnica += " - " + estado;
  }
  MensagemTecnica(tecnica, colors::Red, 9);
  Registra("falha de etiqueta", tecnica);
}

// Prints for one of three keys: the animal in RegistroAbate when no flag is set, the date's last
// label with ultimaEtiqueta, or the typed sequence with segundaVia. A failure is shown, undoes the
// registration when it was a first print, and is then thrown on to the caller.
void TF_PontoControleRastreabilidade1::ImprimeEtiquetaIdentificacao() {
  const bool ultima = ultimaEtiqueta, segunda = segundaVia;
  // Declared before the try block, so it runs after the catch as well as on the early return.
  // Without the reset, the label of the next registered animal would be taken for a reprint.
  AoFim fim([this, segunda] {
    if (segunda) {
      edtSequenciaAbate.SetText("");
      PanelSequenciaAbate.visible = false;
    }
    segundaVia = false;
    ultimaEtiqueta = false;
    vReimprimirEtiquetaIdentificacao = false;
  });
  try {
    const Value empresa(Parametros.defaultCompany.ToDouble());
    labels::TChaveEtiqueta chave{RegistroAbate.idRegistroAbate, RegistroAbate.numeroCracha, DataAbate(), empresa};
    if (ultima) {
      chave = ChaveDe(etiquetas_.Q_UltimaEtiqueta(DataAbate(), empresa.ToDouble()), DataAbate(), empresa);
    } else if (segunda) {
      // Zeroed before the look-up, so a sequence that is not found leaves 0 behind.
      // ImprimeEtiquetaCouro reads that 0 as "already reported" and stops without a second
      // message.
      sequenciaSegundaVia_ = 0;
      const double sequencia = edtSequenciaAbate.Value();
      const DataSet q = etiquetas_.Q_SegundaVia(DataAbate(), sequencia, empresa.ToDouble());
      if (q.IsEmpty()) {
        MensagemSimples("Etiqueta não encontrada");
        return;
      }
      // Kept because the scope-end action clears the field before the hide label runs. With 57
      // typed and found, the field is empty afterwards and ImprimeEtiquetaCouro still gets 57 from
      // here.
      sequenciaSegundaVia_ = sequencia;
      chave = ChaveDe(q, DataAbate(), empresa);
    }
    db::Query Q_SQL(conexao_);
    etiquetas_.ImprimeLayout(Q_SQL, LayoutIdentificacao(), chave);
    if (ultima || segunda) Mensagem("Etiqueta reimpressa", colors::White);
  } catch (const std::exception& e) {
    FalhaEtiqueta(e);
    // No animal stays registered without its label: the record was committed, so this
    // deletion is final.
    if (!ultima && !segunda) {
      // The record and its unsent EcoTrace outbox row go together.
      db::Transaction tx(conexao_);
      etiquetas_.ExcluiRegistroAbate(Value(RegistroAbate.idRegistroAbate.ToDouble()));
      const auto enviada = RemoveSaidaDoRegistro(conexao_, RegistroAbate.idRegistroAbate);
      tx.Commit();
      // Set only after the commit, so it stands for a deletion that really took place. If the
      // deletion throws, the flag is left alone and that error leaves the method instead of the
      // printing one.
      registroRemovidoPelaEtiqueta = true;
      // Appends to the line FalhaEtiqueta has just written, so that call has to come first.
      if (enviada) lblMensagemTecnica.caption += std::string(" - ") + kRegistroRemovido;
    }
    throw;
  }
}

// Takes its key the same way as ImprimeEtiquetaIdentificacao, after checking that hide labels
// apply at all. A failure here is shown and thrown on, but the animal's record stays.
void TF_PontoControleRastreabilidade1::ImprimeEtiquetaCouro() {
  const bool ultima = ultimaEtiqueta, segunda = segundaVia;
  AoFim fim([this, segunda] {
    if (segunda) {
      edtSequenciaAbate.SetText("");
      PanelSequenciaAbate.visible = false;
      sequenciaSegundaVia_ = 0;
    }
    segundaVia = false;
    ultimaEtiqueta = false;
    vReimprimirEtiquetaCouro = false;
  });
  const Value& p1 = Parametros.imprimir_etiqueta_couro_p1;
  // A NULL, non-numeric or zero parameter means no hide labels at this point. The scope-end action
  // already exists, so this return and the two below still reset the reprint flags.
  if (!p1.IsNumeric() || p1.ToDouble() == 0) return;
  // A reprint needs the operator's choice from EscolheReimpressao; the first print of a registered
  // animal does not look at it.
  if ((ultima || segunda) && !vReimprimirEtiquetaCouro) return;
  if (RegistroAbate.ImprimirEtiquetaCouro == 0) return;
  try {
    const Value empresa(Parametros.defaultCompany.ToDouble());
    labels::TChaveEtiqueta chave{RegistroAbate.idRegistroAbate, RegistroAbate.numeroCracha, DataAbate(), empresa};
    if (ultima) {
      const DataSet q = etiquetas_.Q_UltimaEtiqueta(DataAbate(), empresa.ToDouble());
      if (q.IsEmpty()) {
        ui::MostraAviso("Atenção! Nenhum Animal localizado para esta Data de Abate " + edtDataAbate.Text() + "!", 15,
                        false);
        return;
      }
      if (!CouroAtivoOuAvisa(q)) return;
      chave = ChaveDe(q, DataAbate(), empresa);
    } else if (segunda) {
      // The identification label ran first and cleared the field: its sequence is kept. A
      // sequence it did not find was already reported.
      const bool digitada = !Trim(edtSequenciaAbate.Text()).empty();
      // Text in the field wins over the kept sequence. After a second copy of 57 the field is
      // blank, so 57 comes from sequenciaSegundaVia_; if 57 was not found, the value is 0 and the
      // next line stops.
      const double sequencia = digitada ? edtSequenciaAbate.Value() : sequenciaSegundaVia_;
      if (sequencia <= 0) return;
      const DataSet q = etiquetas_.Q_SegundaVia(DataAbate(), sequencia, empresa.ToDouble());
      if (q.IsEmpty()) {
        MensagemSimples("Etiqueta não encontrada");
        return;
      }
      if (!CouroAtivoOuAvisa(q)) return;
      chave = ChaveDe(q, DataAbate(), empresa);
    }
    db::Query Q_SQL(conexao_);
    etiquetas_.ImprimeLayout(Q_SQL, LayoutCouro(), chave);
    if (ultima || segunda) Mensagem("Etiqueta reimpressa", colors::White);
  } catch (const std::exception& e) {
    FalhaEtiqueta(e);
    throw;
  }
}

namespace {
// Which labels to reprint: the identification label alone, unless the control point prints
// hide labels and the operator chooses.
void EscolheReimpressao(const TParametros& p, bool& identificacao, bool& couro) {
  // These defaults are the whole answer when the parameter is not 1: the dialog is not opened and
  // only the identification label is reprinted.
  couro = false;
  identificacao = true;
  if (!Igual(p.imprimir_etiqueta_couro_p1, 1)) return;
  labels::TF_PontoControleRastreabilidade1SelecionarEtiqueta escolha;
  ScreenServices::Current().ShowModal(escolha);
  identificacao = escolha.chkEtiquetaIdentificacao.checked;
  couro = escolha.chkEtiquetaCouro.checked;
}
}  // namespace

// Reprints the last label straight away. If the identification label fails, its exception leaves
// this method and the hide label is not tried.
void TF_PontoControleRastreabilidade1::B_UltimaEtiquetaClick() {
  EscolheReimpressao(Parametros, vReimprimirEtiquetaIdentificacao, vReimprimirEtiquetaCouro);
  if (vReimprimirEtiquetaIdentificacao && IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) {
    ultimaEtiqueta = true;
    ImprimeEtiquetaIdentificacao();
  }
  if (vReimprimirEtiquetaCouro) {
    // Set again because ImprimeEtiquetaIdentificacao clears the flag when it ends. Without it the
    // hide label would be printed for the animal in RegistroAbate.
    ultimaEtiqueta = true;
    ImprimeEtiquetaCouro();
  }
}

// Prints nothing itself: it opens the sequence field and leaves the choice in the two vReimprimir
// flags. The printing starts when FormKeyDown receives Enter with a sequence above 0.
void TF_PontoControleRastreabilidade1::B_SegundaViaClick() {
  EscolheReimpressao(Parametros, vReimprimirEtiquetaIdentificacao, vReimprimirEtiquetaCouro);
  if ((vReimprimirEtiquetaIdentificacao || vReimprimirEtiquetaCouro) &&
      IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) {
    PanelSequenciaAbate.visible = true;
    edtSequenciaAbate.font.color = colors::Blue;
    FocusControl(&edtSequenciaAbate);
  }
}

void TF_PontoControleRastreabilidade1::B_ImpressoraClick() {
  TParametros& p = Parametros;
  if (!Igual(p.imprimir_etiqueta_couro_p1, 1)) {
    labels::TF_Impressora dialogo;
    dialogo.cbPortaImpressao.SetText(p.portaImpressora);
    // The port reaches Parametros only on Ok; closing the dialog in another way keeps the current
    // one.
    if (ScreenServices::Current().ShowModal(dialogo) == mr::Ok) p.portaImpressora = dialogo.cbPortaImpressao.Text();
    return;
  }
  labels::TF_ImpressoraCouro dialogo;
  dialogo.cbPortaImpressao.SetText(p.portaImpressora);
  dialogo.cbPortaImpressaoEtqCouro.SetText(p.portaImpressoraCouro);
  if (ScreenServices::Current().ShowModal(dialogo) == mr::Ok) {
    p.portaImpressora = dialogo.cbPortaImpressao.Text();
    p.portaImpressoraCouro = dialogo.cbPortaImpressaoEtqCouro.Text();
  }
}

void TF_PontoControleRastreabilidade1::B_CarregarGRFClick() {
  // List 99 is emptied and filled before the dialog is created, so the layouts are in place when
  // it opens.
  LimpaClausulaIn(conexao_, 99);
  InsereClausulaIn(conexao_, 99, Value(Layout_EXP_GRF()));
  labels::TF_ImpressaoGRF7 grf(conexao_);
  ScreenServices::Current().ShowModal(grf);
}

}  // namespace morva::controlpoint
