#pragma once

#include <string>

#include "platform/db/ConnectionParams.h"
#include "tools/opcoes-banco/LinhaComando.h"

namespace morva::tool {

// The database options the services share (morva-painel, morva-ecotrace-envio): SERVIDOR as
// their one positional argument, --user NOME and --password-file ARQ, else $MORVA_DB_PASSWORD.
// A password on the command line (--password) is refused: every user of the machine reads it.
// The first line of a secret file of its owner alone, without its end (LF or CR LF); raises
// MorvaError, naming `oque`, when it is missing, open to others or larger than 4 KiB.
std::string PrimeiraLinhaPrivada(const std::string& arquivo, const std::string& oque);

class OpcoesBanco {
 public:
  // Takes the argument now read (and its value) when it is one of these options or the server;
  // false for any other option, which the program reads or refuses itself. Raises
  // std::invalid_argument on a usage error (no value, --password, a second server).
  bool Le(Argumentos& args);

  // Once every argument is read: the server (std::invalid_argument when none was given) and
  // the password, the first line of --password-file (MorvaError when it is missing, not the
  // owner's alone, or too large), else $MORVA_DB_PASSWORD, else none.
  db::ConnectionParams Conexao() const;

 private:
  db::ConnectionParams banco_;
  std::string arquivoSenha_;
};

}  // namespace morva::tool
