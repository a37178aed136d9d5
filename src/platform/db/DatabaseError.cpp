/*
 * Turns English error text from libpq or SQLite into a message that opens with a Portuguese line
 * telling what happened and what to check. LinhaEmPortugues lower-cases a copy of the text and
 * returns the line of the first table entry found in it, or an empty string. ComLinhaEmPortugues,
 * through which the DatabaseError constructor passes its text, puts that line above the original,
 * which stays unchanged below it. The constructor also remembers whether a line was found, and
 * Explicacao then returns the message without adding its own introduction.
 */
#include "platform/db/DatabaseError.h"

#include <algorithm>
#include <cctype>

namespace morva::db {
namespace {

// One row of the table below, searched from top to bottom. A row whose text lies inside another's
// must come after it: "session is read-only" also contains "read-only", and with the two swapped a
// failed connection to a standby would be reported as a database that cannot be written.
struct Padrao {
  // Must be in lower case, since only the searched text is converted: a capital here would never
  // match. Blanks count too: the "fatal:  role" entry needs the two that PostgreSQL puts after the
  // severity.
  const char* ingles;  // a piece of the database's text, any letter case
  // Holds no line break, as ComLinhaEmPortugues adds the one that separates it from the original.
  const char* linha;   // what the person reads first
};

// The texts of libpq and SQLite that a station meets when the database, not the statement, is
// at fault. The first pattern found wins: more precise ones come first.
const Padrao kPadroes[] = {
    {"password authentication failed",
     "O servidor PostgreSQL recusou o usuário ou a senha ao conectar: confira a senha (PASSWORD da conexão "
     "ou o arquivo de senha) e o nome do usuário."},
    {"peer authentication failed",
     "O servidor PostgreSQL só aceita por este socket o usuário do sistema de mesmo nome: conecte pelo endereço do "
     "servidor (TCP) ou peça ao administrador uma linha com senha no pg_hba.conf."},
    {"no password supplied",
     "O servidor PostgreSQL pediu uma senha ao conectar e nenhuma foi informada: informe a senha (PASSWORD da "
     "conexão ou o arquivo de senha)."},
    // A server that went away (stopped, crashed, replaced by its standby): the session is opened
    // again at the next action.
    {"server closed the connection unexpectedly",
     "A conexão com o servidor PostgreSQL caiu (o servidor parou ou foi trocado pela réplica): o que estava em "
     "curso foi desfeito; a estação conecta de novo na próxima ação."},
    {"terminating connection",
     "A conexão com o servidor PostgreSQL caiu (o servidor parou ou foi trocado pela réplica): o que estava em "
     "curso foi desfeito; a estação conecta de novo na próxima ação."},
    {"could not receive data from server",
     "A conexão com o servidor PostgreSQL caiu (o servidor não responde): o que estava em curso foi desfeito; a "
     "estação conecta de novo na próxima ação."},
    {"could not send data to server",
     "A conexão com o servidor PostgreSQL caiu (o servidor não responde): o que estava em curso foi desfeito; a "
     "estação conecta de novo na próxima ação."},
    {"no connection to the server",
     "A conexão com o servidor PostgreSQL caiu: o que estava em curso foi desfeito; a estação conecta de novo na "
     "próxima ação."},
    // target_session_attrs=read-write found only standbys: a promotion is under way or missing.
    {"session is read-only",
     "Não foi possível conectar ao servidor PostgreSQL principal: os servidores da conexão que responderam são "
     "réplicas só de leitura; aguarde a promoção da réplica ou confira o endereço do servidor."},
    {"server is in hot standby mode",
     "Não foi possível conectar ao servidor PostgreSQL principal: os servidores da conexão que responderam são "
     "réplicas só de leitura; aguarde a promoção da réplica ou confira o endereço do servidor."},
    {"the database system is",
     "O servidor PostgreSQL está iniciando, parando ou se recuperando e ainda não aceita conexões: tente de novo "
     "em alguns segundos."},
    {"could not translate host name",
     "Não foi possível conectar ao servidor PostgreSQL: o nome do servidor não foi encontrado; confira o endereço "
     "do servidor na conexão e a rede desta estação."},
    {"name or service not known",
     "Não foi possível conectar ao servidor PostgreSQL: o nome do servidor não foi encontrado; confira o endereço "
     "do servidor na conexão e a rede desta estação."},
    {"connection refused",
     "Não foi possível conectar ao servidor PostgreSQL: o servidor recusou a conexão; confira o endereço e a porta "
     "do servidor na conexão e se o PostgreSQL está no ar."},
    {"no route to host",
     "Não foi possível conectar ao servidor PostgreSQL: o servidor não é alcançável; confira o endereço do servidor "
     "e a rede desta estação."},
    {"timeout expired",
     "Não foi possível conectar ao servidor PostgreSQL: ele não respondeu a tempo; confira o endereço do servidor e "
     "a rede desta estação."},
    {"fatal:  database \"",
     "O servidor PostgreSQL não tem o banco de dados da conexão: confira o nome do banco no endereço do servidor."},
    {"fatal:  role \"",
     "O servidor PostgreSQL não aceitou o usuário da conexão: confira o nome do usuário (USER NAME)."},
    {"database or disk is full",
     "Não foi possível gravar no banco de dados: o disco está cheio; libere espaço no disco do banco de dados."},
    {"no space left on device",
     "Não foi possível gravar no banco de dados: o disco está cheio; libere espaço no disco do banco de dados."},
    {"could not extend file",
     "Não foi possível gravar no banco de dados: o disco do servidor está cheio; libere espaço no disco do "
     "servidor."},
    {"readonly database",
     "Não foi possível gravar no banco de dados: o arquivo ou a sua pasta é só de leitura para este usuário; confira "
     "as permissões do arquivo, da pasta e o disco."},
    {"read-only",
     "Não foi possível gravar no banco de dados: ele está só de leitura; confira as permissões e o disco do banco "
     "de dados."},
    {"database is locked",
     "O banco de dados ficou ocupado por outra estação ou programa por tempo demais: tente de novo; se continuar, "
     "confira se outro programa não o mantém aberto."},
    {"database table is locked",
     "O banco de dados ficou ocupado por outra estação ou programa por tempo demais: tente de novo; se continuar, "
     "confira se outro programa não o mantém aberto."},
    {"unable to open database file",
     "Não foi possível abrir o arquivo do banco de dados: confira o caminho na conexão e se este usuário pode ler e "
     "gravar o arquivo e a sua pasta."},
    {"disk i/o error",
     "Não foi possível ler ou gravar o arquivo do banco de dados: o disco falhou ou foi retirado; confira o disco."},
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of accented UTF-8 letters are where char is signed.
std::string Minusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string LinhaEmPortugues(const std::string& original) {
  // The database's own text begins the message: a message of ours that quotes it is already
  // said in Portuguese.
  if (original.rfind("O banco de dados ", 0) == 0) return {};
  const std::string texto = Minusculas(original);
  // A match may lie anywhere in the text, since libpq puts details such as the host before the
  // cause. "attempt to write a readonly database" passes over the "session is read-only" row and
  // stops at "readonly database".
  for (const Padrao& p : kPadroes)
    if (texto.find(p.ingles) != std::string::npos) return p.linha;
  // Unknown and empty texts end here; ComLinhaEmPortugues then keeps the message as it is.
  return {};
}

// Static because the constructor calls it to build the argument of the base class, before the
// object's own members exist.
std::string DatabaseError::ComLinhaEmPortugues(const std::string& message) {
  const std::string linha = LinhaEmPortugues(message);
  // A message that already opens with its line is returned as it is, so passing a result through
  // again does not repeat the line. Otherwise a text such as FATAL:  role "ana" does not exist
  // becomes the line about USER NAME, a line break and that same text.
  if (linha.empty() || message.rfind(linha, 0) == 0) return message;
  return linha + "\n" + message;
}

}  // namespace morva::db
