/*
 * Builds the barcode command sheet of one company from the router's command table and the
 * company's reference lists. MontaFolhaComandos settles the company's name and the steps its
 * screen shows, then walks ComandosLeitura() once. Whole-text commands gather in one shared
 * section, while a command that takes a value gets its own section, filled by Linhas from a query
 * or straight from ValoresSexo. Linhas passes numeric codes through Numero and reports the rows it
 * rejects in the sheet's own `deixados` list, so they are named and not silently lost.
 */
#include "controlpoint/FolhaComandos.h"

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/ConsultasReferencia.h"
#include "controlpoint/ParametrosEmpresa.h"
#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {
namespace {

// The value as the router reads it back: a decimal number's text, nothing when it is none.
std::string Numero(const std::string& texto) {
  // Works on a copy, so the caller still holds the raw text for its message. A decimal comma
  // becomes a point before parsing: "3,5" is parsed as "3.5". Blank text, text that is no number
  // and a parse that throws all come back empty, which Linhas takes as unreadable.
  std::string t = Trim(texto);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return {};
  try {
    const auto n = Decimal::Parse(t);
    return n ? n->ToString() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// (value, caption) rows of a list, the value read from `campo`.
void Linhas(const DataSet& d, const char* campo, const char* descricao, const TComandoLeitura& c,
            bool numerico, TSecaoFolhaComandos& secao, std::vector<std::string>& deixados) {
  // Without the code column the loop never runs and the section stays empty, with nothing added to
  // `deixados`. Without the description column the raw code serves as the caption.
  const int f = d.FindField(campo), t = d.FindField(descricao);
  for (int r = 0; f >= 0 && r < d.RecordCount(); ++r) {
    const std::string bruto = d.TextAt(r, f);
    const std::string legenda = t >= 0 ? d.TextAt(r, t) : bruto;
    const std::string valor = numerico ? Numero(bruto) : bruto;
    // The blank test matters for text codes, which skip Numero: " B" differs from its trimmed form
    // "B", so the row is reported and skipped.
    if (valor.empty() || valor != Trim(valor)) {
      deixados.push_back(std::string(c.legenda) + " \"" + legenda + "\": o código \"" + bruto +
                         "\" não pode ser lido de um código de barras");
      continue;
    }
    secao.comandos.push_back({c.texto + valor, legenda});
  }
}

}  // namespace

TFolhaComandos MontaFolhaComandos(db::Connection& c, int64_t empresa) {
  TFolhaComandos folha;
  const DataSet nome = c.Query("SELECT NOME_FANTASIA, RAZAO_SOCIAL FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :E",
                               {{"E", Value(static_cast<double>(empresa))}});
  if (nome.IsEmpty()) throw MorvaError("Empresa " + std::to_string(empresa) + " não cadastrada");
  // The first name column is preferred; the second stands in when the first is blank.
  const std::string fantasia = Trim(nome.FieldText(0));
  folha.empresa = (fantasia.empty() ? Trim(nome.FieldText(1)) : fantasia) + " (empresa " + std::to_string(empresa) + ")";
  TConsultasReferencia ref(c);
  // Only the steps this company's screen shows, by the parameters the screen reads.
  TParametros parametros;
  // A company with no parameter row keeps the defaults of TParametros, and PassosDaTela decides
  // from those.
  if (const DataSet q = ref.Parametros(empresa); !q.IsEmpty()) LeParametrosEmpresa(q, parametros);
  const TPassosTela tela = PassosDaTela(parametros);
  // Steps not named here count as shown, so a new step that parameters can hide needs its own
  // line.
  auto mostrado = [&tela](int passo) {
    if (passo == passo::Cracha) return tela.cracha;
    if (passo == passo::Genero) return tela.genero;
    if (passo == passo::Tipificacao || passo == passo::Qualidade) return tela.tipificacaoQualidade;
    return true;
  };
  TSecaoFolhaComandos passos{"Passos e confirmação", {}};
  std::vector<TSecaoFolhaComandos> valores;
  for (const TComandoLeitura& cmd : ComandosLeitura()) {
    if (!mostrado(cmd.passo)) continue;
    TSecaoFolhaComandos secao{cmd.legenda, {}};
    switch (cmd.valor) {
      case TValorComando::Nenhum:
        passos.comandos.push_back({cmd.texto, std::string(cmd.legenda) + " (" + cmd.texto + ")"});
        // `continue` acts on the loop and not on the switch, so the empty `secao` of this command
        // never reaches `valores`.
        continue;
      case TValorComando::Sexo:
        for (const TValorSexo& v : ValoresSexo()) secao.comandos.push_back({cmd.texto + std::string(v.numero), v.legenda});
        break;
      case TValorComando::FaixaIdade:
        Linhas(ref.Q_FaixaIdade(), "CODIGO_IDADE", "DESCRICAO", cmd, true, secao, folha.deixados);
        break;
      case TValorComando::Raca:
        Linhas(ref.Q_Raca(), "CODIGO_RACA", "DESCRICAO", cmd, true, secao, folha.deixados);
        break;
      case TValorComando::Tipificacao:
        Linhas(ref.Q_Tipificacao(), "ID_TIPIFICACAO_CARCACA", "DESCRICAO", cmd, true, secao, folha.deixados);
        break;
      case TValorComando::Qualidade:
        Linhas(ref.Q_Qualidade(), "ID_QUALIDADE_CARCACA", "DESCRICAO", cmd, true, secao, folha.deixados);
        break;
      case TValorComando::Genero:
        Linhas(ref.Q_GeneroAtivo(), "ID_ESPECIE_GADO", "DESCRICAO", cmd, true, secao, folha.deixados);
        break;
      case TValorComando::MotivoDesclassificacao:
        // Reason codes are text, hence `false`: Numero would turn a code made of letters into
        // nothing and leave it off.
        Linhas(ref.MotivosDesclassificacaoCompletos(), "SIGLA", "DESCRICAO", cmd, false, secao, folha.deixados);
        break;
      case TValorComando::Brinco:
        // An ear tag is the animal's own number: no fixed barcode stands for it.
        continue;
    }
    // The section is added even when Linhas left all its rows out, so a title may stand with no
    // commands.
    valores.push_back(std::move(secao));
  }
  // `passos` fills up during the whole loop, so it can be moved only now. It goes first, and the
  // value sections follow in the order of ComandosLeitura().
  folha.secoes.push_back(std::move(passos));
  for (TSecaoFolhaComandos& s : valores) folha.secoes.push_back(std::move(s));
  return folha;
}

}  // namespace morva::controlpoint
