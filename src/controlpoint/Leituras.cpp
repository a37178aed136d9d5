// Readings: the barcode and ear-tag router, RFID tags, reader packets and the journal.
#include <algorithm>
#include <cstring>
#include <optional>

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/TDiarioOperador.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/Decimal.h"
#include "platform/db/Connection.h"
#include "platform/core/Texto.h"
#include "platform/core/TextoExibido.h"
#include "platform/core/Utf8.h"

namespace morva::controlpoint {

using namespace forms;

namespace {

// The longest ear tag and badge the slaughter record holds (NUMERO_BRINCO and CRACHA), and
// the RFID tag's field.
constexpr size_t kMaximoBrinco = 30, kMaximoCracha = 30, kMaximoRFID = 15;

// Characters that have no place in an identification: C0 and C1 controls, DEL, and those that
// reorder text on the screen.
bool Controle(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x200E && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Why a reading cannot be used, or empty when it can: it must be valid UTF-8, hold no control
// character and fit in `maximo` characters.
std::string MotivoInvalida(const std::string& texto, size_t maximo) {
  if (!utf8::IsValid(texto)) return "não é texto válido";
  const std::u32string chars = utf8::Decode(texto);
  for (char32_t c : chars)
    if (Controle(c)) return "contém caracteres de controle";
  if (chars.size() > maximo)
    return "tem " + std::to_string(chars.size()) + " caracteres, mais que os " + std::to_string(maximo) +
           " do campo";
  return "";
}

// A reading without the line ends a reader or a keyboard wedge frames it with (CR, LF): they
// end the text, they are not in it. Every other character stays for the check.
std::string SemFimDeLinha(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return s.substr(a, b - a);
}

// The rest of a value command as a decimal number; nullopt when it is none.
std::optional<Decimal> Numero(const std::string& resto) {
  std::string t = Trim(resto);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return std::nullopt;
  return Decimal::Parse(t);
}

}  // namespace

bool TF_PontoControleRastreabilidade1::LeituraValida(int leitor, const std::string& texto, size_t maximo) {
  const std::string motivo = MotivoInvalida(texto, maximo);
  if (motivo.empty()) return true;
  Mensagem("Leitura inválida do leitor " + std::to_string(leitor) + ": " + motivo + " (\"" + TextoExibido(texto, 40) +
               "\")",
           colors::Red);
  return false;
}

void TF_PontoControleRastreabilidade1::ProcessaLeitura(const std::string& recebido) {
  LimpaMensagens();
  const std::string lido = SemFimDeLinha(recebido);
  // Checked as it came, before anything trims it: a control character at an end (an escape
  // sequence before a badge) refuses the reading as one inside it does. Only blanks are left
  // to trim then.
  bool valida = LeituraValida(1, lido, lido.size());
  const std::string texto = valida ? Trim(lido) : lido;
  // The commands come from the one table the printed command sheet reads too.
  const TComandoLeitura* comando = valida ? ComandoDaLeitura(texto) : nullptr;
  // Whether this point informs the step at all: gender and stamp have rows the plant's
  // parameters may hide. (Typification and quality scanned with their row hidden keep their
  // own handling: the value is taken without arming the row.)
  auto seAplica = [this](int p) {
    if (p == passo::Genero) return Igual(Parametros.informa_genero_primeiro_ponto, 1) && pnlGeneroCarimbo.visible;
    if (p == passo::Carimbo) return pnlCarimboContainer.visible && pnlGeneroCarimbo.visible;
    return true;
  };
  if (comando && comando->valor == TValorComando::Brinco)
    valida = LeituraValida(1, texto.substr(std::strlen(comando->texto)), kMaximoBrinco);
  else if (valida && !comando)
    valida = LeituraValida(1, texto, std::max(kMaximoBrinco, kMaximoCracha));
  if (!valida) {
    // Refused before anything: nothing of it is stored, looked up or printed.
  } else if (comando && !seAplica(comando->passo)) {
    // Scanned from a sheet made for another point: said, never dropped unseen.
    Mensagem("Comando \"" + texto + "\" ignorado: este ponto não informa " + comando->legenda, colors::Red);
  } else if (comando) {
    const std::string resto = texto.substr(std::strlen(comando->texto));
    if (comando->valor == TValorComando::Nenhum) {
      Atalho(comando->passo);
    } else if (comando->valor == TValorComando::Brinco) {
      Atalho(comando->passo);
      edtBrinco.SetText(resto);
      LeBrinco(resto);
      ProximoPassoAposBrinco();
    } else {
      AplicaComandoValor(comando->passo, resto);
    }
  } else {
    const std::string numero = Trim(ResolveNumeroBrinco(texto));
    const size_t maximo = operacaoTela.atalhoAcionado == passo::Cracha ? kMaximoCracha : kMaximoBrinco;
    if (!numero.empty() && LeituraValida(1, numero, maximo)) {
      if (operacaoTela.atalhoAcionado == passo::Brinco) {
        edtBrinco.SetText(numero);
        LeBrinco(numero);
        ProximoPassoAposBrinco();
      } else if (operacaoTela.atalhoAcionado == passo::Cracha) {
        edtCracha.SetText(numero);
        LeCracha(numero);
        if (operacaoTela.leuCracha) operacaoTela.atalhoAcionado = passo::Sexo;
      } else {
        // The step takes no identification: say what to do instead of dropping it unseen (the
        // reading's journal line keeps the number).
        Mensagem(operacaoTela.selecionouLoteAbate ? "Leitura ignorada: tecle F2 para ler outro brinco"
                                                  : "Leitura ignorada: tecle F3 para escolher o lote",
                 colors::White);
      }
    }
  }
  DesativaCampos();
  AtualizaIndicadores();
  AtualizaBotaoConfirma();
}

// A value command: its step, then the value, then the step's check.
void TF_PontoControleRastreabilidade1::AplicaComandoValor(int p, const std::string& resto) {
  if (p == passo::Genero) CarregaGeneros();
  {
    struct Guarda {
      bool& ativo;
      ~Guarda() { ativo = false; }
    } guarda{passoDeComandoValor_ = true};
    Atalho(p);
  }
  const auto n = Numero(resto);
  auto escolhe = [&n](TLookupList& lista, const DataSet& dados, const char* campoBusca) {
    if (!n) return;
    const int f = dados.FindField(campoBusca), k = dados.FindField(lista.keyField);
    if (f < 0 || k < 0) return;
    for (int r = 0; r < dados.RecordCount(); ++r) {
      const Value& v = dados.ValueAt(r, f);
      bool igual = false;
      try {
        igual = !v.IsNull() && Numero(v.ToText()) && *Numero(v.ToText()) == *n;
      } catch (...) {
      }
      if (igual) {
        lista.SetKeyValue(dados.ValueAt(r, k));
        return;
      }
    }
  };
  switch (p) {
    case passo::Sexo:
      for (const TValorSexo& v : ValoresSexo())
        if (n && *n == *Numero(v.numero)) edtSexo.SetText(v.sexo);
      ValidaSexo();
      break;
    case passo::Idade:
      if (n) edtIdade.SetText(n->ToString());
      ValidaFaixaIdade();
      break;
    case passo::Raca:
      escolhe(dblkRaca, CDS_Raca, "CODIGO_RACA");
      ValidaRaca();
      break;
    case passo::Tipificacao:
      escolhe(DBLkTipificacao, CDS_Tipificacao, "ID_TIPIFICACAO_CARCACA");
      ConfirmaTipificacao();
      break;
    case passo::Qualidade:
      escolhe(DBLkQualidade, CDS_Qualidade, "ID_QUALIDADE_CARCACA");
      ConfirmaQualidade();
      break;
    case passo::Genero:
      escolhe(DBLkGenero, CDS_Genero, "ID_ESPECIE_GADO");
      ConfirmaGenero();
      break;
    case passo::Desclassificacao: {
      if (dblkDesclassificacao.items.size() > 8) {
        dblkDesclassificacao.visible = false;
        dblkDesclassificacao.ClearItems();
        dblkDesclassificacao.visible = true;
      }
      const std::string motivo = Trim(resto);
      const int sigla = Q_MotivoDesclassificacao.FindField("SIGLA");
      for (int r = 0; sigla >= 0 && r < Q_MotivoDesclassificacao.RecordCount(); ++r) {
        if (Q_MotivoDesclassificacao.TextAt(r, sigla) == motivo) {
          dblkDesclassificacao.AddItem(motivo);
          dblkDesclassificacao.CheckAll(true);
          break;
        }
      }
      MarcaDesclassificacaoManual();
      break;
    }
    default:
      break;
  }
}

// After an ear tag: the badge step when a badge is still to be read here, else the sex step.
void TF_PontoControleRastreabilidade1::ProximoPassoAposBrinco() {
  if (!operacaoTela.leuBrinco || !Igual(Parametros.pontoLeituraCracha, 1)) return;
  operacaoTela.atalhoAcionado = !IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C") || operacaoTela.leuCracha
                                    ? passo::Sexo
                                    : passo::Cracha;
}

void TF_PontoControleRastreabilidade1::ProcessaLeituraRFID(const std::string& recebido) {
  const std::string texto = SemFimDeLinha(recebido);
  // As the ear tag's: checked whole first; then the tag, which must fit its field (a tag that
  // does not is refused, never cut: two tags sharing their first characters are two animals).
  if (!LeituraValida(2, texto, texto.size())) return;
  const std::string tag = NormalizaTagRFID(texto);
  if (!LeituraValida(2, tag, kMaximoRFID)) return;
  if (operacaoTela.atalhoAcionado == passo::Brinco) {
    keyPreview = true;
    Atalho(passo::Brinco);
  }
  edtIdentificadorRFID.SetText(tag);
  RegistroAbate.tagRFID = Value(edtIdentificadorRFID.Text());
  ValidaIdentificadorRFID();
}

void TF_PontoControleRastreabilidade1::ReaderPacket(int leitor, const std::string& texto) {
  if (leitor == 1)
    Leitores.ComDataPacketPacket(texto);
  else
    Leitores.ComDataPacketRFIDPacket(texto);
  Registra(leitor == 1 ? "leitor1" : "leitor2", texto);
}

void TF_PontoControleRastreabilidade1::AvisoLeitor(const std::string& texto, bool desconectado) {
  MensagemTecnica(texto, desconectado ? colors::Red : colors::White, 12);
  Registra("conexao", texto);
}

void TF_PontoControleRastreabilidade1::Registra(const std::string& evento, const std::string& detalhe) {
  if (!diario) return;
  // A confirmation committed since the last line: how long it held the sequence lock.
  std::optional<double> trava;
  if (conexao_.LockHoldsMeasured() != travasNoDiario_ && conexao_.LastLockHold()) {
    travasNoDiario_ = conexao_.LockHoldsMeasured();
    trava = static_cast<double>(conexao_.LastLockHold()->count()) / 1000.0;
  }
  diario->Registra(*this, evento, detalhe, trava);
}

}  // namespace morva::controlpoint
