#include "hostdb/HostRoutines.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "hostdb/HostDatabase.h"
#include "platform/core/Hex.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/DatabaseError.h"

namespace morva::hostdb {
namespace {

using db::SqliteConnection;
using Args = std::vector<Value>;

Value First(const DataSet& ds) { return ds.IsEmpty() ? Value::Null() : ds.FieldValue(0); }

// Values of the first column joined by a separator; null when there are none.
Value Joined(const DataSet& rows, const std::string& separator) {
  DataSet ds = rows;
  std::string out;
  bool any = false;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (ds.FieldValue(0).IsNull()) continue;
    out += (any ? separator : "") + ds.FieldValue(0).ToText();
    any = true;
  }
  return any ? Value(out) : Value::Null();
}

std::string Hex(const unsigned char* bytes, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(DigitoHex(bytes[i] >> 4, true));
    out.push_back(DigitoHex(bytes[i], true));
  }
  return out;
}

std::string RandomHex(int bytes) {
  std::vector<unsigned char> b(static_cast<size_t>(bytes));
  if (RAND_bytes(b.data(), bytes) != 1) throw MorvaError("Falha ao sortear o desafio do papel");
  return Hex(b.data(), b.size());
}

// HMAC-SHA256 of the message keyed by the text of the key, as lower-case hex.
std::string HmacHex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
    throw MorvaError("Falha ao calcular a resposta ao desafio do papel");
  return Hex(digest, length);
}

bool Proved(const Value& v) {
  if (v.IsNull()) return false;
  return v.kind() == Value::Kind::Boolean ? v.ToBool() : v.ToInt64() == 1;
}

// Proves the role's password: the database hands a challenge (the salt of the stored hash and
// a fresh nonce), the answer is the nonce's HMAC keyed by the salted hash. Neither the password
// nor the hash leaves the process; an answer is good for its one challenge only.
void EnableRole(db::Connection& c, const std::string& role, const std::string& password) {
  std::string challenge;
  try {
    challenge = c.Query("SELECT MORVA.DESAFIO_PAPEL(:NOME) DESAFIO FROM DUAL", {{"NOME", Value(role)}}).FieldText(0);
  } catch (const db::DatabaseError& e) {
    if (LowerAscii(e.what()).find("desafio_papel") == std::string::npos) throw;
    db::DatabaseError said("O banco foi criado por uma versão anterior, que recebia a senha do papel " + role +
                           " em vez de um desafio: o dono do banco deve criá-lo de novo (morva-hostdb init --force "
                           "ou demo --force): " + e.what());
    said.SetContext(e.backend(), e.statement());
    throw said;
  }
  const Value ok = c.Query("SELECT MORVA.SET_ROLE(:NOME, :RESPOSTA) OK FROM DUAL",
                           {{"NOME", Value(role)}, {"RESPOSTA", Value(RoleAnswer(challenge, password))}})
                       .FieldValue(0);
  if (!Proved(ok)) throw db::DatabaseError("ORA-01979: missing or invalid password for role '" + role + "'");
}

using Routines = std::vector<db::SqlRoutine>;

void Register(Routines& c, const char* name, int args, db::SqlFunction fn,
              db::FunctionEffect effect = db::FunctionEffect::Reads) {
  c.push_back({name, args, std::move(fn), effect});
}

Routines SqliteRoutines() {
  Routines c;
  // The role's password is proved as on PostgreSQL (see EnableRole): the challenge and the
  // answer live in the session's memory only, and the nonce is forgotten whatever the answer.
  Register(c, "MORVA__DESAFIO_PAPEL", 1, [](SqliteConnection& conn, const Args& a) {
    const std::string role = UpperAscii(a[0].ToText());
    const DataSet row =
        conn.Query("SELECT SAL FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = :NOME", {{"NOME", Value(role)}});
    const std::string salt = row.IsEmpty() ? PasswordHash("morva-papel:", role).substr(0, 32) : row.FieldText(0);
    const std::string nonce = RandomHex(32);
    conn.SetSessionValue("DESAFIO_PAPEL", Value(role + ":" + nonce));
    return Value(salt + ":" + nonce);
  });
  Register(c, "MORVA__SET_ROLE", 2, [](SqliteConnection& conn, const Args& a) {
    const std::string role = UpperAscii(a[0].ToText());
    const Value pending = conn.SessionValue("DESAFIO_PAPEL");
    conn.SetSessionValue("DESAFIO_PAPEL", Value::Null());
    const DataSet row =
        conn.Query("SELECT HASH_SENHA FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = :NOME", {{"NOME", Value(role)}});
    const std::string prefix = role + ":", answer = a[1].IsNull() ? "" : a[1].ToText();
    if (pending.IsNull() || row.IsEmpty() || pending.ToText().rfind(prefix, 0) != 0) return Value(0);
    const std::string expected = HmacHex(row.FieldText(0), pending.ToText().substr(prefix.size()));
    if (answer.size() != expected.size() || CRYPTO_memcmp(answer.data(), expected.data(), expected.size()) != 0)
      return Value(0);
    conn.SetSessionValue("PAPEL", Value(role));
    return Value(1);
  });
  Register(c, "MORVA__SET_NLS_PARAMETERS", 0, [](SqliteConnection& conn, const Args&) {
    conn.SetSessionValue("NLS_NUMERIC_CHARACTERS", Value(",."));
    return Value::Null();
  });
  Register(c, "MORVA__PKG_MORVA__SET_EMPRESA", 1, [](SqliteConnection& conn, const Args& a) {
    conn.SetSessionValue("EMPRESA", a[0].IsNull() ? Value::Null() : Value(a[0].ToDecimal()));
    return Value::Null();
  });
  Register(c, "MORVA__PKG_MORVA__GET_EMPRESA", 0, [](SqliteConnection& conn, const Args&) {
    return conn.SessionValue("EMPRESA");
  });
  Register(c, "MORVA_PEC__PKG_HISTORICO_ANOMALIA_DIA__RETORNA_PROXIMA_PROCEDENCIA", 3,
           [](SqliteConnection& conn, const Args& a) {
             return First(conn.Query(
                 "SELECT D.ID_DESTINO_REBAIXADO FROM MORVA_PEC.LOTE_ABATE L "
                 "JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
                 "WHERE L.ID_LOTE_ABATE = :LOTE",
                 {{"LOTE", a[2]}}));
           });
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__CURRAIS", 1, [](SqliteConnection& conn, const Args& a) {
    return Joined(conn.Query("SELECT DISTINCT CURRAL FROM MORVA_PEC.LOTE_ABATE_CURRAL "
                             "WHERE ID_LOTE_ABATE = :LOTE ORDER BY CURRAL",
                             {{"LOTE", a[0]}}),
                  ", ");
  });
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__NOME_PECUARISTA_LOTE", 1, [](SqliteConnection& conn, const Args& a) {
    return First(conn.Query("SELECT E.NOME FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_VEN.ENTIDADE E "
                            "ON E.ID_ENTIDADE = L.ID_ENTIDADE_PROPRIETARIO WHERE L.ID_LOTE_ABATE = :LOTE",
                            {{"LOTE", a[0]}}));
  });
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__NOME_PECUARISTA", 1, [](SqliteConnection& conn, const Args& a) {
    return First(conn.Query("SELECT E.NOME FROM MORVA_PEC.ORDEM_COMPRA_GADO O JOIN MORVA_VEN.ENTIDADE E "
                            "ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO "
                            "WHERE O.ID_ORDEM_COMPRA_GADO = :ORDEM",
                            {{"ORDEM", a[0]}}));
  });
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL_LOTE", 1, [](SqliteConnection& conn, const Args& a) {
    return First(conn.Query("SELECT P.CIDADE || '/' || P.UF FROM MORVA_PEC.LOTE_ABATE L "
                            "JOIN MORVA_PEC.PROPRIEDADE_RURAL P ON P.ID_PROPRIEDADE_RURAL = L.ID_PROPRIEDADE_RURAL "
                            "WHERE L.ID_LOTE_ABATE = :LOTE",
                            {{"LOTE", a[0]}}));
  });
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL", 1, [](SqliteConnection& conn, const Args& a) {
    return First(conn.Query("SELECT P.CIDADE || '/' || P.UF FROM MORVA_PEC.ORDEM_COMPRA_GADO O "
                            "JOIN MORVA_PEC.PROPRIEDADE_RURAL P ON P.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL "
                            "WHERE O.ID_ORDEM_COMPRA_GADO = :ORDEM",
                            {{"ORDEM", a[0]}}));
  });
  Register(c, "MORVA_PEC__PKG_ESPECIE_GADO__ESPECIE_GADO", 3, [](SqliteConnection& conn, const Args& a) {
    return Joined(conn.Query(
                      "SELECT DISTINCT E.DESCRICAO FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
                      "JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
                      "JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO "
                      "JOIN MORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
                      "WHERE C.ID_LOTE_ABATE = :LOTE AND (:ORDEM IS NULL OR R.ID_ORDEM_COMPRA_GADO = :ORDEM) "
                      "ORDER BY E.DESCRICAO",
                      {{"LOTE", a[2]}, {"ORDEM", a[0]}}),
                  ", ");
  });
  Register(c, "MORVA_PEC__PKG_NOTA_FISCAL_PRODUTOR__CONCATENA_NOTA_PRODUTOR", 1,
           [](SqliteConnection& conn, const Args& a) {
             return Joined(conn.Query("SELECT NUMERO_NOTA_FISCAL_PRODUTOR FROM MORVA_PEC.NOTA_FISCAL_PRODUTOR "
                                      "WHERE ID_ORDEM_COMPRA_GADO = :ORDEM ORDER BY ID_NOTA_FISCAL_PRODUTOR",
                                      {{"ORDEM", a[0]}}),
                           ",");
           });
  Register(
      c, "MORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO", 1,
      [](SqliteConnection& conn, const Args& a) {
        conn.Execute("UPDATE MORVA_VEN.LAYOUT_EXP SET DATA_ULTIMA_UTILIZACAO = SYSDATE WHERE ID_LAYOUT_EXP = :ID",
                     {{"ID", a[0]}});
        return Value::Null();
      },
      db::FunctionEffect::Writes);
  Register(c, "MORVA_MAT__PKG_INTEGRACAO_LOG__INSERIR_LOG_ECOTRACE", 8, [](SqliteConnection& conn, const Args& a) {
    conn.Execute(
        "INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, DATA_HORA, "
        "IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, DATA_REGISTRO) "
        "VALUES (MORVA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL, :A1, :A2, :A3, :A4, :A5, :A6, :A7, :A8, SYSDATE)",
        {{"A1", a[0]}, {"A2", a[1]}, {"A3", a[2]}, {"A4", a[3]}, {"A5", a[4]}, {"A6", a[5]},
         {"A7", a[6]}, {"A8", a[7]}});
    return Value::Null();
  }, db::FunctionEffect::Writes);
  return c;
}

}  // namespace

std::string RoleAnswer(const std::string& challenge, const std::string& password) {
  const size_t colon = challenge.find(':');
  if (colon == std::string::npos) throw db::DatabaseError("O banco deu um desafio do papel sem sal: " + challenge);
  return HmacHex(PasswordHash(challenge.substr(0, colon), password), challenge.substr(colon + 1));
}

std::string PasswordHash(const std::string& salt, const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string input = salt + password;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw MorvaError("Falha ao calcular o resumo da senha");
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(DigitoHex(digest[i] >> 4, true));
    out.push_back(DigitoHex(digest[i], true));
  }
  return out;
}

namespace {

std::shared_ptr<db::SchemaDialect> Names() {
  auto d = std::make_shared<db::SchemaDialect>();
  d->schemas = {"MORVA", "MORVA_PEC", "MORVA_PCP", "MORVA_VEN", "MORVA_MAT", "MORVA_FIS", "MORVA_FRO"};
  d->schemaRoutines = {"MORVA.SET_NLS_PARAMETERS", "MORVA.SET_ROLE", "MORVA.INICIA_SESSAO", "MORVA.DESAFIO_PAPEL"};
  d->roleRoutine = "MORVA.SET_ROLE";
  d->enableRole = EnableRole;
  d->sequenceTable = "MORVA_SEQUENCIAS";
  // The host's log keeps what an integration did even when the caller's transaction is undone.
  d->autonomousRoutines = {"MORVA_MAT.PKG_INTEGRACAO_LOG.INSERIR_LOG_ECOTRACE"};
  // A layout's date of last use: a crash that loses the last one loses nothing that counts.
  d->relaxedRoutines = {"MORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"};
  d->routines = SqliteRoutines();
  return d;
}

}  // namespace

std::shared_ptr<const db::SchemaDialect> HostDialect() {
  static const std::shared_ptr<const db::SchemaDialect> dialect = [] {
    auto d = Names();
    d->sessionSetUp = [](db::Connection& c) {
      if (c.dialect() == db::Dialect::Postgres) {
        c.Execute("SELECT MORVA.INICIA_SESSAO() FROM DUAL");
        return;
      }
      UpgradeHostSchema(c);
      // The scratch list is private to the session: a temporary table hides the shared one.
      c.Execute("CREATE TEMP TABLE IF NOT EXISTS MORVA__CLAUSULA_IN (CHAVE NUMBER(10) NOT NULL, "
                "NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000))");
    };
    return d;
  }();
  return dialect;
}

std::shared_ptr<const db::SchemaDialect> HostDialectForLoading() {
  static const std::shared_ptr<const db::SchemaDialect> dialect = Names();
  return dialect;
}

}  // namespace morva::hostdb
