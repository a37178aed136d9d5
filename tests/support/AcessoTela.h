#pragma once

#include <string>
#include <utility>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"

// One of the screen's private members, reached by a test as AcessoTela::Membro(tela, args...).
#define MORVA_ACESSO_TELA(membro)                                \
  template <class... A>                                          \
  static decltype(auto) membro(Tela& t, A&&... a) {              \
    return t.membro(std::forward<A>(a)...);                      \
  }

namespace morva::test {

// The screen's one door for tests. The state a test seeds directly because only a
// confirmation or a lot's loading makes it: the record the screen holds, the second-copy
// mode, the last confirmed ear tag. And what the host and the renderer never reach but a test
// drives or reads one at a time: a field's handler or check (the classification's rules have
// no unit of their own), a step, a tool-bar button's handler, what the screen holds.
class AcessoTela {
 public:
  using Tela = controlpoint::TF_PontoControleRastreabilidade1;
  static controlpoint::TRegistroAbate& RegistroAbate(Tela& t) { return t.RegistroAbate; }
  static bool& segundaVia(Tela& t) { return t.segundaVia; }
  static bool& vReimprimirEtiquetaCouro(Tela& t) { return t.vReimprimirEtiquetaCouro; }
  static std::string& vDIAOld(Tela& t) { return t.vDIAOld; }

  static void FormKeyDown(Tela& t, int& key, forms::Shift shift = {}) { t.FormKeyDown(key, shift); }

  // Start-up, steps and the tool bar.
  MORVA_ACESSO_TELA(FormShow)
  MORVA_ACESSO_TELA(FormClose)
  MORVA_ACESSO_TELA(CarregaParametros)
  MORVA_ACESSO_TELA(Atalho)
  MORVA_ACESSO_TELA(btnConfirmaClick)
  MORVA_ACESSO_TELA(B_UltimaEtiquetaClick)
  MORVA_ACESSO_TELA(B_SegundaViaClick)
  MORVA_ACESSO_TELA(B_ImpressoraClick)
  MORVA_ACESSO_TELA(DesativaCampos)
  MORVA_ACESSO_TELA(AtualizaBotaoConfirma)
  MORVA_ACESSO_TELA(CalculaSequenciaAbate)
  MORVA_ACESSO_TELA(SetDataAbate)
  MORVA_ACESSO_TELA(DataAbate)
  MORVA_ACESSO_TELA(Mensagem)
  MORVA_ACESSO_TELA(MensagemTecnica)
  MORVA_ACESSO_TELA(ImprimeEtiquetaIdentificacao)
  MORVA_ACESSO_TELA(ImprimeEtiquetaCouro)

  // A field's own handlers and checks.
  MORVA_ACESSO_TELA(edtSexoExit)
  MORVA_ACESSO_TELA(edtIdadeExit)
  MORVA_ACESSO_TELA(dblkRacaKeyDown)
  MORVA_ACESSO_TELA(DBLkGeneroExit)
  MORVA_ACESSO_TELA(DBLkTipificacaoKeyDown)
  MORVA_ACESSO_TELA(dblkDesclassificacaoKeyDown)
  MORVA_ACESSO_TELA(dblkDesclassificacaoExit)
  MORVA_ACESSO_TELA(ValidaSexo)
  MORVA_ACESSO_TELA(ResolveFaixaIdade)
  MORVA_ACESSO_TELA(ValidaRaca)
  MORVA_ACESSO_TELA(AtribuiRaca)
  MORVA_ACESSO_TELA(ExisteClassificacaoPesagem)
  MORVA_ACESSO_TELA(SexoConfereGenero)
  MORVA_ACESSO_TELA(ConfirmaGenero)
  MORVA_ACESSO_TELA(MarcaDesclassificacaoManual)
  MORVA_ACESSO_TELA(ExisteCodigoIdade)
  MORVA_ACESSO_TELA(ExcedeQuantidadeSexoGta)
  MORVA_ACESSO_TELA(ResultadoClassificacao)
  MORVA_ACESSO_TELA(LeCracha)

  // What the screen holds.
  MORVA_ACESSO_TELA(ParametrosTela)
  MORVA_ACESSO_TELA(Siglas)
  MORVA_ACESSO_TELA(Racas)
  MORVA_ACESSO_TELA(Generos)
  MORVA_ACESSO_TELA(Carimbos)
  MORVA_ACESSO_TELA(MotivosDesclassificacao)
  MORVA_ACESSO_TELA(SequenciasGeradas)
  MORVA_ACESSO_TELA(UltimaEtiqueta)
  MORVA_ACESSO_TELA(SegundaVia)
  MORVA_ACESSO_TELA(ReimprimirEtiquetaCouro)
  MORVA_ACESSO_TELA(ReimprimirEtiquetaIdentificacao)
  MORVA_ACESSO_TELA(CodigoBarraUSB)
  MORVA_ACESSO_TELA(PesquisaRaca)
  MORVA_ACESSO_TELA(PesquisaGenero)
  MORVA_ACESSO_TELA(PesquisaMotivo)
  MORVA_ACESSO_TELA(Layout_EXP_GRF)
};

}  // namespace morva::test

#undef MORVA_ACESSO_TELA
