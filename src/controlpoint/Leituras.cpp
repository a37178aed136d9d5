// Readings: the barcode and ear-tag router, RFID tags, reader packets and the journal.
#include <cstring>
#include <optional>

#include "controlpoint/ComandosLeitura.h"
#include "controlpoint/TDiarioOperador.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/Decimal.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva::controlpoint {

using namespace forms;

namespace {

// Blanks and control characters at both ends.
std::string Apara(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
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

void TF_PontoControleRastreabilidade1::ProcessaLeitura(const std::string& lido) {
  LimpaMensagens();
  const std::string texto = Apara(lido);
  // The commands come from the one table the printed command sheet reads too.
  const TComandoLeitura* comando = ComandoDaLeitura(texto);
  if (comando) {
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
    if (!numero.empty()) {
      if (operacaoTela.atalhoAcionado == passo::Brinco) {
        edtBrinco.SetText(numero);
        LeBrinco(numero);
        ProximoPassoAposBrinco();
      } else if (operacaoTela.atalhoAcionado == passo::Cracha) {
        edtCracha.SetText(numero);
        LeCracha(numero);
        if (operacaoTela.leuCracha) operacaoTela.atalhoAcionado = passo::Sexo;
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
  Atalho(p);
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

void TF_PontoControleRastreabilidade1::ProcessaLeituraRFID(const std::string& texto) {
  if (operacaoTela.atalhoAcionado == passo::Brinco) {
    keyPreview = true;
    Atalho(passo::Brinco);
  }
  edtIdentificadorRFID.SetText(NormalizaTagRFID(texto));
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
  if (diario) diario->Registra(*this, evento, detalhe);
}

}  // namespace morva::controlpoint
