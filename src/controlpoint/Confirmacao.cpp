// Confirmation: the Confirma button's rule, the confirmation's checks, the generated
// sequences.
#include <optional>
#include <string>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "platform/core/Utf8.h"

namespace morva::controlpoint {

using namespace forms;

void TF_PontoControleRastreabilidade1::AtualizaBotaoConfirma() {
  const TOperacao& op = operacaoTela;
  const bool cracha = !(Igual(Parametros.pontoLeituraCracha, 1) && IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C")) ||
                      op.leuCracha;
  btnConfirma.enabled = !op.erroLeituraRFID && op.selecionouLoteAbate && op.leuBrinco && !LoteEsgotado() && cracha;
  DestacaAtalhos();
}

// The checks, then the slaughter record with its anomaly rows and the EcoTrace correlation in
// one transaction, the labels after the commit, and the next animal.
void TF_PontoControleRastreabilidade1::btnConfirmaClick() {
  TRegistroAbate& r = RegistroAbate;
  TOperacao& op = operacaoTela;
  if (TextoDe(r.numeroBrinco).empty()) r.numeroBrinco = Value(edtBrinco.Text());
  vDIAOld = r.numeroBrinco.ToText();
  struct Recusa {
    bool falha;
    const char* texto;
    int passo;
    bool vermelho;
  };
  const bool ponto1 = Igual(Parametros.pontoLeituraCracha, 1);
  const bool metodoC = IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C");
  const std::string cracha = TextoDe(r.numeroCracha);
  const bool genero = Igual(Parametros.informa_genero_primeiro_ponto, 1);
  // A refused tag blocks until another tag passes its check or its clearing ends: checking the
  // cleared tag again would pass.
  bool recusou = false;
  if (op.erroLeituraRFID) {
    Mensagem(TLeituraAnimal::kRFIDLido, colors::White);
    recusou = true;
  } else {
    recusou = !ValidaIdentificadorRFID();
  }
  if (!recusou) {
    std::string idadeTexto;
    const char* mensagemIdade = nullptr;
    if (ponto1 && !Presente(r.idade.idFaixa)) {
      const std::string t = Trim(edtIdade.Text());
      mensagemIdade = t.empty() ? "Informe a IDADE para poder CONFIRMAR!"
                      : !ExisteCodigoIdade(t) ? "IDADE informada não cadastrada!!"
                                              : "";
    }
    const Recusa checks[] = {
        {!op.selecionouLoteAbate, "Selecione o LOTE para poder CONFIRMAR!", passo::Lote, false},
        {!op.leuBrinco || utf8::Decode(Trim(r.numeroBrinco.ToText())).size() < 2,
         "Informe o BRINCO para poder CONFIRMAR!", passo::Brinco, false},
        {ponto1 && metodoC && !(op.leuCracha && cracha != "?" && !cracha.empty()),
         "Informe o CRACHÁ para poder CONFIRMAR!", passo::Cracha, false},
        {ponto1 && TextoDe(r.sexo.value).empty(), "Informe o SEXO para poder CONFIRMAR!", passo::Sexo, false},
        {mensagemIdade != nullptr, mensagemIdade ? mensagemIdade : "", passo::Idade, false},
        {Igual(Parametros.obriga_raca_primeiro_ponto, 1) && !Presente(r.raca.idRaca),
         "Informe a RAÇA para poder CONFIRMAR!", passo::Raca, false},
        {genero && !Presente(r.especie.idEspecieGado), "Informe o GÊNERO para poder CONFIRMAR!", passo::Genero, false},
        {genero && Presente(r.especie.idEspecieGado) &&
             !ExisteClassificacaoPesagem(Parametros.defaultCompany, r.especie.idEspecieGado),
         "Não existe Classificação Pesagem para o Gênero Selecionado!", passo::Genero, true},
        {genero && Presente(r.especie.idEspecieGado) &&
             !SexoConfereGenero(r.especie.idEspecieGado, TextoDe(r.sexo.value)),
         "Sexo informado difere do Sexo do Gênero Selecionado!", passo::Sexo, true},
        {Igual(Parametros.informar_veiculo_ponto1, 1) && !Presente(r.id_recebimento_gado),
         "Informe o CARIMBO para poder CONFIRMAR!", passo::Carimbo, true},
    };
    for (const Recusa& c : checks) {
      if (!c.falha) continue;
      if (*c.texto) Mensagem(c.texto, c.vermelho ? colors::Red : colors::White);
      op.atalhoAcionado = c.passo;
      DestacaAtalhos();
      recusou = true;
      break;
    }
  }
  if (!recusou) {
    struct Sempre {  // the grid is refreshed however the confirmation ends
      TF_PontoControleRastreabilidade1& tela;
      ~Sempre() {
        try {
          tela.AtualizaSequenciasGeradas();
        } catch (...) {
        }
      }
    } sempre{*this};
    op.leuBrinco = true;
    if (Igual(Parametros.modoDesclassificacaoRastreab, 2))
      ValidaFaixaIdade();
    else
      ResolveFaixaIdade();
    GravaRegistro();
  }
  if (IgualTexto(Parametros.tipo_leitor, "L")) Atalho(passo::Brinco);
}

TAnimalConfirmacao TF_PontoControleRastreabilidade1::AnimalConfirmacao() const {
  const TRegistroAbate& r = RegistroAbate;
  TAnimalConfirmacao a;
  a.sequencia = RegraSequencia();
  a.estacao = NomeEstacao();
  a.loteDaEscala = Igual(Parametros.utilizaSeqLoteAutomatica, 1);
  a.crachaDaSequencia =
      IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E") && Igual(Parametros.pontoLeituraCracha, 1);
  a.reportaEcoTrace = !Q_TestaMetodo.IsEmpty();
  a.quantidadeCbLote = r.quantidadeCbLote;
  a.sequenciaLote = r.sequenciaLote;
  a.siglaDestino = TextoDe(r.destino.siglaDestinoAbate);
  a.motivoDesclassCronologia = r.destino.motivoDesclassCronologia;
  a.siglas = SiglaRastreabilidade;
  a.qtdDIAGTA = r.Gta.qtdDIAGTA;
  a.numeroBrinco = r.numeroBrinco;
  a.idDIA = r.DIA.idDIA;
  a.numeroCracha = r.numeroCracha;
  a.tagRFID = r.tagRFID;
  a.sexo = r.sexo.value;
  a.idIdade = r.idade.idFaixa;
  a.idadeMeses = r.idade.meses;
  a.idRaca = r.raca.idRaca;
  a.idEspecie = r.especie.idEspecieGado;
  a.idRecebimentoGado = r.id_recebimento_gado;
  a.idLinhaAbate = r.idLinhaAbate;
  a.idTipificacao = r.Tipificacao.idTipificacao;
  a.idQualidade = r.Qualidade.idQualidade;
  a.manual = operacaoTela.brincoManual;
  a.anomalias = r.anomalias;
  for (const auto& item : dblkDesclassificacao.items)
    if (item.checked) a.motivosManuais.push_back(item.text);
  return a;
}

// Paints a confirmation that wrote nothing: the animal stays, but for one another station
// registered meanwhile.
void TF_PontoControleRastreabilidade1::PintaRecusa(const TRecusaConfirmacao& recusa) {
  using Tipo = TRecusaConfirmacao::Tipo;
  switch (recusa.tipo) {
    case Tipo::BrincoJaLido:
      RecusaBrincoLido();
      AtualizaBotaoConfirma();
      return;
    case Tipo::SemLote:
      Mensagem(recusa.mensagem, colors::White);
      operacaoTela.atalhoAcionado = recusa.passo;
      AtualizaBotaoConfirma();
      return;
    case Tipo::LoteEncerrado:
      // Another station filled the lot: its count on the screen, Confirma off, F3 armed.
      CarregaDadosLote();
      Mensagem(recusa.mensagem, colors::Red);
      operacaoTela.atalhoAcionado = recusa.passo;
      AtualizaBotaoConfirma();
      return;
    case Tipo::Integracao:
      Mensagem(recusa.mensagem, colors::Red);
      operacaoTela.atalhoAcionado = recusa.passo;
      DestacaAtalhos();
      break;
    case Tipo::Falha:
      break;
  }
  MensagemTecnica("Mensagem Técnica: " + recusa.tecnica, colors::White, 11);
  // A failure that no step named (the database lost, a full disk): never a blank line.
  if (lblMensagem.caption.empty() || !(lblMensagem.font.color == colors::Red))
    Mensagem("Falha na confirmação: o animal NÃO foi registrado!", colors::Red);
}

void TF_PontoControleRastreabilidade1::GravaRegistro() {
  TRegistroAbate& r = RegistroAbate;
  // Another station confirming for the same day holds the sequence: say why this one waits.
  confirmacao_.SetAoAguardar([this] {
    MensagemTecnica("Aguardando outra estação concluir a confirmação...", colors::White, 11);
    forms::ScreenServices::Current().PaintNow();
  });
  const uint64_t deixadas = conexao_.WritesSetAside();
  const TResultadoConfirmacao resultado = confirmacao_.Confirma(AnimalConfirmacao());
  // The animal's integration log row, refused by the database and set aside (the rows after it
  // go on): said on the technical line, after what the confirmation showed.
  struct AvisoDeixada {
    TF_PontoControleRastreabilidade1& tela;
    uint64_t antes;
    ~AvisoDeixada() {
      if (tela.conexao_.WritesSetAside() == antes) return;
      const std::string aviso =
          "Log de integração: registro recusado pelo banco e posto de lado: " + tela.conexao_.LastSetAside();
      if (tela.lblMensagemTecnica.caption.empty())
        tela.MensagemTecnica(aviso, colors::Red, 11);
      else
        tela.lblMensagemTecnica.caption += " - " + aviso;
    }
  } avisoDeixada{*this, deixadas};
  if (resultado.recusa) {
    PintaRecusa(*resultado.recusa);
    return;
  }
  const TRegistroConfirmado& novo = *resultado.registro;
  r.idRegistroAbate = novo.idRegistroAbate;
  r.sequenciaAbate = novo.sequenciaAbate;
  r.numeroBrinco = novo.numeroBrinco;
  r.resultadoClassificacao = Value(novo.resultadoClassificacao);
  // The schedule's lot took the animal (another station filled the screen's): the refresh
  // below shows it.
  r.idLoteAbate = novo.idLoteAbate;
  LoteCorrelacionamentoEcoTrace = Presente(r.sequenciaLote) ? static_cast<int>(r.sequenciaLote.ToInt64()) : 0;
  lblSequenciaAbate.caption = r.sequenciaAbate.ToText();
  const std::optional<TCorrelacionamento>& correlacao = novo.correlacao;
  try {
    registroRemovidoPelaEtiqueta = false;
    if (IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) ImprimeEtiquetaIdentificacao();
    try {
      ImprimeEtiquetaCouro();
    } catch (const std::exception&) {
      // The record stays: a refusal of its report is still said, after the label's failure.
      if (correlacao && !correlacao->recusa.empty()) lblMensagemTecnica.caption += " - " + correlacao->recusa;
      throw;
    }
  } catch (const std::exception&) {
    // A label failure has shown its own two lines (with what the print system said): they stay.
    return;
  }
  try {
    operacaoTela.atalhoAcionado = passo::Confirmado;
    ExecutaAtalho();
    LimpaIdentificadorRFID();
  } catch (const std::exception& e) {
    // The record is committed; only the screen's refresh failed (the server lost right after
    // the COMMIT answered): the operator is told it is registered, never asked to confirm again.
    Mensagem("CONFIRMADO!", colors::White);
    MensagemTecnica(std::string("Mensagem Técnica: o animal foi registrado, mas a tela não foi atualizada: ") +
                        e.what(),
                    colors::Red, 11);
    return;
  }
  Mensagem("CONFIRMADO!", colors::White);
  // The animal is registered, but the authority did not take its report: said, never silent.
  // Otherwise the animal that filled its lot: both the confirmation and the lot's end are seen.
  if (correlacao && !correlacao->recusa.empty())
    MensagemTecnica(correlacao->recusa, colors::Red, 11);
  else if (LoteEsgotado())
    MensagemTecnica("LOTE ENCERRADO!", colors::Red, 20);
}

void TF_PontoControleRastreabilidade1::AtualizaSequenciasGeradas() {
  if (!pnlSequenciasGeradas.visible) return;
  const int64_t empresa = Parametros.defaultCompany.ToInt64();
  const DateTime data = DataAbate();
  // The grid grows by the records confirmed since it was read (here or at another station):
  // only they are read, and put at the top. Another company or date reads the grid anew.
  const int idCampo = Q_SequenciaGerada.FindField("ID_REGISTRO_ABATE");
  if (idCampo >= 0 && !Q_SequenciaGerada.IsEmpty() && sequenciasGeradasDe_ == std::pair(empresa, data.Days())) {
    const DataSet novas = animal_.Q_SequenciaGeradaApos(empresa, data, Q_SequenciaGerada.ValueAt(0, idCampo));
    if (novas.FieldCount() == Q_SequenciaGerada.FieldCount()) {
      for (int r = novas.RecordCount() - 1; r >= 0; --r) {
        std::vector<Value> linha;
        for (int f = 0; f < novas.FieldCount(); ++f) linha.push_back(novas.ValueAt(r, f));
        Q_SequenciaGerada.InsertRow(0, std::move(linha));
      }
      Q_SequenciaGerada.First();
      return;
    }
  }
  Q_SequenciaGerada = animal_.Q_SequenciaGerada(empresa, data);
  sequenciasGeradasDe_ = {empresa, data.Days()};
  Q_SequenciaGerada.First();
}

}  // namespace morva::controlpoint
