/*
 * Answers small questions for the screens over a session the caller supplies, and works out the
 * station's name. The database helpers build SQL from identifiers given by the calling code and
 * bind the values, so those identifiers must never come from typed input. NomeEstacao gathers the
 * environment and computer name and leaves the choice to NomeEstacaoDe, which depends only on its
 * arguments. VerificaNomeEstacao is a separate check that the caller must run itself, since
 * NomeEstacao does not call it.
 */
#include "host/Utilitarios.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/TextoExibido.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"

namespace morva {

Value BuscaConfiguracao(db::Connection& c, const std::string& coluna) {
  const DataSet ds = c.Query("SELECT " + coluna + " FROM MORVA.CONFIG_MORVA");
  if (ds.IsEmpty()) return Value::Null();
  return ds.FieldValue(coluna);
}

int32_t BuscaEmpresa(db::Connection& c) {
  const DataSet ds = c.Query("select MORVA.PKG_MORVA.Get_Empresa EMPRESA from dual");
  const Value& v = ds.FieldValue("EMPRESA");
  // A session with no company set reads as 0 rather than raising.
  return v.IsNull() ? 0 : v.ToInt32();
}

DateTime DataHoraServidor(db::Connection& c) {
  // The quotes keep the alias in mixed case, which Oracle would otherwise fold to upper case.
  const DataSet ds = c.Query("SELECT SYSDATE \"Data\" FROM DUAL");
  return ds.FieldValue("Data").ToDateTime();
}

double ProximaSequencia(db::Connection& c, const std::string& nome) {
  const std::string name = Trim(nome);
  try {
    const DataSet ds = c.Query("SELECT " + name + ".NEXTVAL SEQUENCIAL FROM DUAL");
    return ds.FieldValue("SEQUENCIAL").ToDouble();
  } catch (const db::DatabaseError& e) {
    // The database itself failed (the server lost, the disk full): said as such, never as a
    // missing sequence.
    if (!db::LinhaEmPortugues(e.what()).empty()) throw;
    throw MorvaError("Sequence " + name + " não existe!");
  } catch (const std::exception&) {
    throw MorvaError("Sequence " + name + " não existe!");
  }
}

Value BuscaValorCampo(db::Connection& c, const std::string& tabela, const std::string& coluna,
                      const std::string& colunaChave, const Value& valorChave,
                      const std::string& condicao) {
  std::string sql = "SELECT " + coluna + " FROM " + tabela + " WHERE " + colunaChave + " = :1";
  // The parentheses keep an OR inside the condition from escaping the key test: "A = 1 OR B = 2"
  // still applies only to rows with the key.
  if (!condicao.empty()) sql += "\nAND (" + condicao + ")";
  const DataSet ds = c.Query(sql, {{"1", valorChave}});
  if (ds.IsEmpty()) return Value::Null();
  // The field is read by position, so coluna may be an expression as well as a plain name.
  return Value(ds.FieldText(0));
}

void LimpaClausulaIn(db::Connection& c, int32_t chave) {
  c.Execute("DELETE MORVA.CLAUSULA_IN WHERE CHAVE = :Chave", {{"Chave", Value(chave)}});
}

void InsereClausulaIn(db::Connection& c, int32_t chave, const Value& valor) {
  std::string coluna;
  switch (valor.kind()) {
    case Value::Kind::Integer: {
      const IntWidth w = valor.intWidth();
      // Other integer widths leave coluna empty and are refused below, like the kinds that reach
      // default.
      if (w == IntWidth::S16 || w == IntWidth::S32 || w == IntWidth::U8) coluna = "NUMERO ) ";
      break;
    }
    case Value::Kind::Float:
    case Value::Kind::Currency:
      coluna = "NUMERO ) ";
      break;
    case Value::Kind::DateTime:
      coluna = "DATA )";
      break;
    case Value::Kind::Text:
      coluna = "CARACTER ) ";
      break;
    default:
      break;
  }
  if (coluna.empty()) throw MorvaError("Tipo de dado inválido!");
  // coluna brings its own closing parenthesis, so a number gives "( CHAVE , NUMERO ) VALUES ( ...
  // )"; a new case above must include it too.
  c.Execute("INSERT INTO MORVA.CLAUSULA_IN ( CHAVE , \n" + coluna + "\nVALUES ( :CHAVE , :DADOS )",
            {{"CHAVE", Value(chave)}, {"DADOS", valor}});
}

std::string NomeEstacaoDe(const std::optional<std::string>& clientName,
                          const std::string& computerName, TRegraNomeEstacao regra) {
  const std::string value = clientName.value_or("");
  const std::string t = Trim(value);
  // The tests look at the trimmed text but the name itself keeps its blanks: " PC01 " passes with
  // 4 units and is returned with both spaces.
  bool useComputer = t.empty() || t == "Console" || t == "MS Sans Serif" ||
                     utf8::ToUtf16(t).size() < 4;
  if (regra == TRegraNomeEstacao::UploadGRF &&
      (value.find('?') != std::string::npos || value.find("ÿ") != std::string::npos))
    useComputer = true;
  std::string chosen = value;
  if (useComputer) {
    std::u16string units = utf8::ToUtf16(computerName);
    // The cut counts UTF-16 units, not bytes, so accented letters do not shorten the name further.
    chosen = utf8::FromUtf16(units.substr(0, 15));
  }
  return UpperAscii(chosen);
}

void VerificaNomeEstacao(const std::string& nome) {
  // Validity is settled first, because the count below decodes the text.
  if (!utf8::IsValid(nome))
    throw MorvaError("Nome da estação não é texto UTF-8 válido: \"" + TextoExibido(nome, 80) +
                     "\". Corrija a variável ClientName da estação (ou o nome do computador).");
  // Characters are counted after decoding, so an accented letter stored in two bytes counts once
  // towards the limit.
  const size_t caracteres = utf8::Decode(nome).size();
  if (caracteres > kMaxNomeEstacao)
    throw MorvaError("Nome da estação com " + std::to_string(caracteres) + " caracteres, mais que os " +
                     std::to_string(kMaxNomeEstacao) + " que o banco guarda: \"" + TextoExibido(nome, 80) +
                     "\". Use na variável ClientName da estação um nome de até " + std::to_string(kMaxNomeEstacao) +
                     " caracteres.");
}

std::string NomeEstacao(TRegraNomeEstacao regra) {
  const char* env = std::getenv("ClientName");
  char host[HOST_NAME_MAX + 1] = {};
  // The buffer starts zeroed and its last byte is never offered, so the name stays terminated even
  // when it fills the space.
  gethostname(host, sizeof host - 1);
  return NomeEstacaoDe(env ? std::optional<std::string>(env) : std::nullopt, host, regra);
}

}  // namespace morva
