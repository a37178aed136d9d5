#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "controlpoint/ConfirmacaoAbate.h"
#include "controlpoint/ConsultasAnimal.h"
#include "controlpoint/ConsultasLote.h"
#include "controlpoint/ConsultasReferencia.h"
#include "controlpoint/EstadoPontoControle.h"
#include "controlpoint/LeituraAnimal.h"
#include "controlpoint/RegraLote.h"
#include "devices/Leitores.h"
#include "devices/TParametrizacaoPeriferico.h"
#include "integration/TCorrelacaoEcoTrace.h"
#include "labels/TEtiquetasAbate.h"
#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "platform/forms/TButton.h"
#include "platform/forms/TCheckListBox.h"
#include "platform/forms/TEdit.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TLabel.h"
#include "platform/forms/TLamp.h"
#include "platform/forms/TLookupList.h"
#include "platform/forms/TMemo.h"
#include "platform/forms/TPanel.h"
#include "platform/forms/TTimer.h"
#include "ui/TCF_Single_Form7.h"
#include "ui/TNumEdit.h"

namespace morva::db {
class Connection;
}
namespace morva::test {
class AcessoTela;
}

namespace morva::controlpoint {

class TDiarioOperador;

// The traceability control point #1 of the slaughter line. One class as the host knows it;
// its members are defined in files by concern: layout (TF_PontoControleRastreabilidade1.cpp),
// start-up and parameters (Inicializacao), workflow (Fluxo), readings (Leituras), fields' own
// keys (Campos), lot and sequence (Lote), identification (Identificacao), classification
// (Classificacao) and confirmation (Confirmacao). Database failures are not caught unless a
// member says so: they reach the caller (the framework's standard error box) with the
// database's text, and the state keeps what was assigned before.
// The screen's caption; once shown, the title adds " - " and the company.
inline constexpr const char* kTitulo = "Ponto de Controle da Rastreabilidade #1";

class TF_PontoControleRastreabilidade1 : public ui::TCF_Single_Form7 {
 public:
  explicit TF_PontoControleRastreabilidade1(db::Connection& conexao);
  ~TF_PontoControleRastreabilidade1() override;

  // The host's hooks. The server's clock (replaceable in tests).
  std::function<DateTime(db::Connection&)> relogioServidor;
  // Writes one line per operator event when set (not owned).
  TDiarioOperador* diario = nullptr;
  // The label printers' ports, as the printer button sets them.
  void DefinePortaImpressora(const std::string& porta) { Parametros.portaImpressora = porta; }
  void DefinePortaImpressoraCouro(const std::string& porta) { Parametros.portaImpressoraCouro = porta; }
  // The station's readers: their ports and packets (a packet handed to a reader's OnPacket
  // takes the path of a real reading).
  devices::TLeitores& LeitoresDaEstacao() { return Leitores; }
  const devices::TLeitores& LeitoresDaEstacao() const { return Leitores; }

  // Start-up (FormShow, bound to the form's showing, ignores failures of the parameter,
  // reader-type, legend and GRF queries; any other failure stops it where it happened).
  void FormCreate() override;
  void FormKeyPress(char32_t& key) override;
  // A reading as a reader delivers it. Readings are checked before they are anything: text
  // that is not valid UTF-8, holds a control character or is longer than the field it would
  // go to is refused with a red message that shows it safely ("Leitura inválida do leitor 1:
  // ..."), and nothing else runs.
  void ProcessaLeitura(const std::string& texto);

  // What the screen holds, read only (the journal, the benchmarks).
  const TRegistroAbate& Registro() const { return RegistroAbate; }
  const TOperacao& Operacao() const { return operacaoTela; }
  // The two message lines, read everywhere (the journal, the benchmarks, the tests); every
  // other component is found by its name in the control tree, as the Qt renderer finds it.
  const forms::TLabel& LinhaMensagem() const { return lblMensagem; }
  const forms::TLabel& LinhaMensagemTecnica() const { return lblMensagemTecnica; }

 private:
  // Tests seed through this one door the state that only a confirmation or a lot's loading
  // makes, and reach the classification's handlers and checks one at a time
  // (tests/support/AcessoTela.h); everything else they do as the operator or the host.
  friend class test::AcessoTela;

  // Start-up and parameters; the form's showing and closing.
  void FormShow();
  void FormClose();
  void CarregaParametros();

  // Keys and the tool bar (bound to their events).
  void FormKeyDown(int& key, forms::Shift shift);
  // Sets the step and runs it.
  void Atalho(int passo);
  void btnConfirmaClick();
  void B_UltimaEtiquetaClick();
  void B_SegundaViaClick();
  void B_ImpressoraClick();

  // A field's own keys and exit, a check of one field (bound to their events or run by a step).
  void edtSexoExit();
  void edtIdadeExit();
  void dblkRacaKeyDown(int& key);
  void DBLkGeneroExit();
  void DBLkTipificacaoKeyDown(int& key);
  void dblkDesclassificacaoKeyDown(int& key);
  void dblkDesclassificacaoExit();
  void DesativaCampos();
  void CalculaSequenciaAbate();
  std::string ResolveNumeroBrinco(const std::string& texto);
  void LeBrinco(const std::string& numero);
  void LeCracha(const std::string& numero);
  std::string NormalizaTagRFID(const std::string& texto);
  void ValidaSexo();
  void ResolveFaixaIdade();
  void ValidaRaca();
  void AtribuiRaca();
  bool ExisteClassificacaoPesagem(const Value& empresa, const Value& idEspecieGado);
  bool SexoConfereGenero(const Value& idEspecieGado, const std::string& sexo);
  void ConfirmaGenero();
  void MarcaDesclassificacaoManual();
  bool ExisteCodigoIdade(const std::string& codigo);
  bool ExcedeQuantidadeSexoGta(const std::string& campo);
  void AtualizaBotaoConfirma();
  // "NR", "EX" or "NE" from the identification and the checks that count.
  std::string ResultadoClassificacao() const;
  // Labels (Etiquetas.cpp). The mode comes from ultimaEtiqueta and segundaVia (both false: the
  // animal just registered, whose record is committed). Each catches its failure, shows the
  // two red lines, and raises it again; a failed identification label of a new animal first
  // deletes its slaughter record (TConfirmacaoAbate::RemoveAposFalhaEtiqueta). Both clear
  // the mode flags however they end.
  void ImprimeEtiquetaIdentificacao();
  // Prints nothing when the control point, the reprint choice or the lot on the screen does
  // not ask for a hide label.
  void ImprimeEtiquetaCouro();
  // Message lines.
  void Mensagem(const std::string& texto, forms::Color cor);
  void MensagemTecnica(const std::string& texto, forms::Color cor, int tamanho);
  // The slaughter date of edtDataAbate.
  DateTime DataAbate() const;
  void SetDataAbate(const DateTime& data);

  // What the screen holds, read only.
  const TParametros& ParametrosTela() const { return Parametros; }
  const TSiglaRastreabilidade& Siglas() const { return SiglaRastreabilidade; }
  const DataSet& Racas() const { return CDS_Raca; }
  const DataSet& Generos() const { return CDS_Genero; }
  const DataSet& Carimbos() const { return CDS_Carimbo; }
  const DataSet& MotivosDesclassificacao() const { return Q_MotivoDesclassificacao; }
  const DataSet& SequenciasGeradas() const { return Q_SequenciaGerada; }
  bool UltimaEtiqueta() const { return ultimaEtiqueta; }
  bool SegundaVia() const { return segundaVia; }
  bool ReimprimirEtiquetaCouro() const { return vReimprimirEtiquetaCouro; }
  bool ReimprimirEtiquetaIdentificacao() const { return vReimprimirEtiquetaIdentificacao; }
  const std::string& CodigoBarraUSB() const { return vCodigoBarraUSB; }
  const std::string& PesquisaRaca() const { return pesquisaRaca; }
  const std::string& PesquisaGenero() const { return pesquisaGenero; }
  const std::string& PesquisaMotivo() const { return pesquisaMotivo; }
  double Layout_EXP_GRF() const { return FLayout_EXP_GRF; }

  // Tool bar.
  forms::TButton B_Impressora, B_CarregarGRF, B_Porta, btnLeitorRFID, B_UltimaEtiqueta, B_SegundaVia;
  forms::TLamp ComLed1, ComLedRFID;

  // Lot row.
  forms::TPanel pnlLote, pnlAtalhoLote;
  forms::TLabel lblTituloSeqLote, lblSeqLote, lblTituloQuantidade, lblQuantidade, lblTituloHabilitacao,
      lblHabilitacao, lblTituloSeqAbate, lblSequenciaAbate, lblTituloDataAbate;
  forms::TEdit edtDataAbate;
  forms::TPanel pnlEtiquetaCouro;
  forms::TPanel PanelSequenciaAbate;
  ui::TNumEdit edtSequenciaAbate;

  // Ear tag.
  forms::TPanel pnlBrinco, pnlAtalhoBrinco;
  forms::TLabel lblBrinco;
  forms::TPanel pnlEdtBrinco;
  forms::TEdit edtBrinco;
  forms::TPanel pnlAguardandoBrinco;

  // Badge, its point-2 notice, RFID.
  forms::TPanel pnlCracha, pnlAtalhoCracha;
  forms::TLabel lblCracha;
  forms::TPanel pnlEdtCracha;
  forms::TEdit edtCracha;
  forms::TPanel pnlAvisoPontoCracha;
  forms::TPanel pnlRFID;
  forms::TLabel lblRFID;
  forms::TPanel pnlEdtRFID;
  forms::TEdit edtIdentificadorRFID;

  // Sex and age.
  forms::TPanel pnlSexoIdade, pnlAtalhoSexo;
  forms::TLabel lblSexo;
  forms::TPanel pnlEdtSexo;
  forms::TEdit edtSexo;
  forms::TLabel lblLegendaSexo;
  forms::TPanel pnlAtalhoIdade;
  forms::TLabel lblIdade;
  forms::TPanel pnlEdtIdade;
  forms::TEdit edtIdade;
  forms::TLabel lblDescricaoIdadeMeses;

  // Breed and manual disqualification.
  forms::TPanel pnlRacaDesclassificacao, pnlAtalhoRaca;
  forms::TLabel lblRaca;
  forms::TPanel pnlEdtRaca;
  forms::TLookupList dblkRaca;
  forms::TPanel pnlAtalhoDesclassificacao;
  forms::TLabel lblDesclassificacao;
  forms::TPanel pnlEdtDesclassificacao;
  forms::TCheckListBox dblkDesclassificacao;

  // Gender and reception stamp.
  forms::TPanel pnlGeneroCarimbo, pnlGeneroContainer, pnlAtalhoGenero;
  forms::TLabel lblGenero;
  forms::TPanel pnlEdtGenero;
  forms::TLookupList DBLkGenero;
  forms::TPanel pnlCarimboContainer, pnlAtalhoCarimbo;
  forms::TLabel lblCarimbo;
  forms::TPanel pnlEdtCarimbo;
  forms::TLookupList dblkCarimbo;

  // Typification and quality.
  forms::TPanel pnlTipificacaoQualidade, pnlAtalhoTipificacao;
  forms::TLabel lblTipificacao;
  forms::TPanel pnlEdtTipificacao;
  forms::TLookupList DBLkTipificacao;
  forms::TPanel pnlAtalhoQualidade;
  forms::TLabel lblQualidade;
  forms::TPanel pnlEdtQualidade;
  forms::TLookupList DBLkQualidade;

  // Confirmation, age legend, messages.
  forms::TPanel pnlRodape, pnlAtalhoConfirma;
  forms::TButton btnConfirma;
  forms::TMemo mmLegendaIdade;
  forms::TPanel pnlMensagem;
  forms::TLabel lblMensagem, lblMensagemTecnica;

  // Generated sequences.
  forms::TPanel pnlSequenciasGeradas;
  forms::TLabel lblSequenciasGeradas;
  forms::TGrid gridSequencias;

  forms::TTimer TimerLimpaMensagem;
  // Looks, every few seconds, for a reader that was pulled out or missing at start.
  forms::TTimer tmrReconexao;
  // In the "enviar depois" mode: looks at the company's EcoTrace outbox (FilaEcoTrace.cpp).
  forms::TTimer tmrFilaEcoTrace;

  // State (see EstadoPontoControle.h).
  TParametros Parametros;
  TSiglaRastreabilidade SiglaRastreabilidade;
  TRegistroAbate RegistroAbate;
  TOperacao operacaoTela;
  devices::TParametrizacaoPeriferico parametroPeriferico;
  std::string pesquisaRaca, pesquisaGenero, pesquisaMotivo, pesquisaCarimbo, pesquisaTipificacao,
      pesquisaQualidade;
  std::string vDIAOld;
  int vAlturaForm = 0;
  int LoteCorrelacionamentoEcoTrace = 0;
  // Set when a failed identification label removed the record it was printed for.
  bool registroRemovidoPelaEtiqueta = false;
  bool segundaVia = false, ultimaEtiqueta = false, vReimprimirEtiquetaCouro = false,
       vReimprimirEtiquetaIdentificacao = false;
  double FLayout_EXP_GRF = 0;
  // The company has its parameter row (false also before the first showing).
  bool empresaParametrizada = false;
  std::string vCodigoBarraUSB;

  // Lists held in memory.
  DataSet CDS_Raca, Q_MotivoDesclassificacao, CDS_Tipificacao, CDS_Qualidade, CDS_Genero, CDS_Carimbo,
      Q_TestaMetodo, Q_Grf, Q_SequenciaGerada;
  bool Q_TestaMetodoAberto = false;

  devices::TLeitores Leitores;

  // Readings of the RFID reader (checked as ProcessaLeitura's).
  void ProcessaLeituraRFID(const std::string& texto);
  void B_CarregarGRFClick();

  // Start-up and parameters.
  // The window's title: the screen's caption and the company it works for.
  void AjustaTitulo();
  void AjustaTelaParametros();
  void AjustaQuadroSequencias();

  // Workflow.
  void ExecutaAtalho();
  void TimerLimpaMensagemTimer();
  // "EcoTrace: N pendentes" on the technical line while reports wait longer than a minute,
  // and once when the queue has emptied again; nothing in the direct mode. Never raises.
  void VerificaFilaEcoTrace();
  int64_t filaEcoTraceMostrada_ = 0;
  void DestacaAtalhos();
  void AtualizaIndicadores();
  void FechaListas();
  void DesmarcaMotivos();

  // Lot and sequence.
  void SelecionaLoteEscala();
  void SelecionaLoteManual();
  void CarregaDadosLote();
  void CarregaSiglasRastreabilidade(const Value& idLoteAbate);
  // The lot's GTA quantities and anomaly checks, read together.
  void CarregaQuantidadesGtaEValidacoes();
  // A read of the lot's data and what it fills in; several are sent together (one round trip
  // on a server) by CarregaJuntos, then filled in in order.
  struct LeituraLote {
    db::QueryItem consulta;
    std::function<void(const DataSet&)> preenche;
  };
  void CarregaJuntos(const std::vector<LeituraLote>& leituras);
  LeituraLote LeituraSiglas(const Value& idLoteAbate);
  LeituraLote LeituraQuantidadesGta();
  // Clears the anomaly checks; the reads of those the lot's destination may disqualify for.
  std::vector<LeituraLote> LeiturasValidacoesAnomalia();
  // Schedule mode: a lot another station completed gives way to the schedule's lot now due.
  void AcompanhaEscala();
  // The lot labels from RegistroAbate ("?" for an absent value).
  void MostraRotulosLote();

  // Identification.
  void ValidaNumeroDigitado();
  bool ValidaIdentificadorRFID();
  void LimpaIdentificadorRFID();
  void LimpaDadosAnimal();
  // "Brinco já foi lido": the animal is cleared from the screen.
  void RecusaBrincoLido();
  // A refused reading: red `mensagem`, nothing identified, the ear-tag step armed.
  void RecusaLeitura(const std::string& mensagem);

  // Classification.
  // The sex field becomes the animal's sex; in toggling mode a change moves the sex anomaly.
  void AtribuiSexo();
  void ValidaFaixaIdade();
  void CarregaLinhaAbate();
  void CarregaGeneros();
  void ValidaGeneroIdade();
  void AtribuiTipificacao();
  void AtribuiQualidade();
  void AtualizaDesclassificacaoManual();
  void ConfirmaTipificacao();
  void ConfirmaQualidade();
  void CarregaCarimbos(const Value& idLoteAbate);
  void ConfirmaCarimbo();
  void CarregaGenerosIdade(const Value& idIdade, const Value& idEspecie);

  // The fields' own events: Enter and F1 to F12 typed in a field run its check and the step.
  void edtBrincoKeyDown(int& key);
  void edtBrincoEnter();
  void edtBrincoChange();
  void edtCrachaKeyDown(int& key);
  void edtCrachaEnter();
  void edtCrachaChange();
  void edtIdentificadorRFIDKeyDown(int& key);
  void edtSexoKeyPress(char32_t& key);
  void edtSexoKeyDown(int& key);
  void edtIdadeKeyPress(char32_t& key);
  void edtIdadeKeyDown(int& key);
  void dblkRacaExit();
  void DBLkGeneroKeyDown(int& key);
  void dblkCarimboKeyDown(int& key);
  void DBLkTipificacaoExit();
  void DBLkQualidadeKeyDown(int& key);
  void DBLkQualidadeExit();
  // Entering a field turns key preview off; leaving it turns it on.
  void CampoEnter();
  void CampoExit();

  // Confirmation.
  void AtualizaSequenciasGeradas();
  // The confirmation's write (TConfirmacaoAbate) and what follows it: labels, the next
  // animal; failures end in the technical line.
  void GravaRegistro();
  // The animal to confirm, from the screen's state.
  TAnimalConfirmacao AnimalConfirmacao() const;
  // The sequence rule of the screen's date, company and lot.
  TRegraSequencia RegraSequencia() const;

  void SetLayout_EXP_GRF(double valor) { FLayout_EXP_GRF = valor; }
  void LimpaMensagens();

  void CriaComponentes();
  void LigaEventos();
  void PosicionaLinhas();
  void AjustaAltura();
  void LimpaCamposClassificacao(bool meses);
  void CopiaCamposLote(const DataSet& linha);
  void LimpaCamposLote();
  void AplicaComandoValor(int passo, const std::string& resto);
  void ProximoPassoAposBrinco();
  void PintaCampo(forms::TControl& painel, forms::TControl& campo, bool anomalia);
  // The steps (Fluxo.cpp): a key's step, what it arms and runs; false when its row is hidden.
  struct Passo {
    int passo;
    bool (TF_PontoControleRastreabilidade1::*executa)();
  };
  static const Passo kPassos[];
  bool PassoInicio();
  bool PassoConfirmado();
  bool PassoTipificacaoQualidade();
  bool PassoBrinco();
  bool PassoLote();
  bool PassoCracha();
  bool PassoSexo();
  bool PassoIdade();
  bool PassoRaca();
  bool PassoDesclassificacao();
  bool PassoGenero();
  bool PassoCarimbo();
  // True when an ear tag is read; else the ear-tag step takes over with `texto`.
  bool ExigeBrinco(const char* texto);
  // Enables a field and its panel and gives the field the focus.
  void ArmaCampo(forms::TControl& painel, forms::TControl& campo);
  void ReaderPacket(int leitor, const std::string& texto);
  // CLAUSULA_IN key 10 as the band allows (null: any band; `nenhum`: no gender). Kept while
  // the same animal asks for the same band again on the same session: the confirmation
  // resolves once more the band its reading resolved.
  void ListaGenerosDaFaixa(const Value& faixa, bool nenhum);
  struct GenerosListados {
    Value faixa;
    bool nenhum;
    uint64_t sessao;
  };
  std::optional<GenerosListados> generosListados_;
  // False, with the refusal on the message line, when the text of reader `leitor` is not
  // valid UTF-8, holds a control character or is longer than `maximo` characters.
  bool LeituraValida(int leitor, const std::string& texto, size_t maximo);
  // A reader pulled out, missing, or back: the technical line and the journal.
  void AvisoLeitor(const std::string& texto, bool desconectado);
  void Registra(const std::string& evento, const std::string& detalhe);
  bool PassoDoCampo(int& key, const std::function<void()>& verifica);
  bool LoteEsgotado() const;
  // The screen's lot and its room as last read (none: no lot chosen).
  std::optional<TVagaLote> VagaDaTela() const;
  void MarcaMotivoCanaleta();
  // The pen's classification row of the animal read (empty: none).
  void AplicaRegistroCurral(const DataSet& curral);
  // The reading unit's input from the screen's state, and its outcome on the screen.
  TEntradaLeitura EntradaLeitura(const std::string& numero) const;
  void PintaLeitura(const TAnimalLido& lido);
  void LigaBuscasDigitadas();
  bool TeclaDeFuncao(int key) const { return key >= forms::vk::F1 && key <= forms::vk::F12; }
  void FalhaEtiqueta(const std::exception& erro);
  void PintaRecusa(const TRecusaConfirmacao& recusa);
  labels::TLayoutEtiqueta LayoutIdentificacao() const;
  labels::TLayoutEtiqueta LayoutCouro() const;

  db::Connection& conexao_;
  uint64_t travasNoDiario_ = 0;  // lock holds of the connection already journaled
  std::pair<int64_t, double> sequenciasGeradasDe_{-1, 0};  // company and date the grid holds
  TConsultasLote lote_;
  TConsultasReferencia referencia_;
  TConsultasAnimal animal_;
  labels::TEtiquetasAbate etiquetas_;
  TCorrelacaoEcoTrace ecoTrace_;
  TConfirmacaoAbate confirmacao_;
  TLeituraAnimal leitura_;
  // The sequence of a second copy, kept for the hide label after the identification label
  // has cleared the field (0: none found).
  double sequenciaSegundaVia_ = 0;
  // While a value command runs its step: the step arms its field and leaves the value to the
  // command (the sex step does not toggle the sex).
  bool passoDeComandoValor_ = false;
};

}  // namespace morva::controlpoint
