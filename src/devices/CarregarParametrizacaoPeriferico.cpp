/*
 * Turns a station's row of peripheral parameters into one TParametrizacaoPeriferico, covering the
 * scale, its serial line and three readers. CarregarParametrizacaoPeriferico queries by station
 * and company, wraps the result in a Row that converts columns to plain types, and copies them
 * across field by field. Reader columns share base names and differ by suffix, so one helper fills
 * all three readers. Parity and flow control are stored as Portuguese words and pass through the
 * two text converters, for the scale and the readers alike. Nothing is caught here, so a failing
 * query or conversion reaches the caller.
 */
#include "devices/CarregarParametrizacaoPeriferico.h"

#include "platform/core/DataSet.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/serial/PortNames.h"

namespace morva::devices {

// The text is upper-cased before comparing, so "Par" gives ppPar. Whatever matches none of the
// four words, empty text included, ends as ppEspaco and not as ppNenhum.
TParidadePeriferico ParidadeDeTexto(const std::string& text) {
  const std::string t = UpperLocale(text);
  if (t == "NENHUM") return TParidadePeriferico::ppNenhum;
  if (t == "PAR") return TParidadePeriferico::ppPar;
  if (t == "ÍMPAR") return TParidadePeriferico::ppImpar;
  if (t == "MARCA") return TParidadePeriferico::ppMarca;
  return TParidadePeriferico::ppEspaco;
}

// Unlike the parity conversion, unrecognised text falls back to no flow control.
TControleFluxo ControleFluxoDeTexto(const std::string& text) {
  const std::string t = UpperLocale(text);
  if (t == "HARDWARE") return TControleFluxo::cfHardware;
  if (t == "SOFTWARE") return TControleFluxo::cfSoftware;
  return TControleFluxo::cfNenhum;
}

namespace {

// Keeps only a reference, so the DataSet must outlive the Row.
class Row {
 public:
  explicit Row(const DataSet& ds) : ds_(ds) {}
  std::string Text(const char* col) const { return ds_.FieldValue(col).ToText(); }
  std::string Upper(const char* col) const { return UpperLocale(Text(col)); }
  // The host's device names (COMn, LPTn, PRN, TSPRN) upper-cased; a device path as written.
  std::string Port(const char* col) const { return serial::HostDeviceName(Text(col)); }
  // Decoding first makes the cut fall between code points: "é" takes two bytes in UTF-8 and comes
  // back whole. Empty text stays empty.
  std::string First(const char* col) const {
    const std::u32string t = utf8::Decode(Text(col));
    return t.empty() ? std::string() : utf8::Encode(t.substr(0, 1));
  }
  // NULL reads as 0, so callers cannot tell a missing setting from a stored 0.
  int32_t Int(const char* col) const {
    const Value& v = ds_.FieldValue(col);
    return v.IsNull() ? 0 : v.ToInt32();
  }
  // Used for stop bits, where 1.5 is a valid setting that an integer read would lose.
  double Real(const char* col) const {
    const Value& v = ds_.FieldValue(col);
    return v.IsNull() ? 0 : v.ToDouble();
  }

 private:
  const DataSet& ds_;
};

// One reader's columns: PORTA_LEITOR, TIPO_LEITOR ... each followed by the reader's suffix.
TLeitorPeriferico Leitor(const Row& r, const std::string& sufixo) {
  // Suffix "_2" makes PORTA_LEITOR_2. Each returned string is a temporary, so its c_str() must be
  // used within the same statement.
  auto col = [&](const char* base) { return std::string(base) + sufixo; };
  TLeitorPeriferico l;
  l.PortaComunicacao = r.Port(col("PORTA_LEITOR").c_str());
  l.Tipo = r.Text(col("TIPO_LEITOR").c_str());
  l.StringInicio = r.Text(col("STRING_INICIO_LEITOR").c_str());
  l.StringFim = r.Text(col("STRING_FIM_LEITOR").c_str());
  l.BitsSegundos = r.Int(col("BITS_SEGUNDOS_LEITOR").c_str());
  l.BitsDados = r.Int(col("BITS_DADOS_LEITOR").c_str());
  l.BitsParada = r.Real(col("BITS_PARADA_LEITOR").c_str());
  l.Paridade = ParidadeDeTexto(r.Text(col("PARIDADE_LEITOR").c_str()));
  l.ControleFluxo = ControleFluxoDeTexto(r.Text(col("CONTROLE_FLUXO_LEITOR").c_str()));
  return l;
}

}  // namespace

TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(db::Connection& c, int32_t codigoEmpresa,
                                                           const std::string& nomeEstacao) {
  TParametrizacaoPeriferico p;
  const DataSet ds = c.Query(
      "select /*RotinasBalanca*/ p.*            from morva_pcp.parametro_balanca p    where estacao        = "
      ":nomeEstacao      and codigo_empresa = :codigoEmpresa ",
      {{"nomeEstacao", Value(nomeEstacao)}, {"codigoEmpresa", Value(codigoEmpresa)}});
  // Without a row the defaults go back, and Parametrizado is not set to true.
  if (ds.IsEmpty()) return p;
  const Row r(ds);
  p.Parametrizado = true;
  // Only 1 turns this on; NULL, read as 0, leaves it off.
  p.ArmazenaBuffer = r.Int("ARMAZENA_BUFFER") == 1;
  p.Balanca = r.Upper("BALANCA");
  p.PortaComunicacao = r.Port("PORTA");
  p.TempoEspera = r.Int("SLEEP");
  p.CaracterEstab = r.First("CARACTER_ESTAB");
  p.CaracterOsc = r.First("CARACTER_ZERADA");
  p.MascaraStringPeso = r.Text("MASCARA_STRING_PESO");
  p.UtilizaEstabilizacaoBalanca = r.Int("UTILIZA_ESTABILIZACAO_BALANCA");
  p.UtilizaEstabilizacaoBalancao = r.Int("UTILIZA_ESTABILIZACAO_BALANCAO");
  p.TamanhoString = r.Int("TAMANHO_STRING");
  p.NumeroDecimais = r.Int("NUMERO_DECIMAIS");
  p.CaracterInicio = r.Int("INICIO_STRING");
  p.CaracterFim = r.Int("FIM_STRING");
  p.PosicoesInicioPeso = r.Int("POSICOES_PESO");
  p.PosicoesInicioEstab = r.Int("POSICOES_ESTAB");
  p.QuantidadeVerificacaoPeso = r.Int("QUANTIDADE_VERIFICACAO_PESO");
  // Read as a whole number, as the data access rounds it, then kept as a double.
  p.VariacaoVerificacaoPeso = static_cast<double>(r.Int("VARIACAO_VERIFICACAO_PESO"));
  p.BitsSegundos = r.Int("BITS_SEGUNDOS");
  p.BitsDados = r.Int("BITS_DADOS");
  p.BitsParada = r.Real("BITS_PARADA");
  p.Paridade = ParidadeDeTexto(r.Text("PARIDADE"));
  p.ControleFluxo = ControleFluxoDeTexto(r.Text("CONTROLE_FLUXO"));
  p.Leitor = Leitor(r, "");
  p.EnviarFeedBackLeitorSerial = r.Int("ENVIAR_FEEDBACK_LEITOR_SERIAL");
  p.AtivaLeitor2 = r.Int("ATIVA_LEITOR_2");
  // Filled whatever AtivaLeitor2 holds, so users of these settings must look at that flag
  // themselves.
  p.Leitor2 = Leitor(r, "_2");
  // This column begins with ENV, not ENVIAR, so its name cannot be built by adding the suffix to
  // the first reader's.
  p.EnviarFeedBackLeitorSerial2 = r.Int("ENV_FEEDBACK_LEITOR_SERIAL_2");
  p.LeitorPH = Leitor(r, "_PH");
  p.TerminalPossuiLeitorPH = r.Int("UTILIZA_LEITOR_PH");
  p.TamanhoMedicaoPH = r.Int("TAMANHO_MEDICAO_PH");
  p.PosicaoInicioMedicaoPH = r.Int("POSICAO_INICIO_MEDICAO_PH");
  p.NumeroDecimaisMedicaoPH = r.Int("NUMERO_DECIMAIS_MEDICAO_PH");
  p.UsaSpoolImpressaoEtiqueta = r.Int("USA_SPOOL_IMPRESSAO_ETIQUETA") == 1;
  p.TerminalSemPortaSerial = r.Int("TERMINAL_SEM_PORTA_SERIAL");
  p.terminalDIF = r.Int("TERMINAL_DIF");
  return p;
}

}  // namespace morva::devices
