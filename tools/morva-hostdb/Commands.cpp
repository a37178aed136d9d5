/*
 * Carries out the subcommands of morva-hostdb: creating and filling the substitute database,
 * granting access, checking and re-queuing EcoTrace reports, sending labels and running SQL.
 * ParseCommandLine sorts argv into a command, its options and the remaining arguments; the Run
 * functions check these, connect with the result of Login and write to the stream they are given.
 * Init, grant and demo open the database directly with the loading dialect, while the others open
 * a TGlobal_Library session for a company. Wrong usage is thrown as UsageError rather than
 * returned as a status.
 */
#include "tools/morva-hostdb/Commands.h"
#include "tools/morva-hostdb/LabelPreview.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/InstallationSettings.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/EnviadorEcoTrace.h"
#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXEcoTrace.h"
#include "labels/ExportacaoLayout.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/db/Query.h"
#include "hostdb/HostDatabase.h"
#include "host/Utilitarios.h"
#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/TextoExibido.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/SqlTokenizer.h"
#include "platform/db/open/OpenConnection.h"

namespace morva::tool {
namespace {

// The split decides parsing: a name in this list takes the next argument as its value when no "="
// is present, while one in kFlagOptions leaves the next argument alone. A new option must be added
// to one of the two or it is refused.
const char* kValueOptions[] = {"user", "password-file", "company", "date", "days",
                               "animals-per-day", "seed", "preview", "reenviar"};
const char* kFlagOptions[] = {"json", "force", "help", "version"};
constexpr size_t kMaxPasswordFile = 4096;

// True for an anonymous block (BEGIN ... END;), which gives no rows of its own. Empty texts
// and several statements are refused by the database layer.
bool IsBlock(const std::string& sql) {
  // The first token that is neither space nor comment decides, so a comment before BEGIN does not
  // hide the block. A text without such a token is not a block.
  for (const db::SqlToken& t : db::Tokenize(sql))
    if (t.kind != db::TokenKind::Space && t.kind != db::TokenKind::Comment) return t.Is("BEGIN") || t.Is("DECLARE");
  return false;
}

// Width in decoded characters rather than bytes: "ção" takes 5 bytes in UTF-8 but 3 columns.
size_t Width(const std::string& s) { return utf8::Decode(s).size(); }

}  // namespace

// The server login: user from --user, password from --password-file or $MORVA_DB_PASSWORD
// (never from the command line, which every user can read).
db::ConnectionParams Login(const CommandLine& cl, const std::string& server) {
  db::ConnectionParams p;
  p.server = server;
  p.user = cl.Option("user");
  const std::string file = cl.Option("password-file");
  // The file goes before the environment variable, which is not looked at when --password-file is
  // given. With neither, the password stays empty.
  if (!file.empty()) {
    const std::string text = LeArquivoPrivado(file, "a senha do banco", kMaxPasswordFile);
    // Only the first line counts, so the newline an editor adds is not part of the password.
    // Without a newline, find gives npos and the whole text is taken; the next line drops the
    // carriage return of a CRLF ending.
    p.password = text.substr(0, text.find('\n'));
    if (!p.password.empty() && p.password.back() == '\r') p.password.pop_back();
  } else if (const char* env = std::getenv("MORVA_DB_PASSWORD")) {
    p.password = env;
  }
  return p;
}

// True for an option given without a value too, which is how the flags are read.
bool CommandLine::Has(const std::string& name) const {
  for (const auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

// The first occurrence wins when an option is repeated. An option given as empty, such as
// --company=, returns the empty text and not the fallback.
std::string CommandLine::Option(const std::string& name, const std::string& fallback) const {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return fallback;
}

// Names are checked here; most values are checked later by the command that uses them. Options may
// stand before or after the command and its arguments.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A bare "--" or "-" is not an option, so "-" can be passed to label as its port.
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string name = a.substr(2), value;
      const size_t eq = name.find('=');
      // "--company=3" is split into company and 3. With "--company 3" the value is still missing
      // at this point and is taken from the next argument below.
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      bool known = false, takesValue = false;
      for (const char* o : kValueOptions) takesValue = takesValue || name == o;
      for (const char* o : kFlagOptions) known = known || name == o;
      // Tested before the unknown-option check, which would otherwise refuse this name without
      // saying what to use instead.
      if (name == "password")
        throw UsageError("Senhas não vão na linha de comando, que todo usuário da máquina lê: use "
                         "--password-file ARQUIVO (modo 600) ou a variável MORVA_DB_PASSWORD");
      if (!known && !takesValue) throw UsageError("Opção desconhecida: --" + name);
      // The next argument is taken whatever it looks like, even when it starts with "--".
      if (takesValue && eq == std::string::npos) {
        if (i + 1 >= argc) throw UsageError("A opção --" + name + " precisa de um valor");
        value = argv[++i];
      }
      cl.options.emplace_back(name, value);
    } else if (a == "-h") {
      cl.options.emplace_back("help", "");
    } else if (cl.command.empty()) {
      // The first argument that is not an option is the command; the later ones go to args in
      // their order.
      cl.command = a;
    } else {
      cl.args.push_back(a);
    }
  }
  return cl;
}

namespace {

// Returns the password already stored, or creates one when there is none, and tells the user where
// it was put.
std::string RolePasswordOrNew(std::ostream& out, const std::string& server) {
  // A link whose file does not exist yet is not followed nor replaced: whoever made it meant
  // the setting to live elsewhere.
  std::error_code ec;
  const std::string path = RolePasswordPath(server);
  // symlink_status looks at the link itself while exists follows it, so the two together pick out
  // a link whose target is missing.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) && !std::filesystem::exists(path, ec))
    throw MorvaError(path + " é um link para um arquivo que não existe; indique o caminho verdadeiro");
  // A read that fails although the file exists is passed on, so a setting that is unreadable or
  // refused is not replaced by a new password. Only a missing file leads to creation.
  try {
    return ReadRolePassword(server);
  } catch (const MorvaError&) {
    // A first installation: the setting is created here, readable by its owner only.
    if (std::filesystem::exists(path)) throw;
    const std::string password = CreateRolePassword();
    const std::string criada = RolePasswordPath();
    struct stat st {};
    // The group-read bit of the new file decides which message is shown, so the text matches the
    // mode the file really has.
    const bool grupo = stat(criada.c_str(), &st) == 0 && (st.st_mode & 040) != 0;
    out << "Senha do papel MORVA_USER criada em " << criada
        << (grupo ? " (root:" + std::string(kGrupoMorva) + ", modo 640: os operadores do grupo a leem)" : " (modo 600)")
        << "\n";
    return password;
  }
}

// Missing or empty gives the fallback. Zero, negative numbers, trailing characters as in "5x" and
// values too large for an int all end at the throw below.
int PositiveOption(const CommandLine& cl, const std::string& name, int fallback) {
  const std::string text = cl.Option(name);
  if (text.empty()) return fallback;
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  throw UsageError("--" + name + " espera um número inteiro positivo: " + text);
}

}  // namespace

// The company of the session: a whole number, 0 by default (no company).
std::string CompanyOption(const CommandLine& cl, const std::string& fallback) {
  // Nine digits at most, so the largest value, 999999999, fits in an int and callers can use stoi
  // or stoll without overflow.
  const std::string text = cl.Option("company", fallback);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("--company espera o código da empresa, um número inteiro: \"" + text + "\"");
  return text;
}

// Creates the database or, without --force, only renews the role's verifier where the schema is
// already there.
int RunInit(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 1) throw UsageError("Uso: morva-hostdb init SERVIDOR [--force]");
  // The database first: a path it refuses (a dangling link) leaves no setting behind.
  auto c = db::OpenConnection(Login(cl, cl.args[0]), true, hostdb::HostDialectForLoading());
  const std::string password = RolePasswordOrNew(out, cl.args[0]);
  // A database of an older build keeps its rows: only the role's verifier is made anew.
  if (!cl.Has("force") && hostdb::HasHostSchema(*c) && hostdb::UpgradeRoleVerifier(*c, password)) {
    out << "Verificador da senha do papel MORVA_USER atualizado em " << db::ServerForDisplay(cl.args[0])
        << " (as demais linhas ficam)\n";
    return 0;
  }
  // Reached with --force, when there is no host schema yet, or when UpgradeRoleVerifier returned
  // false.
  hostdb::CreateHostDatabase(*c, password, cl.Has("force"));
  out << "Banco substituto criado em " << db::ServerForDisplay(cl.args[0]) << "\n";
  return 0;
}

int RunGrant(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 2) throw UsageError("Uso: morva-hostdb grant SERVIDOR LOGIN");
  auto c = db::OpenConnection(Login(cl, cl.args[0]), false, hostdb::HostDialectForLoading());
  hostdb::GrantLogin(*c, cl.args[1]);
  out << "O login " << cl.args[1] << " tem acesso ao banco substituto em " << db::ServerForDisplay(cl.args[0])
      << "\n";
  return 0;
}

// Tests the EcoTrace settings with a real authentication call and then lists the day's reports.
// Returns 1 when no URL is configured or the call fails.
int RunEcotraceCheck(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 1) throw UsageError("Uso: morva-hostdb ecotrace-check SERVIDOR --company N");
  const std::string codigo = CompanyOption(cl, "1");  // the same rule as every command's
  const int empresa = std::stoi(codigo);
  TGlobal_Library library;
  library.Open(Login(cl, cl.args[0]), codigo);
  const TFMXAutenticacao cfg(library.DBXConnection(), empresa, "ECOTRACE", 0);
  if (cfg.BASEURL().empty()) {
    out << "EcoTrace não configurado neste banco para a empresa " << empresa
        << ": nenhuma linha ECOTRACE com URL em MORVA_MAT.INTEGRACAO_API\n";
    return 1;
  }
  out << "EcoTrace em " << (cfg.BASEURL().empty() ? "(URL não configurada)" : cfg.BASEURL()) << ", usuário "
      << cfg.EMAIL() << ", CNPJ " << cfg.CNPJ() << "\n";
  // The client needs the company and the connection set before the authentication call below.
  TFMXEcoTrace cliente(cfg.HOST(), 0);
  cliente.CodigoEmpresaAutenticacao = empresa;
  cliente.SetSQLConexao(&library.DBXConnection());
  int rc = 0;
  // A failed authentication is only noted in rc, so the list of the day's reports is still
  // printed; it comes from the database and not from the service.
  try {
    const std::string token = cliente.AutenticacaoExceptionEcoTraceMETODO();
    out << "O serviço respondeu e aceitou as credenciais" << (token.empty() ? " (sem token)" : "") << ".\n";
  } catch (const std::exception& e) {
    out << "Falhou: " << TextoExibido(e.what()) << "\n";
    rc = 1;
  }
  // Today unless --date is given; DateOnly drops the time of day in both cases.
  DateTime dia = DateTime::Now().DateOnly();
  if (cl.Has("date")) {
    const auto d = DateTime::ParseIso(cl.Option("date"));
    if (!d) throw UsageError("--date: esperado AAAA-MM-DD, não \"" + cl.Option("date") + "\"");
    dia = d->DateOnly();
  }
  ListaRelatosDoDia(library.DBXConnection(), empresa, dia, out);
  return rc;
}

// With --reenviar puts one correlation back in the queue and ends; otherwise prints the queue as a
// table.
int RunEcotraceFila(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 1)
    throw UsageError("Uso: morva-hostdb ecotrace-fila SERVIDOR [--company N] [--reenviar ID]");
  // Left empty without --company. The session is then opened with company 1, but Fila gets nullopt
  // instead of a company number.
  const std::string codigo = cl.Has("company") ? CompanyOption(cl, "1") : "";
  TGlobal_Library library;
  library.Open(Login(cl, cl.args[0]), codigo.empty() ? "1" : codigo);
  db::Connection& c = library.DBXConnection();
  if (cl.Has("reenviar")) {
    const std::string id = cl.Option("reenviar");
    // Up to 12 digits fit easily in the 64-bit number stoll returns.
    if (id.empty() || id.size() > 12 || id.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--reenviar espera o número do correlacionamento na fila (a coluna ID)");
    EnviadorEcoTrace::Reenvia(c, std::stoll(id));
    out << "Correlacionamento " << id << " de volta à fila (mensagem refeita a partir do banco)\n";
    return 0;
  }
  DataSet fila = EnviadorEcoTrace::Fila(c, codigo.empty() ? std::nullopt : std::optional<int64_t>(std::stoll(codigo)));
  if (fila.IsEmpty()) {
    out << "Nenhum correlacionamento aguardando, enviando, recusado ou incompleto\n";
    return 0;
  }
  // A copy of the queue with every column as text. Cells are copied by position, so these names
  // must follow the column order of Fila, and the indexes tested below must change with them.
  DataSet t;
  // A row "enviando" is out with the sender ENVIANDO_POR until its lease ends (PRAZO).
  for (const char* f : {"ID", "EMPRESA", "DATA_ABATE", "SEQUENCIA", "REGISTRO", "SITUACAO", "TENTATIVAS", "CRIADO",
                        "PROXIMA_TENTATIVA", "ENVIANDO_POR", "PRAZO", "IDENTIFICADOR", "ULTIMA_RESPOSTA"})
    t.AddField(f, FieldKind::Text);
  for (fila.First(); !fila.Eof(); fila.Next()) {
    std::vector<Value> row;
    for (int i = 0; i < fila.FieldCount(); ++i) {
      const Value& v = fila.FieldValue(i);
      // Nulls become empty cells. Column 2 is DATA_ABATE, shown as a date; 7, 8 and 10 are CRIADO,
      // PROXIMA_TENTATIVA and PRAZO, shown with the time. The rest go through TextoExibido with a
      // limit of 200.
      row.push_back(v.IsNull() || v.IsUnassigned()  ? Value("")
                    : (i == 2)                      ? Value(v.ToDateTime().ToDateText())
                    : (i == 7 || i == 8 || i == 10) ? Value(v.ToDateTime().Format("dd/mm/yyyy hh:nn:ss"))
                                                    : Value(TextoExibido(v.ToText(), 200)));
    }
    t.AppendRow(std::move(row));
  }
  out << FormatTable(t);
  return 0;
}

// Compares the day's log with the day's slaughter records in memory, using the identifier as key,
// and prints two groups: records whose last report was not accepted, and reports whose record was
// later removed.
void ListaRelatosDoDia(db::Connection& c, int empresa, const DateTime& dia, std::ostream& out) {
  // The last correlation log row of each identifier written that day ...
  DataSet log = c.Query(
      "SELECT l.IDENTIFICADOR, l.DATA_HORA, l.SITUACAO, l.MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG l "
      "WHERE l.DATA_HORA LIKE :DIA AND l.ID_INTEGRACAO_RECURSO IN (SELECT r.ID_INTEGRACAO_RECURSO FROM "
      "MORVA_MAT.INTEGRACAO_RECURSO r WHERE r.NOME_RECURSO = 'EnviaCorrelacionamentoAbate') "
      "ORDER BY l.ID_INTEGRACAO_LOG",
      {{"DIA", Value(dia.Format("dd/mm/yyyy") + "%")}});
  struct Ultima {
    std::string hora, situacao, mensagem;
  };
  // The rows come in ascending log ID, so each assignment replaces the earlier one and the last
  // attempt remains: a refusal followed by "Executada" counts as accepted.
  std::map<std::string, Ultima> ultima;
  for (log.First(); !log.Eof(); log.Next())
    ultima[log.FieldText(0)] = {log.FieldText(1), log.FieldText(2), log.FieldText(3)};
  // ... against the company's records of the day, named as the correlation names them.
  DataSet registros = c.Query(
      "SELECT l.ID_ORDEM_COMPRA_GADO||'-'||l.SEQUENCIA NR_LOTE_ABATE, r.SEQUENCIA_ABATE, l.NUMERO_LOTE "
      "FROM MORVA_PEC.REGISTRO_ABATE r JOIN MORVA_PEC.LOTE_ABATE l ON l.ID_LOTE_ABATE = r.ID_LOTE_ABATE "
      "WHERE r.CODIGO_EMPRESA = :E AND r.DATA_ABATE = :D ORDER BY r.SEQUENCIA_ABATE",
      {{"E", Value(empresa)}, {"D", Value(dia)}});
  std::vector<std::string> recusados, removidos;
  std::map<std::string, bool> existe;
  for (registros.First(); !registros.Eof(); registros.Next()) {
    // The key must be built by the same function that names the reports, or the lookup in ultima
    // would find nothing. A null sequence counts as 0.
    const std::string id = IdentificadorRegistro(
        registros.FieldText(0), registros.FieldValue(1).IsNull() ? 0 : registros.FieldValue(1).ToInt64());
    existe[id] = true;
    const auto it = ultima.find(id);
    // A record without a log row that day is not listed; only one whose last row has another
    // status is.
    if (it != ultima.end() && it->second.situacao != "Executada")
      recusados.push_back(id + " (lote " + registros.FieldText(2) + ", " + it->second.hora + "): " +
                          TextoExibido(it->second.mensagem, 200));
  }
  // An identifier logged that day but absent from the records is listed only when its last message
  // is the one for a removed record.
  for (const auto& [id, u] : ultima)
    if (!existe.count(id) && u.mensagem == kRegistroRemovido) removidos.push_back(id + " (" + u.hora + ")");
  out << "Correlacionamentos recusados em " << dia.Format("dd/mm/yyyy") << " (animal registrado, relato não aceito): "
      << recusados.size() << "\n";
  for (const std::string& r : recusados) out << "  " << r << "\n";
  if (!removidos.empty()) {
    out << "Correlacionamentos enviados de registros removidos após falha na etiqueta (cancelar no EcoTrace): "
        << removidos.size() << "\n";
    for (const std::string& r : removidos) out << "  " << r << "\n";
  }
}

// Runs the layout's own SQL with the name=value arguments as parameters and sends the result to
// the port, to a preview image or to both. Returns 1 when the query gives no rows.
int RunLabel(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() < 3)
    throw UsageError("Uso: morva-hostdb label SERVIDOR LAYOUT PORTA [nome=valor ...] [--company N]");
  double idLayout = 0;
  try {
    size_t used = 0;
    idLayout = std::stod(cl.args[1], &used);
    // Refuses trailing characters, as in "12x". The exception is caught just below, so every
    // malformed number gets the same message.
    if (used != cl.args[1].size()) throw std::invalid_argument("layout");
  } catch (const std::exception&) {
    throw MorvaError("Layout inválido: " + cl.args[1]);
  }
  const std::string porta = cl.args[2];
  const std::string previa = cl.Option("preview");
  // The port "-" means that nothing is printed, which is accepted only together with --preview.
  const bool imprime = porta != "-";
  if (!imprime && previa.empty())
    throw UsageError("PORTA \"-\" (não imprimir) só vale com --preview ARQUIVO.png");
  TGlobal_Library library;
  library.Open(Login(cl, cl.args[0]), CompanyOption(cl, "1"));
  db::Connection& c = library.DBXConnection();
  const DataSet layout = c.Query("SELECT SQL, NOVO_LAYOUT FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID",
                                 {{"ID", Value(idLayout)}});
  if (layout.IsEmpty()) throw MorvaError("Layout " + cl.args[1] + " não existe");
  db::Query q(c);
  q.SetSQL(layout.FieldText(0));
  // The label parameters, typed as the control point types them; others go as text.
  for (size_t i = 3; i < cl.args.size(); ++i) {
    const size_t eq = cl.args[i].find('=');
    if (eq == std::string::npos || eq == 0) throw MorvaError("Parâmetro sem nome=valor: " + cl.args[i]);
    // The name is put in capitals so that "empresa=1" meets the comparisons below. The split is at
    // the first "=", so the value may contain others.
    const std::string name = UpperAscii(cl.args[i].substr(0, eq)), text = cl.args[i].substr(eq + 1);
    if (!q.HasParam(name)) throw MorvaError("O SQL do layout não tem o parâmetro :" + name);
    db::QueryParam& p = q.ParamByName(name);
    // Declared as Float although the value is handed over as the text that was typed.
    if (name == "ID_REGISTRO_ABATE" || name == "EMPRESA") {
      p.dataType = FieldKind::Float;
      p.value = Value(text);
    } else if (name == "DATA_ABATE") {
      // A dash as the fifth character marks the ISO form, year first; anything else is read by
      // ParseText. The length is tested first so that text[4] exists.
      const auto d = text.size() >= 10 && text[4] == '-' ? DateTime::ParseIso(text) : DateTime::ParseText(text);
      if (!d) throw MorvaError("Data inválida: " + text);
      p.dataType = FieldKind::DateTime;
      p.value = Value(*d);
    } else {
      p.dataType = FieldKind::Text;
      p.value = Value(text);
    }
  }
  // No row, no label: said as such, and the port is not even opened (a file would be emptied).
  if (q.Open().IsEmpty()) {
    out << "Layout " << cl.args[1] << ": nenhuma etiqueta gerada (a consulta do layout não trouxe linhas com "
        << "esses parâmetros); nada foi enviado para " << (imprime ? porta : previa) << "\n";
    return 1;
  }
  // A null NOVO_LAYOUT counts as a fixed-width text layout; only the value 1 means ZPL.
  const bool zpl = layout.FieldValue(1).IsNull() ? false : layout.FieldValue(1).ToInt64() == 1;
  if (!previa.empty()) {
    if (!zpl)
      throw MorvaError("O layout " + cl.args[1] + " é de largura fixa (texto): a prévia desenha layouts ZPL "
                       "(NOVO_LAYOUT = 1)");
    // An empty port is passed for "-", which leaves the preview as the only output.
    return PreviewLabel(c, q, cl.args[1], idLayout, imprime ? porta : "", previa, out);
  }
  if (zpl) {
    labels::ImprimirEtiquetaLayout(c, q, porta, "", idLayout);
    out << "Etiqueta do layout " << cl.args[1] << " enviada para " << porta << "\n";
  } else {
    labels::ExportaLayoutTexto(c, q, idLayout, porta);
    out << "Etiqueta texto do layout " << cl.args[1] << " enviada para " << porta << "\n";
  }
  return 0;
}

// Fills the database with demonstration data. A plant already there is replaced only with --force;
// otherwise ExistingPlant::Refuse is passed on.
int RunDemo(const CommandLine& cl, std::ostream& out, std::ostream& progress) {
  if (cl.args.size() != 1)
    throw UsageError("Uso: morva-hostdb demo SERVIDOR [--date AAAA-MM-DD] [--days N] [--animals-per-day M] "
                     "[--seed S] [--force]");
  hostdb::DemoOptions o;
  if (cl.Has("date")) {
    const auto d = DateTime::ParseIso(cl.Option("date"));
    // Exactly ten characters are required, because ParseIso also reads a date followed by a time.
    if (!d || cl.Option("date").size() != 10) throw MorvaError("--date espera AAAA-MM-DD: " + cl.Option("date"));
    o.date = *d;
  }
  // Options not given keep the defaults of DemoOptions; the seed falls back to 1, so runs without
  // --seed all use the same one.
  o.days = PositiveOption(cl, "days", o.days);
  o.animalsPerDay = PositiveOption(cl, "animals-per-day", o.animalsPerDay);
  o.seed = static_cast<uint64_t>(PositiveOption(cl, "seed", 1));
  o.station = NomeEstacao();
  auto c = db::OpenConnection(Login(cl, cl.args[0]), true, hostdb::HostDialectForLoading());
  const std::string password = RolePasswordOrNew(out, cl.args[0]);
  // About twenty progress lines, whatever the number of days.
  const int every = std::max(1, o.days / 20);
  int day = 0;
  const hostdb::DemoSummary s = *hostdb::LoadDemoDatabase(
      *c, password, o, cl.Has("force") ? hostdb::ExistingPlant::Replace : hostdb::ExistingPlant::Refuse,
      [&](const std::string& line) {
        // The callback's calls are counted as days. The last day is reported even when it is not a
        // multiple: 45 days give a step of 2, and day 45 is still shown.
        if (++day % every == 0 || day == o.days) progress << line << std::endl;
      });
  out << "Planta de demonstração carregada em " << db::ServerForDisplay(cl.args[0]) << ": " << s.lots << " lotes, " << s.documents
      << " D.I.A.s, " << s.records << " registros de abate, " << s.anomalies << " anomalias.\n"
      << "Dia do abate: " << o.date.ToDateText() << "; estação desta máquina: " << o.station << "\n";
  for (const auto& [what, number] : s.examples) out << "  " << what << ": " << number << "\n";
  return 0;
}

// Runs one statement with bound parameters and prints rows, a count of affected rows or a note
// that the block ran, each as text or as JSON.
int RunSql(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() < 2)
    throw UsageError("Uso: morva-hostdb sql SERVIDOR COMANDO [nome=valor ...] [--json] [--company N]");
  db::Params params;
  for (size_t i = 2; i < cl.args.size(); ++i) {
    const size_t eq = cl.args[i].find('=');
    if (eq == std::string::npos || eq == 0)
      throw MorvaError("Parâmetro sem nome=valor: " + cl.args[i]);
    // A value written as a date (YYYY-MM-DD[ HH:MM:SS]) binds as a date, anything else as text.
    const std::string text = cl.args[i].substr(eq + 1);
    // The length and dash tests keep short or ordinary texts away from ParseIso; a text that
    // passes them but is not a date is still bound as text.
    const auto date = text.size() >= 10 && text[4] == '-' ? DateTime::ParseIso(text) : std::nullopt;
    params.Set(cl.args[i].substr(0, eq), date ? Value(*date) : Value(text));
  }
  const std::string& statement = cl.args[1];
  const bool block = IsBlock(statement);
  TGlobal_Library library;
  // Falls back to 0, no company, where the label and EcoTrace commands fall back to 1.
  library.Open(Login(cl, cl.args[0]), CompanyOption(cl, "0"));
  const db::Result r = library.DBXConnection().Run(statement, params);
  if (block) {
    // A block gives no rows: what the layer ran it as is no business of the user's.
    out << (cl.Has("json") ? "{\"executado\":true}\n" : "Bloco executado\n");
    return 0;
  }
  if (!r.hasRows) {
    if (cl.Has("json"))
      out << "{\"rowsAffected\":" << r.rowsAffected << "}\n";
    else
      out << r.rowsAffected << (r.rowsAffected == 1 ? " linha afetada\n" : " linhas afetadas\n");
    return 0;
  }
  out << (cl.Has("json") ? FormatJson(r.rows) : FormatTable(r.rows));
  return 0;
}

// Works in two passes, because no line can be padded before the widest cell of each column is
// known. The first pass collects the cells and widths, the second writes them.
std::string FormatTable(const DataSet& rows) {
  // A copy, because walking the rows moves the data set's cursor and the parameter is const.
  DataSet ds = rows;
  std::vector<size_t> widths;
  for (const FieldDef& f : ds.Fields()) widths.push_back(Width(f.name));
  std::vector<std::vector<std::string>> cells;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::vector<std::string> line;
    for (int c = 0; c < ds.FieldCount(); ++c) {
      line.push_back(ds.FieldValue(c).IsNull() ? "" : ds.FieldText(c));
      widths[c] = std::max(widths[c], Width(line.back()));
    }
    cells.push_back(std::move(line));
  }
  auto row = [&](const std::vector<std::string>& values) {
    std::string line;
    for (size_t c = 0; c < values.size(); ++c) {
      if (c) line += " | ";
      // Padding is worked out from Width, as padding by bytes would shift columns with accented
      // letters. widths[c] is the maximum over header and cells, so the subtraction cannot go
      // below zero.
      line += values[c] + std::string(widths[c] - Width(values[c]), ' ');
    }
    return TrimRight(line) + "\n";
  };
  std::vector<std::string> header;
  for (const FieldDef& f : ds.Fields()) header.push_back(f.name);
  std::string out = row(header);
  std::string rule;
  // The "-+-" has the same width as " | ", so the plus signs fall under the bars: widths 2 and 3
  // give "---+----".
  for (size_t c = 0; c < widths.size(); ++c) rule += (c ? "-+-" : "") + std::string(widths[c], '-');
  out += rule + "\n";
  for (const auto& line : cells) out += row(line);
  return out;
}

std::string FormatJson(const DataSet& rows) {
  DataSet ds = rows;
  // The ordered type keeps the columns in query order, where the plain json type would sort them
  // by name. Two columns with the same name share one member, and the later value stays.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    for (int c = 0; c < ds.FieldCount(); ++c) {
      const Value& v = ds.FieldValue(c);
      const std::string& name = ds.Fields()[c].name;
      switch (v.kind()) {
        case Value::Kind::Null:
        case Value::Kind::Unassigned:
          obj[name] = nullptr;
          break;
        case Value::Kind::Integer:
          obj[name] = v.ToInt64();
          break;
        case Value::Kind::Float:
          obj[name] = v.ToDouble();
          break;
        case Value::Kind::Decimal:
        case Value::Kind::Currency: {
          const Decimal d = v.ToDecimal();
          // A whole number is written without a fraction: 12.00 becomes 12, while 12.50 becomes
          // 12.5. A whole value for which ToInt64 throws MorvaError falls through to the double
          // below instead of ending the listing.
          try {
            if (d.IsWhole()) {
              obj[name] = d.ToInt64();
              break;
            }
          } catch (const MorvaError&) {
          }
          obj[name] = d.ToDouble();
          break;
        }
        case Value::Kind::Boolean:
          obj[name] = v.ToBool();
          break;
        case Value::Kind::DateTime:
          obj[name] = v.ToDateTime().Format("yyyy-mm-dd hh:nn:ss");
          break;
        case Value::Kind::Text:
          // The dump at the end throws on invalid UTF-8, so such text is decoded and encoded again
          // first; valid text goes in unchanged.
          obj[name] = utf8::IsValid(v.ToText()) ? v.ToText() : utf8::Encode(utf8::Decode(v.ToText()));
          break;
      }
    }
    array.push_back(std::move(obj));
  }
  return array.dump() + "\n";
}

}  // namespace morva::tool
