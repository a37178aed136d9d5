/*
 * Sends the ticked graphics files to the printer port, one per timer tick. btnConfirmarClick
 * counts the marks, resets the counters and starts the timer; each tick sends the row under the
 * cursor and moves on, until ProximoMarcado finds none or a cancel is seen, and TerminaEnvio then
 * restores the buttons and reports. The cursor of the parent screen's Q_GrfItem tells where the
 * send stands, so nothing else may move it meanwhile. sPorta must be set before the send starts. A
 * file loses its tick once it is written and the port closed, so a later send takes up what is
 * left.
 */
#include "labels/TF_ImpressaoGRF7_Enviar.h"

#include "host/Utilitarios.h"
#include "labels/CanalImpressora.h"
#include "labels/TEtiquetasAbate.h"
#include "labels/TF_ImpressaoGRF7.h"
#include "platform/db/Connection.h"
#include "platform/forms/ScreenServices.h"

namespace morva::labels {

using namespace forms;

namespace {
constexpr const char* kArqGrf = "SELECT ARQUIVO FROM MORVA_PCP.ARQUIVOS_GRF WHERE ID_ARQUIVOS_GRF = :ID_ARQUIVOS_GRF";
constexpr const char* kLog =
    "insert into morva_pcp.arquivos_grf_impressao (id_arquivos_grf_impressao, id_arquivos_grf, descricao_pacote, "
    "nome_arquivo, data_impressao, usuario_impressao, estacao_trabalho, porta_impressao) values "
    "(morva_pcp.sq_arquivos_grf_impressao.nextval, :id_arquivos_grf, :descricao_pacote, :nome_arquivo, sysdate, "
    "trim(user), :estacao_trabalho, :porta_impressao)";
}  // namespace

TF_ImpressaoGRF7_Enviar::TF_ImpressaoGRF7_Enviar(TF_ImpressaoGRF7& grf)
    : TCF_Single_Form7("F_ImpressaoGRF7_Enviar"),
      btnConfirmar(&ToolBar1, "btnConfirmar"),
      btnCancelar(&ToolBar1, "btnCancelar"),
      grdGRFItem(this, "grdGRFItem"),
      Memo1(this, "Memo1"),
      pbEnvio(this, "pbEnvio"),
      tmrEnvio(this, "tmrEnvio"),
      grf_(grf) {
  caption = "Selecionar Arquivos";
  width = 640;
  height = 460;
  btnConfirmar.caption = "&Enviar";
  btnConfirmar.hint = "Envia .GRF para a Impressora";
  btnCancelar.caption = "&Cancelar";
  btnCancelar.hint = "Interrompe o envio antes do próximo arquivo";
  btnCancelar.enabled = false;
  tmrEnvio.interval = 1;
  tmrEnvio.enabled = false;
  tmrEnvio.OnTimer = [this](TTimer&) { tmrEnvioTimer(); };
  int x = 0;
  for (TButton* b : {&btnConfirmar, &btnCancelar, &B_Sair}) {
    b->flat = true;
    b->font = B_Sair.font;
    b->SetBounds(x, 0, 75, 26);
    x += 75;
  }
  btnConfirmar.OnClick = [this](TControl&) { btnConfirmarClick(); };
  btnCancelar.OnClick = [this](TControl&) { btnCancelarClick(); };
  grdGRFItem.SetBounds(0, 37, width, 250);
  grdGRFItem.readOnly = false;
  grdGRFItem.columns = {{"SELECIONADO", "", 30, false, true},
                        {"NOME_ARQUIVO", "Arquivo GRF", 180},
                        {"ID_ARQUIVOS_GRF", "ID", 60},
                        {"DESCRICAO_PACOTE", "Pacote", 160},
                        {"STATUS", "Status", 180}};
  // The grid works on the parent's data set itself, so ticks changed here are changed there, and
  // the parent must outlive this screen.
  grdGRFItem.SetData(&grf_.Q_GrfItem);
  pbEnvio.SetBounds(0, 292, width, 18);
  Memo1.SetBounds(0, 314, width, height - 314);
}

// Just raises a flag; the next tick reads it and ends the send.
void TF_ImpressaoGRF7_Enviar::btnCancelarClick() { cancelado_ = true; }

void TF_ImpressaoGRF7_Enviar::btnConfirmarClick() {
  DataSet& q = grf_.Q_GrfItem;
  ScreenServices& tela = ScreenServices::Current();
  Memo1.lines.clear();
  const int selecionado = q.FieldIndex("SELECIONADO");
  int marcados = 0;
  for (int r = 0; r < q.RecordCount(); ++r)
    if (q.ValueAt(r, selecionado).ToDouble() == 1) ++marcados;
  if (marcados == 0) {
    tela.MessageBox("É Necessário selecionar ao menos um arquivo!", "Aviso", MsgIcon::Warning, MsgButtons::Ok);
    return;
  }
  estacao_ = NomeEstacao(TRegraNomeEstacao::UploadGRF);
  falhas_ = 0;
  // A flag left from a cancelled send would end the new one at its first tick.
  cancelado_ = false;
  pbEnvio.min = 0;
  pbEnvio.max = marcados;
  pbEnvio.position = 0;
  // While files go out only the cancel works: the screen must not close under the send.
  btnConfirmar.enabled = false;
  B_Sair.enabled = false;
  btnCancelar.enabled = true;
  // The cursor must be on the first row before the timer starts, as ProximoMarcado only looks
  // forward.
  q.First();
  tmrEnvio.enabled = true;
}

// A ticked row already under the cursor counts as the next one, so calling this twice without
// moving on gives the same row.
bool TF_ImpressaoGRF7_Enviar::ProximoMarcado() {
  DataSet& q = grf_.Q_GrfItem;
  const int selecionado = q.FieldIndex("SELECIONADO");
  while (!q.Eof() && q.FieldValue(selecionado).ToDouble() != 1) q.Next();
  return !q.Eof();
}

void TF_ImpressaoGRF7_Enviar::tmrEnvioTimer() {
  // The operator's clicks (a cancel) are handled between two ticks, never inside a file.
  if (cancelado_ || !ProximoMarcado()) {
    TerminaEnvio();
    return;
  }
  if (!EnviaArquivo(estacao_)) ++falhas_;
  // The bar advances for failed files too, so it reaches its maximum when the last ticked file is
  // done.
  ++pbEnvio.position;
  // A failed file can keep its tick; without this step it would be found again and sent over and
  // over.
  grf_.Q_GrfItem.Next();
  // Looking ahead ends the send in the tick of the last file, not one tick later.
  if (!ProximoMarcado()) TerminaEnvio();
}

void TF_ImpressaoGRF7_Enviar::TerminaEnvio() {
  ScreenServices& tela = ScreenServices::Current();
  // The timer stops before the message box opens, so that no further tick starts while the box
  // waits for an answer.
  tmrEnvio.enabled = false;
  btnConfirmar.enabled = true;
  B_Sair.enabled = true;
  btnCancelar.enabled = false;
  grf_.Q_GrfItem.First();
  tela.Refresh();
  if (cancelado_) {
    Memo1.lines.push_back("CANCELADO: envio interrompido; os arquivos não enviados continuam marcados.");
    tela.MessageBox("Procedimento de Envio cancelado, os arquivos não enviados continuam marcados!", "Aviso",
                    MsgIcon::Warning, MsgButtons::Ok);
  } else if (falhas_ > 0) {
    tela.MessageBox("Procedimento de Envio concluído com falhas, verifique e tente novamente!", "Aviso",
                    MsgIcon::Warning, MsgButtons::Ok);
  } else {
    tela.MessageBox("Procedimento de Envio concluído!", "Informação", MsgIcon::Information, MsgButtons::Ok);
  }
}

bool TF_ImpressaoGRF7_Enviar::EnviaArquivo(const std::string& estacao) {
  DataSet& q = grf_.Q_GrfItem;
  const std::string nome = q.FieldValue("NOME_ARQUIVO").ToText();
  // Returns false so that a failing path can report and return in one statement; SELECIONADO is
  // left as it was.
  auto falhou = [&](const std::string& linha) {
    Memo1.lines.push_back(linha);
    q.SetFieldValue(q.FieldIndex("STATUS"), Value("Falhou"));
    return false;
  };
  try {
    if (sPorta == "GENERIC") {
      ScreenServices::Current().MessageBox("Porta inválida! (" + sPorta + ")", "Erro", MsgIcon::Error,
                                           MsgButtons::Ok);
      throw EAbortEtiqueta();
    }
    ImpressoraGrafica impressora;
    if (!impressora.Abre(sPorta)) return falhou("FALHA: Acesso Negado. Arquivo " + nome);
    const Value id = q.FieldValue("ID_ARQUIVOS_GRF");
    const DataSet arquivo =
        grf_.Conexao().Query(kArqGrf, {{"ID_ARQUIVOS_GRF", Value(id.ToDouble())}});
    impressora.Escreve(arquivo.IsEmpty() ? "" : arquivo.FieldValue("ARQUIVO").ToText());
    impressora.Fecha();
    Memo1.lines.push_back("SUCESSO: Arquivo " + nome + " OK!");
    // Unticked only after the port is closed, so a write or close that throws leaves the tick and
    // the file can be sent again.
    q.SetFieldValue(q.FieldIndex("SELECIONADO"), Value(0));
    q.SetFieldValue(q.FieldIndex("STATUS"), Value("Enviado com sucesso!"));
    grf_.Conexao().Execute(kLog, {{"id_arquivos_grf", Value(id.ToDouble())},
                                  {"descricao_pacote", q.FieldValue("DESCRICAO_PACOTE")},
                                  {"nome_arquivo", Value(nome)},
                                  {"estacao_trabalho", Value(estacao)},
                                  {"porta_impressao", Value(sPorta)}});
    return true;
  } catch (const std::exception& e) {
    return falhou("FALHA: " + std::string(e.what()) + ". Arquivo " + nome);
  }
}

}  // namespace morva::labels
