/*
 * Rewrites SQL tokens in two ways: arithmetic becomes nested ORA_ calls, and the columns of a
 * CREATE TABLE gain CHECK clauses. For arithmetic, Level walks a range of tokens, Chain gathers
 * operands and the operators between them, and Emit builds the calls; Operand goes back into Level
 * for what lies inside brackets and CASE, so inner expressions are finished before outer ones. For
 * columns, InsertColumnChecks finds the declared types and asks a callback for each condition,
 * where SQLite and PostgreSQL differ. RewriteArithmetic returns a new list; the two check
 * functions change theirs in place.
 */
#include "platform/db/HostTypesSql.h"

#include <string>
#include <string_view>

#include "platform/core/Texto.h"

namespace morva::db {
namespace {

bool IsSymbol(const SqlToken& t, std::string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }

// Keywords that end an operand: an expression never continues through them.
bool IsBoundaryKeyword(const SqlToken& t) {
  // CASE is listed although it can begin an operand: Operand tests for it before asking here.
  // INTERVAL is listed so that the operator before an interval literal finds no operand and stays
  // as written.
  static const char* kWords[] = {
      "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "END", "AS", "ON", "BETWEEN",
      "IS", "IN", "LIKE", "BY", "ORDER", "GROUP", "HAVING", "UNION", "ALL", "DISTINCT", "UNIQUE", "SET",
      "VALUES", "INTO", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "USING",
      "ASC", "DESC", "NULLS", "ESCAPE", "EXISTS", "UPDATE", "DELETE", "INSERT", "MERGE", "RETURNING",
      "LIMIT", "OFFSET", "FETCH", "ROWS", "ONLY", "PARTITION", "OVER", "WITH", "INTERSECT", "MINUS",
      "EXCEPT", "PRIOR", "CONNECT", "START", "UNBOUNDED", "PRECEDING", "FOLLOWING", "FOR", "ANY", "SOME",
      "INTERVAL", "RECURSIVE", "LATERAL", "WINDOW", "RANGE", "NOWAIT", "COLLATE", "KEEP", "WITHIN",
      "CONFLICT", "DO", "NOTHING", "DEFAULT", "CASE"};
  if (t.kind != TokenKind::Identifier) return false;
  for (const char* w : kWords)
    if (t.Is(w)) return true;
  return false;
}

using Tokens = std::vector<SqlToken>;

void Append(Tokens& to, const Tokens& from) { to.insert(to.end(), from.begin(), from.end()); }

// Builds a new list from copies, so Emit may assign the result to the very variable it passed as
// `a`.
Tokens Call(const char* name, const Tokens& a, const Tokens& b) {
  Tokens out{{TokenKind::Identifier, name}, {TokenKind::Symbol, "("}};
  Append(out, a);
  out.push_back({TokenKind::Symbol, ","});
  out.push_back({TokenKind::Space, " "});
  Append(out, b);
  out.push_back({TokenKind::Symbol, ")"});
  return out;
}

// Works on the caller's tokens through a reference, so they must outlive it. Ranges are half-open
// and index that list; results go into separate lists, so no index shifts.
class Rewriter {
 public:
  explicit Rewriter(const Tokens& t) : t_(t) {}

  // [b, e) at one nesting level, its arithmetic rewritten.
  Tokens Level(size_t b, size_t e) {
    Tokens out;
    size_t i = b;
    while (i < e) {
      if (!t_[i].Significant()) {
        out.push_back(t_[i++]);
        continue;
      }
      std::vector<Tokens> operands;
      std::vector<std::string> ops;
      // Chain returns the position after the last operand it accepted. When it returns i, one
      // token is copied instead, so the loop moves on in each round.
      const size_t j = Chain(i, e, operands, ops);
      if (j == i) {  // a keyword, comma, comparison ...
        out.push_back(t_[i++]);
        continue;
      }
      Append(out, Emit(operands, ops));
      i = j;
    }
    return out;
  }

 private:
  size_t NextSig(size_t i, size_t e) const {
    while (i < e && !t_[i].Significant()) ++i;
    return i;
  }

  // The index of the ")" that closes the "(" at open, or e.
  size_t Close(size_t open, size_t e) const {
    int depth = 0;
    for (size_t k = open; k < e; ++k) {
      if (IsSymbol(t_[k], "(")) ++depth;
      if (IsSymbol(t_[k], ")") && --depth == 0) return k;
    }
    return e;
  }

  // The index of the END that closes the CASE at k, or e.
  size_t CaseEnd(size_t k, size_t e) const {
    int depth = 0, parens = 0;
    for (size_t j = k; j < e; ++j) {
      if (IsSymbol(t_[j], "(")) ++parens;
      if (IsSymbol(t_[j], ")")) --parens;
      // A CASE or END within brackets belongs to that inner level. Unbracketed nesting is counted
      // by depth: in CASE WHEN a THEN CASE WHEN b THEN 1 END END the first END brings depth from 2
      // to 1 and the second to 0.
      if (parens != 0) continue;
      if (t_[j].Is("CASE")) ++depth;
      if (t_[j].Is("END") && --depth == 0) return j;
    }
    return e;
  }

  // "(" inner ")" with the inner level rewritten; k at "(" and returns one past ")". Nesting
  // deeper than any statement needs is copied as written (and the stack stays small).
  size_t Group(size_t k, size_t e, Tokens& out) {
    // With no closing bracket, close is e: the rest of the range becomes the inner level and no
    // ")" is added.
    const size_t close = Close(k, e);
    const size_t end = close < e ? close + 1 : e;
    if (depth_ >= kMaxDepth) {
      out.insert(out.end(), t_.begin() + static_cast<std::ptrdiff_t>(k), t_.begin() + static_cast<std::ptrdiff_t>(end));
      return end;
    }
    ++depth_;
    out.push_back(t_[k]);
    Append(out, Level(k + 1, close));
    if (close < e) out.push_back(t_[close]);
    --depth_;
    return end;
  }

  // One operand starting at the significant token i: unary signs, then a parenthesised
  // expression, a CASE, or a name, literal or parameter with what continues it (.name, a
  // call's brackets, OVER (...), ::type). Returns one past its last token, or i for none.
  size_t Operand(size_t i, size_t e, Tokens& out) {
    // Collected apart from `out`, so that giving up after a sign or at an unclosed CASE leaves
    // `out` untouched.
    Tokens toks;
    size_t k = i;
    // A sign belongs to its operand and binds tighter than the operators: -a * b becomes
    // ORA_VEZES(-a, b), and a - -b becomes ORA_SUBTRAI(a, -b).
    while (k < e && (IsSymbol(t_[k], "-") || IsSymbol(t_[k], "+"))) {
      toks.push_back(t_[k]);
      const size_t n = NextSig(k + 1, e);
      for (size_t s = k + 1; s < n; ++s) toks.push_back(t_[s]);
      k = n;
    }
    if (k >= e) return i;
    const SqlToken& first = t_[k];
    if (IsSymbol(first, "(")) {
      k = Group(k, e, toks);
    } else if (first.Is("CASE")) {
      const size_t end = CaseEnd(k, e);
      if (end >= e) return i;
      toks.push_back(first);
      if (depth_ >= kMaxDepth) {
        for (size_t s = k + 1; s < end; ++s) toks.push_back(t_[s]);
      } else {
        ++depth_;
        Append(toks, Level(k + 1, end));
        --depth_;
      }
      toks.push_back(t_[end]);
      k = end + 1;
    } else if ((first.kind == TokenKind::Identifier && !IsBoundaryKeyword(first)) ||
               first.kind == TokenKind::Quoted || first.kind == TokenKind::Number ||
               first.kind == TokenKind::String || first.kind == TokenKind::Param) {
      const bool name = first.kind == TokenKind::Identifier || first.kind == TokenKind::Quoted;
      toks.push_back(first);
      ++k;
      bool called = false;
      for (;;) {
        const size_t n = NextSig(k, e);
        if (n >= e) break;
        const SqlToken& next = t_[n];
        bool take = false;
        if (name && !called && IsSymbol(next, ".")) {
          // .name or .* : no blanks expected, but kept if there are.
          const size_t m = NextSig(n + 1, e);
          if (m < e && (t_[m].kind == TokenKind::Identifier || t_[m].kind == TokenKind::Quoted || IsSymbol(t_[m], "*"))) {
            for (size_t s = k; s <= m; ++s) toks.push_back(t_[s]);
            k = m + 1;
            continue;
          }
        } else if (name && !called && IsSymbol(next, "(")) {
          for (size_t s = k; s < n; ++s) toks.push_back(t_[s]);
          // The arguments form their own level: ROUND(a + b, 2) becomes ROUND(ORA_SOMA(a, b), 2).
          // In COUNT(*) the star starts no operand and is copied.
          k = Group(n, e, toks);
          called = true;
          continue;
        } else if (called && (next.Is("OVER") || next.Is("KEEP"))) {
          take = true;
        } else if (called && next.Is("WITHIN")) {
          take = true;
        } else if (IsSymbol(next, "::")) {
          take = true;
        } else if (first.kind == TokenKind::Identifier && toks.size() == 1 &&
                   (first.Is("DATE") || first.Is("TIMESTAMP")) && next.kind == TokenKind::String) {
          // The test toks.size() == 1 rules out a sign in front or a part already taken; without a
          // string after it, DATE is an ordinary name, as in DATE + 1.
          take = true;  // DATE '2026-12-15'
        }
        if (!take) break;
        // The word, then what it takes: a bracketed list, or one name (a window, a type).
        for (size_t s = k; s <= n; ++s) toks.push_back(t_[s]);
        k = n + 1;
        if (next.Is("WITHIN")) {
          const size_t g = NextSig(k, e);
          if (g < e && t_[g].Is("GROUP")) {
            for (size_t s = k; s <= g; ++s) toks.push_back(t_[s]);
            k = g + 1;
          }
        }
        // The literal is complete with its string; a name after it, such as an alias, must not be
        // drawn in.
        if (next.kind == TokenKind::String) continue;
        const size_t m = NextSig(k, e);
        if (m < e && IsSymbol(t_[m], "(")) {
          for (size_t s = k; s < m; ++s) toks.push_back(t_[s]);
          k = Group(m, e, toks);
        } else if (m < e && (t_[m].kind == TokenKind::Identifier || t_[m].kind == TokenKind::Quoted)) {
          for (size_t s = k; s <= m; ++s) toks.push_back(t_[s]);
          k = m + 1;
        }
      }
    } else {
      return i;
    }
    Append(out, toks);
    return k;
  }

  // Operand (operator operand)*; returns one past the last operand, or i when none starts at i.
  size_t Chain(size_t i, size_t e, std::vector<Tokens>& operands, std::vector<std::string>& ops) {
    Tokens first;
    size_t k = Operand(i, e, first);
    if (k == i) return i;
    operands.push_back(std::move(first));
    for (;;) {
      const size_t n = NextSig(k, e);
      if (n >= e || t_[n].kind != TokenKind::Symbol) break;
      const std::string& op = t_[n].text;
      if (op != "+" && op != "-" && op != "*" && op != "/" && op != "||") break;
      const size_t start = NextSig(n + 1, e);
      Tokens next;
      const size_t m = Operand(start, e, next);
      // k still marks the end of the previous operand, so Level copies from there on: in d +
      // INTERVAL '1' DAY, Chain accepts only d.
      if (m == start) break;  // left as written from the operator on
      // Pushed only once its right operand is known: operands stays one longer than ops, as Emit
      // needs.
      ops.push_back(op);
      operands.push_back(std::move(next));
      k = m;
    }
    return k;
  }

  // Two passes give the precedence. For a - b * c || d, the first folds b * c and leaves the terms
  // a, ORA_VEZES(b, c) and d with - and || between them; the second joins them from the left into
  // ORA_SUBTRAI(a, ORA_VEZES(b, c)) || d. A lone operand comes back unchanged.
  static Tokens Emit(const std::vector<Tokens>& operands, const std::vector<std::string>& ops) {
    std::vector<Tokens> terms;
    std::vector<std::string> termOps;
    Tokens current = operands[0];
    for (size_t k = 0; k < ops.size(); ++k) {
      if (ops[k] == "*" || ops[k] == "/") {
        current = Call(ops[k] == "*" ? "ORA_VEZES" : "ORA_DIVIDE", current, operands[k + 1]);
      } else {
        terms.push_back(std::move(current));
        termOps.push_back(ops[k]);
        current = operands[k + 1];
      }
    }
    terms.push_back(std::move(current));
    Tokens out = terms[0];
    for (size_t k = 0; k < termOps.size(); ++k) {
      if (termOps[k] == "+") {
        out = Call("ORA_SOMA", out, terms[k + 1]);
      } else if (termOps[k] == "-") {
        out = Call("ORA_SUBTRAI", out, terms[k + 1]);
      } else {
        out.push_back({TokenKind::Space, " "});
        out.push_back({TokenKind::Symbol, "||"});
        out.push_back({TokenKind::Space, " "});
        Append(out, terms[k + 1]);
      }
    }
    return out;
  }

  static constexpr int kMaxDepth = 64;
  const Tokens& t_;
  int depth_ = 0;
};

}  // namespace

std::vector<SqlToken> RewriteArithmetic(const std::vector<SqlToken>& tokens) {
  return Rewriter(tokens).Level(0, tokens.size());
}

namespace {

// Calls `check(column, type, arguments, name)` for each column of a CREATE TABLE declared with a
// type, and puts the CHECK it gives (none when empty) after the column's type.
template <class Check>
void InsertColumnChecks(std::vector<SqlToken>& t, Check checkOf) {
  // Positions of the significant tokens in t, so that lookahead can skip blanks and comments. They
  // hold only while t is unchanged, which is why insertions are collected first.
  std::vector<size_t> sig;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].Significant()) sig.push_back(i);
  size_t k = 0;
  // Past the end this gives an empty Space token that matches no test below, so reading ahead
  // needs no bounds check.
  auto at = [&](size_t n) -> const SqlToken& {
    static const SqlToken kNone{TokenKind::Space, ""};
    return n < sig.size() ? t[sig[n]] : kNone;
  };
  if (!at(k++).Is("CREATE")) return;
  if (at(k).Is("TEMP") || at(k).Is("TEMPORARY")) ++k;
  if (!at(k++).Is("TABLE")) return;
  if (at(k).Is("IF")) k += 3;
  std::string table;
  for (; k < sig.size() && (at(k).kind == TokenKind::Identifier || at(k).kind == TokenKind::Quoted || IsSymbol(at(k), "."));
       ++k)
    table += at(k).kind == TokenKind::Symbol ? "." : UpperAscii(at(k).Name());
  if (!IsSymbol(at(k), "(")) return;  // CREATE TABLE ... AS SELECT

  struct Insertion {
    size_t after;  // token index
    std::string text;
  };
  std::vector<Insertion> insertions;
  // Depth 1 is the column list itself, so the comma in NUMBER(10, 2), at depth 2, does not start a
  // new item.
  int depth = 0;
  bool itemStart = true;
  for (size_t n = k; n < sig.size(); ++n) {
    const SqlToken& tok = at(n);
    if (IsSymbol(tok, "(")) {
      ++depth;
      if (depth == 1) continue;
    }
    if (IsSymbol(tok, ")") && --depth == 0) break;
    if (depth == 1 && IsSymbol(tok, ",")) {
      itemStart = true;
      continue;
    }
    if (depth != 1 || !itemStart) continue;
    itemStart = false;
    // A table constraint, or a column: name, type, (precision[, scale]).
    if (tok.Is("CONSTRAINT") || tok.Is("PRIMARY") || tok.Is("FOREIGN") || tok.Is("UNIQUE") || tok.Is("CHECK")) continue;
    if (tok.kind != TokenKind::Identifier && tok.kind != TokenKind::Quoted) continue;
    const SqlToken& type = at(n + 1);
    if (type.kind != TokenKind::Identifier) continue;
    const std::string base = UpperAscii(type.text);
    std::vector<std::string> args;
    // Place of the type's last token: the type name, or the bracket that closes its arguments. For
    // VARCHAR2(20 CHAR), args receives just "20".
    size_t last = n + 1;
    if (IsSymbol(at(n + 2), "(")) {
      size_t m = n + 3;
      for (; m < sig.size() && !IsSymbol(at(m), ")"); ++m)
        if (at(m).kind == TokenKind::Number) args.push_back(at(m).text);
      last = m;
    }
    // The condition uses the column as written, quotes included; the name is a string literal such
    // as 'PEDIDO.VALOR', in upper case.
    const std::string column = tok.text, name = "'" + table + "." + UpperAscii(tok.Name()) + "'";
    const std::string check = checkOf(column, base, args, name);
    if (!check.empty()) insertions.push_back({sig[last], " CHECK (" + check + ")"});
  }
  // From the last to the first, so that an insertion does not shift the indices still to be used.
  for (auto it = insertions.rbegin(); it != insertions.rend(); ++it) {
    const std::vector<SqlToken> added = Tokenize(it->text);
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(it->after) + 1, added.begin(), added.end());
  }
}

}  // namespace

void AddColumnChecks(std::vector<SqlToken>& t) {
  InsertColumnChecks(t, [](const std::string& column, const std::string& base, const std::vector<std::string>& args,
                           const std::string& name) -> std::string {
    if (base == "NUMBER") {
      // -1 stands for what was not declared: NUMBER gives -1, -1, NUMBER(10) gives 10, 0 and
      // NUMBER(10, 2) gives 10, 2.
      const std::string precision = args.empty() ? "-1" : args[0];
      const std::string scale = args.size() > 1 ? args[1] : args.empty() ? "-1" : "0";
      return "ORA_CHECK_NUMBER(" + column + ", " + precision + ", " + scale + ", " + name + ")";
    }
    if (base == "VARCHAR2" || base == "NVARCHAR2")
      return "ORA_CHECK_TEXT(" + column + ", " + (args.empty() ? "4000" : args[0]) + ", " + name + ")";
    if (base == "CLOB" || base == "NCLOB") return "ORA_CHECK_TEXT(" + column + ", -1, " + name + ")";
    if (base == "DATE") return "ORA_CHECK_DATE(" + column + ", " + name + ")";
    return "";
  });
}

// Conditions in plain SQL, so the arguments and the name go unused. A null column passes both: the
// comparison yields null, which CHECK accepts. NOT IN works for NaN because PostgreSQL's numeric
// treats NaN as equal to itself.
void AddPostgresColumnChecks(std::vector<SqlToken>& t) {
  InsertColumnChecks(t, [](const std::string& column, const std::string& base, const std::vector<std::string>&,
                           const std::string&) -> std::string {
    // PostgreSQL's numeric keeps NaN and infinities and its timestamp years past 9999: the
    // host's NUMBER and DATE keep neither.
    if (base == "NUMBER")
      return column + " NOT IN (CAST('NaN' AS NUMERIC), CAST('Infinity' AS NUMERIC), CAST('-Infinity' AS NUMERIC))";
    // Both ends are included; PostgreSQL's infinite timestamps fall outside them as well.
    if (base == "DATE")
      return column + " BETWEEN TIMESTAMP '0001-01-01 00:00:00' AND TIMESTAMP '9999-12-31 23:59:59'";
    return "";
  });
}

}  // namespace morva::db
