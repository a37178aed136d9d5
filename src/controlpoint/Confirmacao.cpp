// Confirmation: the Confirma button's rule, the confirmation's checks, the generated
// sequences.
#include <optional>
#include <string>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/forms/ScreenServices.h"
#include "platform/core/Utf8.h"

namespace morva::controlpoint {

using namespace forms;

namespace {
bool Presente(const Value& v) { return !v.IsNull() && !v.IsUnassigned(); }
struct BrincoJaLido {};
}  // namespace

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
  bool recusou = !ValidaIdentificadorRFID();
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

void TF_PontoControleRastreabilidade1::GravaAnomalias() {
  TRegistroAbate& r = RegistroAbate;
  const TAnomalia& a = r.anomalias;
  const std::string numero = TextoDe(r.numeroBrinco);
  const std::string resultado = TextoDe(r.resultadoClassificacao);
  const bool sigla = SiglaRastreabilidade.Contem(numero);
  const std::string destino = TextoDe(r.destino.siglaDestinoAbate);
  auto desclassifica = [&](const std::string& motivo) -> std::optional<bool> {
    const DataSet q = lote_.Q_MotivoDesclassifica(destino, motivo);
    if (q.IsEmpty()) return std::nullopt;
    return Igual(q.FieldValue("DESCLASSIFICA"), 1);
  };
  auto grava = [&](const std::string& res, const std::string& motivo, const char* ponto) {
    animal_.Q_AuxiliarUpd(r.idRegistroAbate, motivo, ponto, res);
  };
  if (a.DIA.Conta() && !sigla) grava(resultado, "B#D.I.A.", "CAL");
  if (a.DIA.desclassificado && (numero == SiglaRastreabilidade.SB || numero == SiglaRastreabilidade.SB_EX) &&
      r.Gta.qtdDIAGTA > 0 && desclassifica(SiglaRastreabilidade.SB).value_or(false))
    grava("NE", SiglaRastreabilidade.SB, "CAL");
  if (a.sexo.Conta() && !sigla) grava(resultado, "S#D.I.A.", "CAL");
  if (a.sexoRecebimento.Conta()) grava(resultado, "S#RECEB", "CAL");
  if (a.idade.Conta() && !sigla) grava(resultado, "I#D.I.A.", "CAL");
  if (a.cronologia.Conta()) grava("", TextoDe(r.destino.motivoDesclassCronologia), "CAL");
  if (a.raca.Conta() && !sigla) grava(resultado, "R#D.I.A.", "CAL");
  if (a.desclassificadoCanaleta) {
    for (const auto& item : dblkDesclassificacao.items) {
      if (!item.checked) continue;
      if (const auto d = desclassifica(item.text)) grava(*d ? "NE" : "EX", item.text, "CAL");
    }
  }
  if (a.desclassificadoPreAbate && a.validarPreAbate && !sigla) {
    for (const TAnomaliaItem& item : a.preAbate)
      if (desclassifica(item.siglaMotivo).value_or(false)) grava(item.resultadoClassificacao, item.siglaMotivo, "CUR");
  }
}

void TF_PontoControleRastreabilidade1::GravaRegistro() {
  TRegistroAbate& r = RegistroAbate;
  TOperacao& op = operacaoTela;
  const int64_t empresa = Parametros.defaultCompany.ToInt64();
  if (conexao_.InTransaction()) conexao_.Rollback();
  // Another station confirming for the same day holds the sequence: say why this one waits.
  conexao_.SetWaitNotice([this] {
    MensagemTecnica("Aguardando outra estação concluir a confirmação...", colors::White, 11);
    forms::ScreenServices::Current().PaintNow();
  });
  struct SemAviso {
    db::Connection& c;
    ~SemAviso() { c.SetWaitNotice(nullptr); }
  } semAviso{conexao_};
  bool imprimindo = false;
  try {
    db::Transaction tx(conexao_);
    animal_.BloqueiaSequencia(DataAbate(), IgualTexto(Parametros.tipo_sequencia_abate, "E") ? empresa : 0);
    // Read again under the lock: another station may have registered the same animal since
    // the reading, or a confirmation whose label failed left it registered.
    const bool registrado =
        Presente(r.DIA.idDIA)
            ? !animal_.Q_RegistroAbatePorDia(r.DIA.idDIA, DataAbate()).IsEmpty()
            : !animal_.Q_RegistroAbatePorBrinco(TextoDe(r.numeroBrinco), DataAbate(), r.idLoteAbate).IsEmpty();
    if (registrado) throw BrincoJaLido();
    r.idRegistroAbate = Value(ProximaSequencia(conexao_, "MORVA_PEC.SQ_REGISTRO_ABATE"));
    CalculaSequenciaAbate();
    r.resultadoClassificacao = Value(ResultadoClassificacao());
    if (TextoDe(r.sequenciaAbate).empty() || r.sequenciaAbate.ToDouble() == 0) CalculaSequenciaAbate();
    const bool etiqueta = IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E") && Igual(Parametros.pontoLeituraCracha, 1);
    const Value cracha =
        etiqueta ? Value(std::string(r.sequenciaAbate.ToText().size() < 4 ? 4 - r.sequenciaAbate.ToText().size() : 0, '0') +
                         r.sequenciaAbate.ToText())
                 : r.numeroCracha;
    auto numero = [](const Value& v) { return v.IsNull() || v.IsUnassigned() ? Value::Null() : Value(v.ToDouble()); };
    auto inteiro = [](const Value& v) {
      return v.IsNull() || v.IsUnassigned() ? Value::Null() : Value::Integer(v.ToInt64(), IntWidth::S32);
    };
    animal_.Q_InsereRegistro({{"ID_REGISTRO_ABATE", numero(r.idRegistroAbate)},
                              {"DATA_ABATE", Value(DataAbate().DateOnly())},
                              {"CODIGO_EMPRESA", numero(Parametros.defaultCompany)},
                              {"CRACHA", cracha.IsUnassigned() ? Value::Null() : Value(TextoDe(cracha))},
                              {"NUMERO_BRINCO", Value(TextoDe(r.numeroBrinco))},
                              {"ID_DIA", inteiro(r.DIA.idDIA)},
                              {"ID_LOTE_ABATE", numero(r.idLoteAbate)},
                              {"SEQUENCIA_ABATE", numero(r.sequenciaAbate)},
                              {"SEXO", Value(TextoDe(r.sexo.value))},
                              {"ID_IDADE", numero(r.idade.idFaixa)},
                              {"IDADE_MESES", inteiro(r.idade.meses)},
                              {"ID_RACA", inteiro(r.raca.idRaca)},
                              {"RESULTADO_CLASSIFICACAO", Value(TextoDe(r.resultadoClassificacao))},
                              {"MANUAL", Value::Integer(op.brincoManual, IntWidth::S32)},
                              {"ID_LINHA_ABATE", numero(r.idLinhaAbate)},
                              {"ID_ESPECIE", numero(r.especie.idEspecieGado)},
                              {"ID_RECEBIMENTO_GADO", numero(r.id_recebimento_gado)},
                              {"TAG_RFID", Value(TextoDe(r.tagRFID))},
                              {"ID_TIPIFICACAO", numero(r.Tipificacao.idTipificacao)},
                              {"ID_QUALIDADE", numero(r.Qualidade.idQualidade)},
                              {"ESTACAO", Value(utf8::Encode(utf8::Decode(NomeEstacao()).substr(0, 60)))}});
    GravaAnomalias();
    std::optional<TCorrelacionamento> correlacao;
    if (!Q_TestaMetodo.IsEmpty()) {
      try {
        LoteCorrelacionamentoEcoTrace = std::stoi(lblSeqLote.caption);
      } catch (...) {
        LoteCorrelacionamentoEcoTrace = 0;
      }
      try {
        correlacao =
            EnviaCorrelacionamentoEcoTrace(conexao_, static_cast<double>(empresa), r.idLoteAbate, r.idRegistroAbate);
      } catch (...) {
        Mensagem("Falha na Integração Ecotrace - Correlacionamento", colors::Red);
        op.atalhoAcionado = passo::Confirma;
        DestacaAtalhos();
        throw;
      }
    }
    tx.Commit();
    imprimindo = true;
    registroRemovidoPelaEtiqueta = false;
    try {
      if (IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) ImprimeEtiquetaIdentificacao();
    } catch (const std::exception&) {
      // The service holds a report of a record that no longer exists: support cancels it.
      if (registroRemovidoPelaEtiqueta && correlacao && correlacao->enviado) {
        RegistraRemocaoCorrelacionada(conexao_, static_cast<double>(empresa), *correlacao);
        lblMensagemTecnica.caption += std::string(" - ") + kRegistroRemovido;
      }
      throw;
    }
    try {
      ImprimeEtiquetaCouro();
    } catch (const std::exception&) {
      // The record stays: a refusal of its report is still said, after the label's failure.
      if (correlacao && !correlacao->recusa.empty()) lblMensagemTecnica.caption += " - " + correlacao->recusa;
      throw;
    }
    imprimindo = false;
    op.atalhoAcionado = passo::Confirmado;
    ExecutaAtalho();
    LimpaIdentificadorRFID();
    Mensagem("CONFIRMADO!", colors::White);
    // The animal is registered, but the authority did not take its report: said, never silent.
    // Otherwise the animal that filled its lot: both the confirmation and the lot's end are seen.
    if (correlacao && !correlacao->recusa.empty())
      MensagemTecnica(correlacao->recusa, colors::Red, 11);
    else if (LoteEsgotado())
      MensagemTecnica("LOTE ENCERRADO!", colors::Red, 20);
  } catch (const BrincoJaLido&) {
    RecusaBrincoLido();
    AtualizaBotaoConfirma();
  } catch (const std::exception& e) {
    // The guard has rolled back what was pending; after the commit nothing is. A label
    // failure has shown its own two lines (with what the print system said): they stay.
    if (!imprimindo) {
      MensagemTecnica(std::string("Mensagem Técnica: ") + e.what(), colors::White, 11);
      // A failure that no step named (the database lost, a full disk): never a blank line.
      if (lblMensagem.caption.empty() || !(lblMensagem.font.color == colors::Red))
        Mensagem("Falha na confirmação: o animal NÃO foi registrado!", colors::Red);
    }
  }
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
