#include "devices/CarregarParametrizacaoPeriferico.h"

#include "platform/core/DataSet.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"

namespace morva::devices {

TParidadePeriferico ParidadeDeTexto(const std::string& text) {
  const std::string t = UpperLocale(text);
  if (t == "NENHUM") return TParidadePeriferico::ppNenhum;
  if (t == "PAR") return TParidadePeriferico::ppPar;
  if (t == "ÍMPAR") return TParidadePeriferico::ppImpar;
  if (t == "MARCA") return TParidadePeriferico::ppMarca;
  return TParidadePeriferico::ppEspaco;
}

TControleFluxo ControleFluxoDeTexto(const std::string& text) {
  const std::string t = UpperLocale(text);
  if (t == "HARDWARE") return TControleFluxo::cfHardware;
  if (t == "SOFTWARE") return TControleFluxo::cfSoftware;
  return TControleFluxo::cfNenhum;
}

namespace {

class Row {
 public:
  explicit Row(const DataSet& ds) : ds_(ds) {}
  std::string Text(const char* col) const { return ds_.FieldValue(col).ToText(); }
  std::string Upper(const char* col) const { return UpperLocale(Text(col)); }
  // A port name: "COM3" upper-cased; a device path ("/dev/ttyUSB0") exactly as written.
  std::string Porta(const char* col) const {
    const std::string t = Text(col);
    return !t.empty() && t[0] == '/' ? t : UpperLocale(t);
  }
  std::string First(const char* col) const {
    const std::u32string t = utf8::Decode(Text(col));
    return t.empty() ? std::string() : utf8::Encode(t.substr(0, 1));
  }
  int32_t Int(const char* col) const {
    const Value& v = ds_.FieldValue(col);
    return v.IsNull() ? 0 : v.ToInt32();
  }
  double Real(const char* col) const {
    const Value& v = ds_.FieldValue(col);
    return v.IsNull() ? 0 : v.ToDouble();
  }

 private:
  const DataSet& ds_;
};

}  // namespace

TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(db::Connection& c, int32_t codigoEmpresa,
                                                           const std::string& nomeEstacao) {
  TParametrizacaoPeriferico p;
  const DataSet ds = c.Query(
      "select /*RotinasBalanca*/ p.*            from morva_pcp.parametro_balanca p    where estacao        = "
      ":nomeEstacao      and codigo_empresa = :codigoEmpresa ",
      {{"nomeEstacao", Value(nomeEstacao)}, {"codigoEmpresa", Value(codigoEmpresa)}});
  if (ds.IsEmpty()) return p;
  const Row r(ds);
  p.Parametrizado = true;
  p.ArmazenaBuffer = r.Int("ARMAZENA_BUFFER") == 1;
  p.Balanca = r.Upper("BALANCA");
  p.PortaComunicacao = r.Porta("PORTA");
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
  p.PortaComunicacaoLeitor = r.Porta("PORTA_LEITOR");
  p.TipoLeitor = r.Text("TIPO_LEITOR");
  p.StringInicioLeitor = r.Text("STRING_INICIO_LEITOR");
  p.StringFimLeitor = r.Text("STRING_FIM_LEITOR");
  p.BitsSegundosLeitor = r.Int("BITS_SEGUNDOS_LEITOR");
  p.BitsDadosLeitor = r.Int("BITS_DADOS_LEITOR");
  p.BitsParadaLeitor = r.Real("BITS_PARADA_LEITOR");
  p.ParidadeLeitor = ParidadeDeTexto(r.Text("PARIDADE_LEITOR"));
  p.ControleFluxoLeitor = ControleFluxoDeTexto(r.Text("CONTROLE_FLUXO_LEITOR"));
  p.EnviarFeedBackLeitorSerial = r.Int("ENVIAR_FEEDBACK_LEITOR_SERIAL");
  p.AtivaLeitor2 = r.Int("ATIVA_LEITOR_2");
  p.PortaComunicacaoLeitor2 = r.Porta("PORTA_LEITOR_2");
  p.TipoLeitor2 = r.Text("TIPO_LEITOR_2");
  p.StringInicioLeitor2 = r.Text("STRING_INICIO_LEITOR_2");
  p.StringFimLeitor2 = r.Text("STRING_FIM_LEITOR_2");
  p.BitsSegundosLeitor2 = r.Int("BITS_SEGUNDOS_LEITOR_2");
  p.BitsDadosLeitor2 = r.Int("BITS_DADOS_LEITOR_2");
  p.BitsParadaLeitor2 = r.Real("BITS_PARADA_LEITOR_2");
  p.ParidadeLeitor2 = ParidadeDeTexto(r.Text("PARIDADE_LEITOR_2"));
  p.ControleFluxoLeitor2 = ControleFluxoDeTexto(r.Text("CONTROLE_FLUXO_LEITOR_2"));
  p.EnviarFeedBackLeitorSerial2 = r.Int("ENV_FEEDBACK_LEITOR_SERIAL_2");
  p.PortaComunicacaoLeitorPH = r.Porta("PORTA_LEITOR_PH");
  p.TipoLeitorPH = r.Text("TIPO_LEITOR_PH");
  p.BitsSegundosLeitorPH = r.Int("BITS_SEGUNDOS_LEITOR_PH");
  p.BitsDadosLeitorPH = r.Int("BITS_DADOS_LEITOR_PH");
  p.BitsParadaLeitorPH = r.Real("BITS_PARADA_LEITOR_PH");
  p.ParidadeLeitorPH = ParidadeDeTexto(r.Text("PARIDADE_LEITOR_PH"));
  p.ControleFluxoLeitorPH = ControleFluxoDeTexto(r.Text("CONTROLE_FLUXO_LEITOR_PH"));
  p.TerminalPossuiLeitorPH = r.Int("UTILIZA_LEITOR_PH");
  p.StringInicioLeitorPH = r.Text("STRING_INICIO_LEITOR_PH");
  p.StringFimLeitorPH = r.Text("STRING_FIM_LEITOR_PH");
  p.TamanhoMedicaoPH = r.Int("TAMANHO_MEDICAO_PH");
  p.PosicaoInicioMedicaoPH = r.Int("POSICAO_INICIO_MEDICAO_PH");
  p.NumeroDecimaisMedicaoPH = r.Int("NUMERO_DECIMAIS_MEDICAO_PH");
  p.UsaSpoolImpressaoEtiqueta = r.Int("USA_SPOOL_IMPRESSAO_ETIQUETA") == 1;
  p.TerminalSemPortaSerial = r.Int("TERMINAL_SEM_PORTA_SERIAL");
  return p;
}

}  // namespace morva::devices
