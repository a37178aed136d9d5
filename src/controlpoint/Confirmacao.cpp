// Confirmation: the Confirma button's rule, the confirmation's checks, the generated
// sequences, and the label reprints.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva::controlpoint {

using namespace forms;

namespace {
bool Presente(const Value& v) { return !v.IsNull() && !v.IsUnassigned(); }
}  // namespace

void TF_PontoControleRastreabilidade1::AtualizaBotaoConfirma() {
  const TOperacao& op = operacaoTela;
  const bool cracha = !(Igual(Parametros.pontoLeituraCracha, 1) && IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C")) ||
                      op.leuCracha;
  btnConfirma.enabled = !op.erroLeituraRFID && op.selecionouLoteAbate && op.leuBrinco && !LoteEsgotado() && cracha;
  DestacaAtalhos();
}

// The checks that come before writing. Writing the slaughter record, its anomaly rows and the
// EcoTrace correlation is the confirmation's transaction, which this screen does not run yet:
// an animal that passes every check is left on the screen, nothing is written.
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
  if (IgualTexto(Parametros.tipo_leitor, "L")) Atalho(passo::Brinco);
}

void TF_PontoControleRastreabilidade1::AtualizaSequenciasGeradas() {
  if (!pnlSequenciasGeradas.visible) return;
  Q_SequenciaGerada = animal_.Q_SequenciaGerada(Parametros.defaultCompany.ToInt64(), DataAbate());
  Q_SequenciaGerada.First();
}

// Label printing and reprints belong to the label work; nothing is printed from here yet.
void TF_PontoControleRastreabilidade1::ImprimeEtiquetaIdentificacao() {}
void TF_PontoControleRastreabilidade1::ImprimeEtiquetaCouro() {}

}  // namespace morva::controlpoint
