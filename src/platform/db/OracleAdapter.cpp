/*
 * Turns one statement in Oracle's dialect into text for SQLite or PostgreSQL, along with what a
 * connection must know to run it: parameter order, whether it gives rows, whether it writes.
 * AdaptOracle tokenizes the text and deals first with a BEGIN/END block or a SET ROLE, which
 * return early with flags of their own. For the rest it edits the token vector in place (aliases,
 * a missing FROM, LIMIT, column checks) and moves it into an Adapter, whose Run walks it once and
 * builds the output. The order matters, because later passes read the tokens that earlier ones
 * left.
 */
#include "platform/db/OracleAdapter.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/HostTypesSql.h"
#include "platform/db/SqlTokenizer.h"

namespace morva::db {
namespace {

// Holds one statement and the state of its single walk. Run may replace t_ and fills paramIndex_
// without clearing it, so a second Run would find the names already numbered and return an empty
// params list: build a new Adapter for each statement.
class Adapter {
 public:
  Adapter(std::vector<SqlToken> tokens, Dialect d, const SchemaDialect& s)
      : t_(std::move(tokens)), d_(d), s_(s) {}

  // Classifies the statement by its leading verb, then copies the tokens to the output, changing
  // those that differ between the dialects. The verb only sets a first value for writes:
  // Identifier can still turn it on, so a SELECT that takes a sequence number ends up as a write.
  AdaptedStatement Run() {
    AdaptedStatement out;
    // These positions refer to t_ as it stands here. RewriteArithmetic below may give back a
    // vector of another length, so sig must not be used after it.
    const std::vector<size_t> sig = SignificantIndexes();
    const std::string first = sig.empty() ? "" : UpperAscii(t_[sig[0]].text);
    const bool ddlTable = sig.size() >= 2 && (first == "CREATE" || first == "ALTER") &&
                          t_[sig[1]].Is("TABLE");
    // On SQLite a sequence is a row in a table, so the whole statement is replaced by an INSERT
    // and the token walk is skipped.
    if (d_ == Dialect::Sqlite && sig.size() >= 3 && first == "CREATE" &&
        t_[sig[1]].Is("SEQUENCE"))
      return CreateSequenceSqlite(sig);
    // A WITH is judged by the verb after its subqueries: "WITH q AS (...) DELETE ..." is a write
    // and gives no rows.
    const std::string verb = first == "WITH" ? VerbAfterWith(sig) : first;
    out.writes = verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "MERGE" ||
                 verb == "REPLACE" || first == "CREATE" || first == "DROP" || first == "ALTER";
    out.isQuery = verb == "SELECT" || verb == "WITH";
    // The host's arithmetic of numbers and dates, the same on every backend.
    if (out.isQuery || verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "MERGE")
      t_ = RewriteArithmetic(t_);

    std::string text;
    for (size_t i = 0; i < t_.size(); ++i) {
      const SqlToken& tok = t_[i];
      switch (tok.kind) {
        case TokenKind::Param: {
          const std::string name = UpperAscii(tok.Name());
          // The count of names so far is the next free index, and a repeated name keeps its first
          // one: ":a, :b, :A" becomes "?1, ?2, ?1" on SQLite, with A and B as params.
          const auto [it, added] = paramIndex_.try_emplace(name, out.params.size());
          const size_t index = it->second;
          if (added) out.params.push_back(name);
          text += d_ == Dialect::Sqlite ? "?" + std::to_string(index + 1)
                                        : "$" + std::to_string(index + 1);
          break;
        }
        case TokenKind::Quoted: {
          out.quotedNames.push_back(tok.Name());
          // Oracle keeps unquoted names in upper case, PostgreSQL in lower case: a quoted name
          // without lower-case letters is the same object as the unquoted one.
          const std::string name = tok.Name();
          // The second comparison leaves a name without letters, such as "123", as written; a
          // mixed-case one, such as "Lote", already fails the first.
          if (d_ == Dialect::Postgres && name == UpperAscii(name) && name != LowerAscii(name))
            text += "\"" + LowerAscii(name) + "\"";
          else
            text += tok.text;
          break;
        }
        case TokenKind::Identifier:
          // Identifier may use up a whole dotted chain. It returns the last index it used, so the
          // loop's ++i goes on right after the chain.
          i = Identifier(i, text, out, ddlTable);
          break;
        default:
          text += tok.text;
      }
    }
    out.text = std::move(text);
    return out;
  }

 private:
  std::vector<size_t> SignificantIndexes() const {
    std::vector<size_t> sig;
    for (size_t i = 0; i < t_.size(); ++i)
      if (t_[i].Significant()) sig.push_back(i);
    return sig;
  }

  // The statement that follows WITH and its named subqueries (the first verb outside
  // brackets); "WITH" when none is found.
  std::string VerbAfterWith(const std::vector<size_t>& sig) const {
    // Depth keeps verbs inside subqueries out: in "WITH q AS (SELECT 1 FROM t) UPDATE ..." the
    // SELECT stands at depth 1 and is passed over, and UPDATE at depth 0 is the answer.
    int depth = 0;
    for (size_t k = 1; k < sig.size(); ++k) {
      const SqlToken& tok = t_[sig[k]];
      if (tok.kind == TokenKind::Symbol && tok.text == "(") ++depth;
      if (tok.kind == TokenKind::Symbol && tok.text == ")") --depth;
      if (depth == 0 && tok.kind == TokenKind::Identifier)
        for (const char* verb : {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE"})
          if (tok.Is(verb)) return verb;
    }
    return "WITH";
  }

  // Gives t_.size() when nothing significant follows, so callers compare the result with the size
  // before indexing.
  size_t NextSig(size_t i) const {
    for (size_t j = i + 1; j < t_.size(); ++j)
      if (t_[j].Significant()) return j;
    return t_.size();
  }
  bool PrevIsDot(size_t i) const {
    return i > 0 && t_[i - 1].kind == TokenKind::Symbol && t_[i - 1].text == ".";
  }

  // Handles the identifier at i (and a dotted chain from it); returns the last index used.
  size_t Identifier(size_t i, std::string& text, AdaptedStatement& out, bool ddlTable) {
    // Collects a chain such as a.b.c from directly adjacent tokens only. A blank around a dot or a
    // quoted part ends it, which is why PrevIsDot is still needed below.
    std::vector<std::string> parts{t_[i].text};
    size_t last = i;
    while (last + 2 < t_.size() && t_[last + 1].kind == TokenKind::Symbol &&
           t_[last + 1].text == "." && t_[last + 2].kind == TokenKind::Identifier) {
      parts.push_back(t_[last + 2].text);
      last += 2;
    }
    const size_t after = NextSig(last);
    const bool callFollows = after < t_.size() && t_[after].kind == TokenKind::Symbol &&
                             t_[after].text == "(";
    if (PrevIsDot(i)) {  // middle of a chain that starts with a quoted name or such
      // Copied as written, so that the second part of "Sch".user is not taken for the
      // pseudo-column USER. Returning i and not last lets each later part of the chain come back
      // here by itself.
      text += t_[i].text;
      return i;
    }
    const std::string lastUpper = UpperAscii(parts.back());
    if (parts.size() >= 2 && (lastUpper == "NEXTVAL" || lastUpper == "CURRVAL")) {
      // All parts but the last name the sequence: morva.seq.NEXTVAL becomes
      // ORA_NEXTVAL('MORVA.SEQ') on SQLite and nextval('morva.seq') on PostgreSQL. The upper case
      // must agree with the name CreateSequenceSqlite stores. CURRVAL sets writes as well.
      std::string seq;
      for (size_t k = 0; k + 1 < parts.size(); ++k) seq += (k ? "." : "") + parts[k];
      out.writes = true;
      if (d_ == Dialect::Sqlite)
        text += std::string(lastUpper == "NEXTVAL" ? "ORA_NEXTVAL(" : "ORA_CURRVAL(") +
                SqlLiteral(UpperAscii(seq)) + ")";
      else
        text += std::string(lastUpper == "NEXTVAL" ? "nextval(" : "currval(") +
                SqlLiteral(LowerAscii(seq)) + ")";
      return last;
    }
    if (parts.size() >= 2 && s_.IsSchema(parts[0])) {
      // After a schema name, three parts are read as schema.package.routine. Two parts may be a
      // table or a routine, so the schema is asked which.
      const bool routine = parts.size() == 3 || (parts.size() == 2 && s_.IsSchemaRoutine(parts[0], parts[1]));
      if (routine) {
        std::string dotted;
        for (size_t k = 0; k < parts.size(); ++k) dotted += (k ? "." : "") + parts[k];
        // A routine counts as writing unless the schema says that it only reads, even when the
        // call stands inside a SELECT.
        if (!s_.IsReadingRoutine(dotted)) out.writes = true;
        text += RoutineName(parts);
        // Oracle lets a call without arguments go without brackets; the backends would take the
        // bare name for a column.
        if (!callFollows) text += "()";
        return last;
      }
      text += BackendObjectName(parts[0] + "." + parts[1], d_);
      for (size_t k = 2; k < parts.size(); ++k) text += "." + parts[k];
      return last;
    }
    if (parts.size() > 1) {  // alias.column and the like
      // Leaving here, before the single-word rules, keeps a column such as u.SYSDATE or t.USER a
      // column.
      for (size_t k = i; k <= last; ++k) text += t_[k].text;
      return last;
    }
    const std::string upper = UpperAscii(t_[i].text);
    // Catches a dot that the chain above did not take in, as in USER."Col", where USER is a
    // qualifier and not the pseudo-column.
    const bool dotAfter = after < t_.size() && t_[after].text == ".";
    if (upper == "SYSDATE" && !dotAfter) {
      text += d_ == Dialect::Sqlite ? "ORA_SYSDATE()" : "LOCALTIMESTAMP(0)";
    } else if (upper == "USER" && !dotAfter && !callFollows) {
      // PostgreSQL folds unquoted role names to lower case, while Oracle's USER comes in upper
      // case; hence UPPER.
      text += d_ == Dialect::Sqlite ? "ORA_USER()" : "UPPER(CURRENT_USER)";
    } else if (upper == "NVL" && callFollows) {
      // COALESCE takes NVL's two arguments in the same order, so the name alone changes and the
      // brackets follow as ordinary tokens.
      text += "COALESCE";
    } else if (ddlTable && d_ == Dialect::Postgres) {
      // Only the type word is swapped; a length or precision follows as its own tokens, so
      // NUMBER(10,2) becomes NUMERIC(10,2). Oracle's DATE holds a time of day to the second, which
      // PostgreSQL's DATE would lose, hence TIMESTAMP(0).
      if (upper == "NUMBER")
        text += "NUMERIC";
      else if (upper == "VARCHAR2" || upper == "NVARCHAR2")
        text += "VARCHAR";
      else if (upper == "DATE")
        text += "TIMESTAMP(0)";
      else if (upper == "CLOB")
        text += "TEXT";
      else if (upper == "BLOB")
        text += "BYTEA";
      else
        text += t_[i].text;
    } else {
      text += t_[i].text;
    }
    return i;
  }

  // morva.pkg.f becomes MORVA__PKG__F on SQLite, which has no schemas, and morva.pkg__f on
  // PostgreSQL, where the schema stays and only the package is folded into the name.
  // HostObjectNames turns such names back in messages.
  std::string RoutineName(const std::vector<std::string>& parts) const {
    if (d_ == Dialect::Sqlite) {
      std::string name;
      for (size_t k = 0; k < parts.size(); ++k) name += (k ? "__" : "") + UpperAscii(parts[k]);
      return name;
    }
    std::string name = LowerAscii(parts[0]) + ".";
    for (size_t k = 1; k < parts.size(); ++k) name += (k > 1 ? "__" : "") + LowerAscii(parts[k]);
    return name;
  }

  // Reads the name and the two numbers from the tokens and ignores other clauses. Without START
  // WITH or INCREMENT BY both numbers are 1.
  AdaptedStatement CreateSequenceSqlite(const std::vector<size_t>& sig) {
    std::string name;
    size_t k = 2;
    for (; k < sig.size(); ++k) {
      const SqlToken& tok = t_[sig[k]];
      // An identifier ends the name unless it follows a dot: in "MORVA.SEQ START WITH 5", SEQ
      // comes after a dot and belongs to the name, START does not.
      if (tok.kind == TokenKind::Identifier && !name.empty() && name.back() != '.') break;
      if (tok.kind == TokenKind::Symbol && tok.text != ".") break;
      name += UpperAscii(tok.text);
    }
    // START WITH n / INCREMENT BY n: n a whole number, possibly signed.
    auto number = [&](size_t at) {
      const bool negative = at < sig.size() && t_[sig[at]].text == "-";
      if (at < sig.size() && (negative || t_[sig[at]].text == "+")) ++at;
      const std::string text = at < sig.size() ? t_[sig[at]].text : "";
      // Eighteen digits always fit a long long, so stoll cannot overflow. An empty text means that
      // the statement ended before the number.
      if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw MorvaError("CREATE SEQUENCE " + name + ": esperado um número inteiro, não \"" + text + "\"");
      return negative ? -std::stoll(text) : std::stoll(text);
    };
    long long start = 1, increment = 1;
    for (; k < sig.size(); ++k) {
      const SqlToken& tok = t_[sig[k]];
      // k + 2 steps over the keyword and the WITH or BY after it, to the number or its sign.
      if (tok.Is("START")) start = number(k + 2);
      if (tok.Is("INCREMENT")) increment = number(k + 2);
    }
    if (s_.sequenceTable.empty()) throw MorvaError("Este banco não guarda sequências: " + name);
    AdaptedStatement out;
    out.writes = true;
    // VALOR holds the number before the first one, so that adding one increment gives the start:
    // START WITH 10 INCREMENT BY 5 stores 5.
    out.text = "INSERT INTO " + s_.sequenceTable + " (NOME, VALOR, INCREMENTO) VALUES (" +
               SqlLiteral(name) + ", " + std::to_string(start - increment) + ", " +
               std::to_string(increment) + ")";
    return out;
  }

  std::vector<SqlToken> t_;
  Dialect d_;
  // Held by reference: the caller's schema must outlive the Adapter.
  const SchemaDialect& s_;
  // Upper-case parameter name to its zero-based place in AdaptedStatement::params.
  std::unordered_map<std::string, size_t> paramIndex_;
};

// "BEGIN x; END;" -> x, or nullopt when the text is no block.
std::optional<std::string> BlockBody(const std::vector<SqlToken>& t) {
  std::vector<size_t> sig;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].Significant()) sig.push_back(i);
  if (sig.size() < 2 || !t[sig[0]].Is("BEGIN")) return std::nullopt;
  size_t end = sig.size();
  // The semicolon after END is optional. For a bare "BEGIN;" this step leaves BEGIN itself as the
  // last token, so the END test fails and the text is no block.
  if (t[sig[end - 1]].text == ";") --end;
  if (end == 0 || !t[sig[end - 1]].Is("END")) return std::nullopt;
  const size_t bodyFrom = sig[0] + 1, bodyTo = sig[end - 1];
  std::string body;
  // statements counts those closed by a semicolon, and pending tells that one is open. In "x; y;"
  // the y arrives with one closed and none open, and raises; the extra semicolon of "x;;" closes
  // nothing and passes. Semicolons are left out of the body.
  int statements = 0;
  bool pending = false;
  for (size_t i = bodyFrom; i < bodyTo; ++i) {
    if (t[i].kind == TokenKind::Symbol && t[i].text == ";") {
      if (pending) ++statements;
      pending = false;
      continue;
    }
    if (t[i].Significant()) {
      if (!pending && statements > 0)
        throw MorvaError("Bloco com mais de um comando não é suportado: use um comando só");
      pending = true;
    }
    body += t[i].text;
  }
  return Trim(body);
}

// The dotted name a call begins with, upper case: "A.B.C" of "a.b.c(:x)".
std::string CalledName(const std::vector<SqlToken>& t, size_t from) {
  // Stops at the first significant token that is neither a name nor a dot, usually the opening
  // bracket. Gives an empty name when the text does not begin with one.
  std::string name;
  for (size_t i = from; i < t.size(); ++i) {
    if (!t[i].Significant()) continue;
    if (t[i].kind == TokenKind::Identifier || t[i].kind == TokenKind::Quoted)
      name += UpperAscii(t[i].Name());
    else if (t[i].kind == TokenKind::Symbol && t[i].text == ".")
      name += '.';
    else
      break;
  }
  return name;
}

// Gives "FROM (SELECT ...)" and "JOIN (SELECT ...)" without an alias one of its own.
void NameSubqueries(std::vector<SqlToken>& t) {
  // Words that, right after the closing bracket, go on with the query and so cannot be the
  // subquery's alias.
  static const char* kNotAlias[] = {"WHERE", "GROUP", "ORDER", "UNION", "JOIN", "LEFT", "RIGHT", "INNER",
                                    "FULL", "CROSS", "ON", "HAVING", "LIMIT", "INTERSECT", "MINUS",
                                    "EXCEPT", "FETCH", "OFFSET", "CONNECT", "START", "MODEL", "WINDOW"};
  int counter = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!(t[i].Is("FROM") || t[i].Is("JOIN"))) continue;
    size_t open = i + 1;
    while (open < t.size() && !t[open].Significant()) ++open;
    if (open >= t.size() || t[open].text != "(") continue;
    size_t first = open + 1;
    while (first < t.size() && !t[first].Significant()) ++first;
    if (first >= t.size() || !(t[first].Is("SELECT") || t[first].Is("WITH"))) continue;
    // Finds the bracket that closes this subquery by counting nested ones. Without one the text is
    // unbalanced, and the pass gives up.
    int depth = 0;
    size_t close = open;
    for (; close < t.size(); ++close) {
      if (t[close].kind != TokenKind::Symbol) continue;
      if (t[close].text == "(") ++depth;
      if (t[close].text == ")" && --depth == 0) break;
    }
    if (close >= t.size()) return;
    size_t next = close + 1;
    while (next < t.size() && !t[next].Significant()) ++next;
    bool hasAlias = next < t.size() && (t[next].kind == TokenKind::Identifier || t[next].kind == TokenKind::Quoted);
    if (hasAlias && t[next].kind == TokenKind::Identifier)
      for (const char* k : kNotAlias) hasAlias = hasAlias && !t[next].Is(k);
    // "FROM (SELECT 1 FROM t) WHERE" becomes "FROM (SELECT 1 FROM t) morva_sub1 WHERE". The
    // insertion lies beyond i, and the scan goes on inside the brackets, so nested subqueries get
    // their own, higher number.
    if (!hasAlias)
      t.insert(t.begin() + close + 1,
               {{TokenKind::Space, " "}, {TokenKind::Identifier, "morva_sub" + std::to_string(++counter)}});
  }
}

// "FETCH FIRST n ROWS ONLY" (also NEXT, ROW, and no number for one row), which SQLite
// spells "LIMIT n"; PostgreSQL takes Oracle's words as they are.
void FetchFirstAsLimit(std::vector<SqlToken>& t) {
  // Index of the next significant token. It can lie past the end, so every use is checked against
  // the size first.
  auto next = [&](size_t i) {
    for (++i; i < t.size() && !t[i].Significant();) ++i;
    return i;
  };
  for (size_t i = 0; i < t.size(); ++i) {
    if (!t[i].Is("FETCH")) continue;
    size_t k = next(i);
    if (k >= t.size() || !(t[k].Is("FIRST") || t[k].Is("NEXT"))) continue;
    k = next(k);
    // Oracle's form without a number means one row: FETCH FIRST ROW ONLY becomes LIMIT 1. A
    // parameter is kept as a token, and Adapter numbers it later.
    SqlToken count{TokenKind::Number, "1"};
    if (k < t.size() && (t[k].kind == TokenKind::Number || t[k].kind == TokenKind::Param)) {
      count = t[k];
      k = next(k);
    }
    if (k >= t.size() || !(t[k].Is("ROW") || t[k].Is("ROWS"))) continue;
    k = next(k);
    // Nothing is changed until the whole clause has matched, so a form such as "FETCH FIRST 5 ROWS
    // WITH TIES" stays as written.
    if (k >= t.size() || !t[k].Is("ONLY")) continue;
    const std::vector<SqlToken> limit{{TokenKind::Identifier, "LIMIT"}, {TokenKind::Space, " "}, count};
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), limit.begin(), limit.end());
  }
}

}  // namespace

namespace {
std::string Quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out.push_back(c);
    if (c == quote) out.push_back(quote);
  }
  return out + quote;
}
}  // namespace

std::string SqlLiteral(std::string_view text) { return Quoted(text, '\''); }
std::string SqlQuotedIdentifier(std::string_view name) { return Quoted(name, '"'); }

std::string BackendObjectName(std::string_view qualifiedName, Dialect dialect) {
  // Only the first dot is replaced and the letter case is kept. A name without a dot comes back
  // unchanged for either backend.
  const size_t dot = qualifiedName.find('.');
  if (dot == std::string_view::npos || dialect == Dialect::Postgres) return std::string(qualifiedName);
  return std::string(qualifiedName.substr(0, dot)) + "__" +
         std::string(qualifiedName.substr(dot + 1));
}

std::string HostObjectNames(std::string text) {
  for (size_t at = text.find("__"); at != std::string::npos; at = text.find("__", at + 1)) {
    // Back over the whole dotted name: a package routine's "__" is a dot too.
    size_t start = at;
    // Dots count as part of the name because earlier rounds put them there: MORVA_PEC__PKG__F is
    // MORVA_PEC.PKG__F by the second round, and the walk back must still reach MORVA. The cast is
    // needed because isalnum is undefined for negative char values.
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_' ||
                         text[start - 1] == '.'))
      --start;
    if (UpperAscii(text.substr(start, 5)) == "MORVA") text.replace(at, 2, ".");
  }
  return text;
}

AdaptedStatement AdaptOracle(std::string_view sql, Dialect dialect, const SchemaDialect& schema) {
  std::vector<SqlToken> tokens = Tokenize(sql);

  if (auto body = BlockBody(tokens)) {
    const std::vector<SqlToken> inner = Tokenize(*body);
    size_t first = 0;
    while (first < inner.size() && !inner[first].Significant()) ++first;
    static const char* kStatements[] = {"INSERT", "UPDATE", "DELETE", "SELECT", "MERGE"};
    bool statement = false;
    for (const char* k : kStatements)
      if (first < inner.size() && inner[first].Is(k)) statement = true;
    // A block around a plain statement is adapted as that statement, with its own flags. The body
    // begins with one of the verbs above, so the recursion goes no deeper than one level.
    if (statement) return AdaptOracle(*body, dialect, schema);
    // A procedure call becomes a SELECT of the routine, so it is reported as a query, and as a
    // write whatever the routine does. The two flags after it are asked with the dotted name from
    // the block, before the rewriting joins its parts.
    AdaptedStatement out = Adapter(Tokenize("SELECT " + *body), dialect, schema).Run();
    out.writes = true;
    out.autonomous = schema.IsAutonomousRoutine(CalledName(inner, first));
    out.relaxed = schema.IsRelaxedRoutine(CalledName(inner, first));
    return out;
  }

  // SET ROLE name IDENTIFIED BY password: the password leaves the text for a parameter.
  std::vector<size_t> sig;
  for (size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].Significant()) sig.push_back(i);
  if (sig.size() >= 5 && tokens[sig[0]].Is("SET") && tokens[sig[1]].Is("ROLE") &&
      tokens[sig[3]].Is("IDENTIFIED") && tokens[sig[4]].Is("BY")) {
    std::string password;
    // Joined from the raw tokens, so that an unquoted password with symbols or blanks inside stays
    // whole. Between double quotes, the quotes are taken off.
    for (size_t i = sig[4] + 1; i < tokens.size(); ++i) password += tokens[i].text;
    password = Trim(password);
    if (password.size() >= 2 && password.front() == '"' && password.back() == '"')
      password = Tokenize(password)[0].Name();
    const std::string role = UpperAscii(tokens[sig[2]].Name());
    if (schema.roleRoutine.empty()) throw MorvaError("Este banco não tem papéis de aplicação: SET ROLE " + role);
    const std::string call = "SELECT " + schema.roleRoutine + "(" + SqlLiteral(role) + ", :" +
                             std::string(kSecretParam) + ")";
    Adapter a(Tokenize(call), dialect, schema);
    AdaptedStatement out = a.Run();
    out.secret = password;
    out.role = role;
    // Run marks a call to a routine not known as reading as a write; this takes it back, so that
    // SET ROLE does not ask for the writer's lock.
    out.writes = false;
    return out;
  }

  // One statement per call, as the host's driver runs them: SQLite would run only the first
  // of several and drop the rest without a word.
  if (sig.empty()) throw MorvaError("Comando SQL vazio");
  // A semicolon is an error only when another kind of token comes next, so "x;" and "x;;" pass and
  // "x; y" raises.
  for (size_t k = 0; k + 1 < sig.size(); ++k)
    if (tokens[sig[k]].kind == TokenKind::Symbol && tokens[sig[k]].text == ";" &&
        !(tokens[sig[k + 1]].kind == TokenKind::Symbol && tokens[sig[k + 1]].text == ";"))
      throw MorvaError("Mais de um comando SQL no mesmo texto: envie um comando por vez");

  // PostgreSQL wants a name for every subquery in FROM; Oracle does not.
  if (dialect == Dialect::Postgres) NameSubqueries(tokens);

  // Oracle lets DELETE go without FROM.
  if (sig.size() >= 2 && tokens[sig[0]].Is("DELETE") && !tokens[sig[1]].Is("FROM"))
    tokens.insert(tokens.begin() + sig[0] + 1, {{TokenKind::Space, " "}, {TokenKind::Identifier, "FROM"}});

  // The positions in sig may be out of date from here on; the remaining steps work on the tokens
  // alone.
  if (dialect == Dialect::Sqlite) FetchFirstAsLimit(tokens);

  // SQLite keeps any value in any column: the host's types become checks.
  if (dialect == Dialect::Sqlite) AddColumnChecks(tokens);
  // Both check passes must run before Adapter, while the column types are still the host's words
  // such as NUMBER and VARCHAR2, which Adapter replaces on PostgreSQL.
  if (dialect == Dialect::Postgres) AddPostgresColumnChecks(tokens);

  return Adapter(std::move(tokens), dialect, schema).Run();
}

}  // namespace morva::db
