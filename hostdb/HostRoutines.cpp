/*
 * Describes the host's schemas to the database layer, runs the host's stored routines in the
 * process for SQLite, and works both ends of the role's password challenge. EnableRole asks for a
 * challenge, ProveRole turns it and the password into a proof, and SET_ROLE checks the proof and
 * answers with a signature that EnableRole compares. On SQLite the pending challenge lives in a
 * session value, so both calls must come in that order on one connection. MakeRoleVerifier and
 * ProveRole share DeriveRoleKeys, which is why a stored verifier and a later proof agree.
 */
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

// A query that finds no row becomes SQL null here, so the lookup routines below need no test of
// their own for an unknown id.
Value First(const DataSet& ds) { return ds.IsEmpty() ? Value::Null() : ds.FieldValue(0); }

// Values of the first column joined by a separator; null when there are none.
Value Joined(const DataSet& rows, const std::string& separator) {
  // Moving through the rows changes the data set's position, which the const parameter does not
  // allow, hence the copy.
  DataSet ds = rows;
  std::string out;
  bool any = false;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    // Skipped before the separator is added, so a null leaves no gap: "A", null, "B" joined by ",
    // " give "A, B".
    if (ds.FieldValue(0).IsNull()) continue;
    // The flag, not an empty `out`, decides on the separator: an empty text in the first row still
    // counts as a value.
    out += (any ? separator : "") + ds.FieldValue(0).ToText();
    any = true;
  }
  return any ? Value(out) : Value::Null();
}

// The digits must be lower case: ClientNonceOk refuses "A" to "F", and EnableRole compares its
// lower-cased signature with text made here.
std::string Hex(const unsigned char* bytes, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(DigitoHex(bytes[i] >> 4, true));
    out.push_back(DigitoHex(bytes[i], true));
  }
  return out;
}
std::string Hex(const std::string& bytes) { return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }

// The bytes of lower- or upper-case hex; empty for anything else.
std::string FromHex(const std::string& hex) {
  // Callers see a failure only as a wrong length, so SET_ROLE tests for 32 bytes after decoding.
  // One bad digit discards the bytes already decoded.
  std::string out;
  if (hex.size() % 2 != 0) return out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = ValorHex(static_cast<unsigned char>(hex[i])), lo = ValorHex(static_cast<unsigned char>(hex[i + 1]));
    if (hi < 0 || lo < 0) return {};
    // For example "4a" gives 4 * 16 + 10 = 74.
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// The argument counts random bytes, and the text is twice as long: RandomHex(16) gives 32 digits,
// the shortest nonce ClientNonceOk accepts.
std::string RandomHex(int bytes) {
  std::vector<unsigned char> b(static_cast<size_t>(bytes));
  if (RAND_bytes(b.data(), bytes) != 1) throw MorvaError("Falha ao sortear o desafio do papel");
  return Hex(b.data(), b.size());
}

// Gives the 32 raw bytes, not hex.
std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw MorvaError("Falha ao calcular um resumo SHA-256");
  // The length is passed because a digest may contain zero bytes, which would cut short a string
  // built from the pointer alone.
  return std::string(reinterpret_cast<char*>(digest), length);
}

// Gives 32 raw bytes like Sha256, so its result can be combined with a key by Xor byte for byte.
std::string Hmac(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
    throw MorvaError("Falha ao calcular a prova do papel");
  return std::string(reinterpret_cast<char*>(digest), length);
}

// Applying it twice with the same mask gives back the first value, which is how SET_ROLE recovers
// the client key from a proof. The result keeps the length of `a`, and bytes past the end of `b`
// stay unchanged, so callers must see to equal lengths.
std::string Xor(std::string a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the time of an answer
// does not tell how many leading bytes were right. It needs equal lengths, hence the size test
// first.
bool SameBytes(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The work factor of a new verifier (RFC 7677's least), and the bounds a client takes from a
// challenge: fewer would make a logged proof cheap to guess from, more would stall the session.
constexpr int kRoleIterations = 4096;
constexpr int kMaxRoleIterations = 1000000;

// Raw bytes, unlike RoleVerifier's hex. The client key is enough to make a proof, so
// MakeRoleVerifier leaves it out of what is stored.
struct RoleKeys {
  std::string clientKey, storedKey, serverKey;
};

// The salt goes in as its hex text, not as the bytes it stands for. Both sides rely on this:
// decoding it here would make every stored verifier refuse the right password.
RoleKeys DeriveRoleKeys(const std::string& password, const std::string& salt, int iterations) {
  unsigned char salted[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), sizeof salted, salted) != 1)
    throw MorvaError("Falha ao derivar a chave da senha do papel");
  const std::string saltedPassword(reinterpret_cast<char*>(salted), sizeof salted);
  RoleKeys k;
  k.clientKey = Hmac(saltedPassword, "Client Key");
  k.storedKey = Sha256(k.clientKey);
  k.serverKey = Hmac(saltedPassword, "Server Key");
  return k;
}

// What both sides sign for one challenge: the role, the verifier's public part and the nonce
// (the client's, then the database's).
std::string AuthMessage(const std::string& role, const std::string& salt, int64_t iterations, const std::string& nonce) {
  // Both sides must build this text byte for byte alike or a right proof fails. The role is
  // upper-cased so its spelling does not matter: role "papel", salt "ab", 4096 and nonce "cd" give
  // "PAPEL,ab,4096,cd".
  return UpperAscii(role) + "," + salt + "," + std::to_string(iterations) + "," + nonce;
}

// A client's own part of a challenge's nonce: hex, 32 to 128 digits.
bool ClientNonceOk(const std::string& n) {
  // Allowing hex digits only also keeps ":" out of the nonce, and ":" is what separates the fields
  // of a challenge.
  return n.size() >= 32 && n.size() <= 128 && n.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The database was made by an older build, whose role table or routines differ.
bool OlderRoleVerifier(const db::DatabaseError& e) {
  // Recognised by the text of the error, where a missing routine or column is named. The signs are
  // lower case because the message is lowered first.
  const std::string what = LowerAscii(e.what());
  for (const char* sign : {"desafio_papel", "set_role", "iteracoes", "chave_guardada", "chave_servidor"})
    if (what.find(sign) != std::string::npos) return true;
  return false;
}

// Proves the role's password without sending it (SCRAM, RFC 5802): the database hands a
// challenge (the verifier's salt and work factor, and a nonce that begins with ours), the
// proof is ClientKey XOR HMAC(StoredKey, message), and the database signs the same message
// with ServerKey, which only the password's holder can foretell. A proof is good for its one
// challenge only; what the database stores cannot make one.
void EnableRole(db::Connection& c, const std::string& role, const std::string& password) {
  const std::string clientNonce = RandomHex(16);
  std::string challenge;
  try {
    challenge = c.Query("SELECT MORVA.DESAFIO_PAPEL(:NOME, :NONCE) DESAFIO FROM DUAL",
                        {{"NOME", Value(role)}, {"NONCE", Value(clientNonce)}})
                    .FieldText(0);
  } catch (const db::DatabaseError& e) {
    // Other errors go on unchanged; only an older database gets the longer advice.
    if (!OlderRoleVerifier(e)) throw;
    db::DatabaseError said("O banco foi criado por uma versão anterior, que guarda da senha do papel " + role +
                           " o bastante para responder ao próprio desafio: o dono do banco troca só isso, sem "
                           "perder linhas, com morva-hostdb init SERVIDOR (sem --force), ou cria o banco de novo "
                           "com init --force (ou demo --force): " + e.what());
    // The new error takes over the backend and statement of the first, so whoever reports it can
    // still show what was run.
    said.SetContext(e.backend(), e.statement());
    throw said;
  }
  // The nonce is the last field and holds no colon, so the last colon marks its start. It must
  // begin with this session's own part: a challenge recorded earlier carries another one and is
  // refused before the password is used.
  const size_t colon = challenge.rfind(':');
  if (colon == std::string::npos || challenge.compare(colon + 1, clientNonce.size(), clientNonce) != 0)
    throw db::DatabaseError("O banco deu um desafio do papel " + role + " que não é o desta sessão");
  const RoleProof p = ProveRole(role, challenge, password);
  const Value signature = c.Query("SELECT MORVA.SET_ROLE(:NOME, :PROVA) ASSINATURA FROM DUAL",
                                  {{"NOME", Value(role)}, {"PROVA", Value(p.proof)}})
                              .FieldValue(0);
  // Null is how SET_ROLE refuses a proof; it is raised here under Oracle's code for a wrong role
  // password.
  if (signature.IsNull()) throw db::DatabaseError("ORA-01979: missing or invalid password for role '" + role + "'");
  // Lowered first, so a signature in upper-case hex matches too.
  if (!SameBytes(LowerAscii(signature.ToText()), p.serverSignature))
    throw db::DatabaseError("O banco aceitou a prova do papel " + role +
                            " sem provar que conhece a senha (assinatura errada): não é o banco criado com ela");
}

using Routines = std::vector<db::SqlRoutine>;

// Names are written with "__" where the SQL has a dot: MORVA.SET_ROLE is registered as
// MORVA__SET_ROLE. The effect defaults to Reads, so a routine that changes a table must pass
// Writes; those that set only session values keep the default.
void Register(Routines& c, const char* name, int args, db::SqlFunction fn,
              db::FunctionEffect effect = db::FunctionEffect::Reads) {
  c.push_back({name, args, std::move(fn), effect});
}

// Arguments reach each routine by position, and the count given to Register must cover the highest
// index its body reads.
Routines SqliteRoutines() {
  Routines c;
  // The role's password is proved as on PostgreSQL (see EnableRole): the challenge lives in
  // the session's memory only, and is forgotten whatever the answer.
  Register(c, "MORVA__DESAFIO_PAPEL", 2, [](SqliteConnection& conn, const Args& a) {
    const std::string role = UpperAscii(a[0].ToText());
    const std::string client = a[1].IsNull() ? "" : a[1].ToText();
    if (!ClientNonceOk(client)) throw db::DatabaseError("MORVA.DESAFIO_PAPEL: o nonce do cliente é inválido");
    const DataSet row = conn.Query("SELECT SAL, ITERACOES FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = :NOME",
                                   {{"NOME", Value(role)}});
    // An unknown role gets a salt all the same: the answer to it is refused like a wrong one.
    const std::string salt = row.IsEmpty() ? Hex(Sha256("morva-papel:" + role)).substr(0, 32) : row.FieldText(0);
    // An unknown role is told the default work factor and a salt of 32 digits, as long as a real
    // one, so its challenge has the usual form. That salt is derived from the name and so stays
    // the same from one call to the next.
    const int64_t iterations = row.IsEmpty() ? kRoleIterations : row.FieldValue(1).ToInt64();
    // Adds 64 digits of the database's own to the client's 32 to 128, so neither side alone
    // chooses the nonce.
    const std::string nonce = client + RandomHex(32);
    // The role is kept with the nonce so that a challenge given for one role cannot be answered
    // for another. A second request replaces the first, leaving one challenge pending per session.
    conn.SetSessionValue("DESAFIO_PAPEL", Value(role + ":" + nonce));
    return Value(salt + ":" + std::to_string(iterations) + ":" + nonce);
  });
  // The database's signature when the proof is taken; null when it is not.
  Register(c, "MORVA__SET_ROLE", 2, [](SqliteConnection& conn, const Args& a) {
    const std::string role = UpperAscii(a[0].ToText());
    const Value pending = conn.SessionValue("DESAFIO_PAPEL");
    // Cleared before anything is checked, so each way out below uses the challenge up and another
    // try needs a new DESAFIO_PAPEL.
    conn.SetSessionValue("DESAFIO_PAPEL", Value::Null());
    const DataSet row = conn.Query(
        "SELECT SAL, ITERACOES, CHAVE_GUARDADA, CHAVE_SERVIDOR FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = :NOME",
        {{"NOME", Value(role)}});
    const std::string prefix = role + ":";
    if (pending.IsNull() || row.IsEmpty() || pending.ToText().rfind(prefix, 0) != 0) return Value::Null();
    const std::string proof = FromHex(a[1].IsNull() ? "" : a[1].ToText());
    const std::string storedKey = FromHex(row.FieldText(2)), serverKey = FromHex(row.FieldText(3));
    // Malformed hex decodes to an empty text and ends here too. The proof must have its full
    // length because Xor stops at the shorter of its two inputs.
    if (proof.size() != 32 || storedKey.size() != 32) return Value::Null();
    const std::string message =
        AuthMessage(role, row.FieldText(0), row.FieldValue(1).ToInt64(), pending.ToText().substr(prefix.size()));
    // Taking the mask off the proof leaves the client key if the password was right, and the
    // SHA-256 of that key is the stored key. The database can thus check a proof without holding
    // the client key.
    if (!SameBytes(Sha256(Xor(proof, Hmac(storedKey, message))), storedKey)) return Value::Null();
    // Set only once the proof has held; a refused proof leaves the session's earlier role as it
    // was.
    conn.SetSessionValue("PAPEL", Value(role));
    return Value(Hex(Hmac(serverKey, message)));
  });
  // In Oracle's order the first character is the decimal mark and the second the group separator:
  // a decimal comma and a dot for thousands.
  Register(c, "MORVA__SET_NLS_PARAMETERS", 0, [](SqliteConnection& conn, const Args&) {
    conn.SetSessionValue("NLS_NUMERIC_CHARACTERS", Value(",."));
    return Value::Null();
  });
  Register(c, "MORVA__PKG_MORVA__SET_EMPRESA", 1, [](SqliteConnection& conn, const Args& a) {
    // Converted to a decimal so that GET_EMPRESA gives back a number even when the caller passed
    // text; null clears the company.
    conn.SetSessionValue("EMPRESA", a[0].IsNull() ? Value::Null() : Value(a[0].ToDecimal()));
    return Value::Null();
  });
  Register(c, "MORVA__PKG_MORVA__GET_EMPRESA", 0, [](SqliteConnection& conn, const Args&) {
    return conn.SessionValue("EMPRESA");
  });
  // Only the third argument, the lot, is used; the other two keep the call's form. A lot without a
  // matching destination yields no row and so null.
  Register(c, "MORVA_PEC__PKG_HISTORICO_ANOMALIA_DIA__RETORNA_PROXIMA_PROCEDENCIA", 3,
           [](SqliteConnection& conn, const Args& a) {
             return First(conn.Query(
                 "SELECT D.ID_DESTINO_REBAIXADO FROM MORVA_PEC.LOTE_ABATE L "
                 "JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
                 "WHERE L.ID_LOTE_ABATE = :LOTE",
                 {{"LOTE", a[2]}}));
           });
  // Values 3, 1 and 3 give "1, 3".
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
  // Takes the id of a purchase order, where NOME_PECUARISTA_LOTE takes that of a lot; the two ids
  // are not interchangeable.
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
  // Starts from the purchase order, while PROPRIEDADE_RURAL_LOTE starts from the lot; both give
  // city and state as "CIDADE/UF".
  Register(c, "MORVA_PEC__PKG_LOTE_ABATE__PROPRIEDADE_RURAL", 1, [](SqliteConnection& conn, const Args& a) {
    return First(conn.Query("SELECT P.CIDADE || '/' || P.UF FROM MORVA_PEC.ORDEM_COMPRA_GADO O "
                            "JOIN MORVA_PEC.PROPRIEDADE_RURAL P ON P.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL "
                            "WHERE O.ID_ORDEM_COMPRA_GADO = :ORDEM",
                            {{"ORDEM", a[0]}}));
  });
  // The lot is the third argument and the order the first; the second is not read. A null order
  // lifts that filter, so the species of the whole lot are listed.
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
  // Joined by a bare comma, without the space the other lists have. Order follows the row id, not
  // the note's number, and repeated numbers stay.
  Register(c, "MORVA_PEC__PKG_NOTA_FISCAL_PRODUTOR__CONCATENA_NOTA_PRODUTOR", 1,
           [](SqliteConnection& conn, const Args& a) {
             return Joined(conn.Query("SELECT NUMERO_NOTA_FISCAL_PRODUTOR FROM MORVA_PEC.NOTA_FISCAL_PRODUTOR "
                                      "WHERE ID_ORDEM_COMPRA_GADO = :ORDEM ORDER BY ID_NOTA_FISCAL_PRODUTOR",
                                      {{"ORDEM", a[0]}}),
                           ",");
           });
  // An id that matches no layout updates nothing, and the caller gets null either way.
  Register(
      c, "MORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO", 1,
      [](SqliteConnection& conn, const Args& a) {
        conn.Execute("UPDATE MORVA_VEN.LAYOUT_EXP SET DATA_ULTIMA_UTILIZACAO = SYSDATE WHERE ID_LAYOUT_EXP = :ID",
                     {{"ID", a[0]}});
        return Value::Null();
      },
      db::FunctionEffect::Writes);
  // The eight arguments fill the columns from ID_INTEGRACAO_RECURSO to MENSAGEM_RETORNO in order;
  // the row's id and DATA_REGISTRO are set here. Reordering the column list without the binds
  // would store values in the wrong columns.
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

// Each call draws a new salt, so two verifiers of one password differ. Salt, iterations and both
// keys belong together and must be stored as one set.
RoleVerifier MakeRoleVerifier(const std::string& password) {
  RoleVerifier v;
  v.salt = RandomHex(16);
  v.iterations = kRoleIterations;
  const RoleKeys k = DeriveRoleKeys(password, v.salt, v.iterations);
  v.storedKey = Hex(k.storedKey);
  v.serverKey = Hex(k.serverKey);
  return v;
}

RoleProof ProveRole(const std::string& role, const std::string& challenge, const std::string& password) {
  const size_t first = challenge.find(':');
  // Without a first colon the second search is skipped, since npos + 1 would wrap to 0 and start
  // again from the beginning.
  const size_t second = first == std::string::npos ? first : challenge.find(':', first + 1);
  // With no colon this takes the whole challenge, but the nonce is then empty and the format check
  // below refuses it.
  const std::string salt = challenge.substr(0, first);
  const std::string count = second == std::string::npos ? "" : challenge.substr(first + 1, second - first - 1);
  const std::string nonce = second == std::string::npos ? "" : challenge.substr(second + 1);
  // Nine digits at most keep std::stoi within an int: 999999999 is below 2147483647.
  const bool number = !count.empty() && count.size() <= 9 && count.find_first_not_of("0123456789") == std::string::npos;
  const int iterations = number ? std::stoi(count) : 0;
  if (salt.empty() || nonce.empty() || !number)
    throw db::DatabaseError("O banco deu um desafio do papel fora do formato (sal:iterações:nonce): " + challenge);
  // Tested before the derivation, whose cost grows with the count the database asked for.
  if (iterations < kRoleIterations || iterations > kMaxRoleIterations)
    throw db::DatabaseError("O banco pediu " + count + " iterações para a senha do papel (aceitas: " +
                            std::to_string(kRoleIterations) + " a " + std::to_string(kMaxRoleIterations) + ")");
  const RoleKeys k = DeriveRoleKeys(password, salt, iterations);
  const std::string message = AuthMessage(role, salt, iterations, nonce);
  // Fills proof and then serverSignature, in the order RoleProof declares them. The client key
  // leaves only under a mask that changes with each nonce.
  return {Hex(Xor(k.clientKey, Hmac(k.storedKey, message))), Hex(Hmac(k.serverKey, message))};
}

namespace {

// Builds a new object on each call, so HostDialect can add its session set-up without the loading
// dialect getting it too.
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

// Built on the first call and shared by all later ones; the static's initialisation is safe when
// several threads arrive at once.
std::shared_ptr<const db::SchemaDialect> HostDialect() {
  static const std::shared_ptr<const db::SchemaDialect> dialect = [] {
    auto d = Names();
    d->sessionSetUp = [](db::Connection& c) {
      // Everything after this branch is for SQLite only.
      if (c.dialect() == db::Dialect::Postgres) {
        c.Execute("SELECT MORVA.INICIA_SESSAO() FROM DUAL");
        return;
      }
      // Comes first so that the session's queries meet the current column types; an error here
      // ends the set-up.
      UpgradeHostSchema(c);
      // The scratch list is private to the session: a temporary table hides the shared one.
      c.Execute("CREATE TEMP TABLE IF NOT EXISTS MORVA__CLAUSULA_IN (CHAVE NUMBER(10) NOT NULL, "
                "NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000))");
    };
    return d;
  }();
  return dialect;
}

// The normal set-up would call INICIA_SESSAO or upgrade the tables, which cannot be counted on
// while the schema is still being created.
std::shared_ptr<const db::SchemaDialect> HostDialectForLoading() {
  static const std::shared_ptr<const db::SchemaDialect> dialect = Names();
  return dialect;
}

}  // namespace morva::hostdb
