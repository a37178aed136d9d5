/*
 * Appends screen events as JSON lines to a file that only its owner may read. The constructor
 * opens the descriptor, narrows its permissions and hands it to a stdio stream; Registra asks
 * `relogio` for the time, has Linha build the text, then writes and flushes it. Linha is static
 * and does no file work, so a line can be built without an open journal.
 */
#include "controlpoint/TDiarioOperador.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/MorvaError.h"

namespace morva::controlpoint {

namespace {

std::string Cor(forms::Color c) {
  char buf[8];
  // "#" and six hex digits plus the terminator fill the 8 bytes exactly; the mask keeps the number
  // to six digits.
  std::snprintf(buf, sizeof buf, "#%06X", c.rgb & 0xFFFFFF);
  return buf;
}

}  // namespace

TDiarioOperador::TDiarioOperador(const std::string& caminho) {
  // O_APPEND sends each write to the current end of the file, and O_NOFOLLOW refuses a path whose
  // last part is a symbolic link. The mode 0600 counts only when the file is created here.
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw MorvaError("Não foi possível abrir o diário \"" + caminho + "\": " + std::strerror(errno));
  // A journal that already existed open to others becomes its owner's alone.
  struct stat st {};
  // For example 0644 & 077 is 044, not zero, so the file is set to 0600. Anything but a regular
  // file keeps its mode.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
    // Copied before close, which may change errno.
    const std::string erro = std::strerror(errno);
    ::close(fd);
    throw MorvaError("Não foi possível restringir o diário \"" + caminho + "\" ao seu dono: " + erro);
  }
  // On success the stream owns the descriptor and fclose closes both; on failure the descriptor
  // still has to be closed here.
  arquivo_ = ::fdopen(fd, "a");
  if (!arquivo_) {
    ::close(fd);
    throw MorvaError("Não foi possível abrir o diário \"" + caminho + "\"");
  }
}

TDiarioOperador::~TDiarioOperador() {
  if (arquivo_) std::fclose(arquivo_);
}

std::string TDiarioOperador::Linha(const TF_PontoControleRastreabilidade1& tela, const DateTime& quando,
                                   const std::string& evento, const std::string& detalhe,
                                   std::optional<double> travaMs) {
  // The ordered variant writes the keys in the order they are added.
  nlohmann::ordered_json j;
  j["hora"] = quando.Format("yyyy-mm-dd\"T\"hh:nn:ss.zzz");
  j["evento"] = evento;
  j["detalhe"] = detalhe;
  j["mensagem"] = {{"texto", tela.LinhaMensagem().caption}, {"cor", Cor(tela.LinhaMensagem().font.color)}};
  j["mensagemTecnica"] = {{"texto", tela.LinhaMensagemTecnica().caption},
                          {"cor", Cor(tela.LinhaMensagemTecnica().font.color)},
                          {"tamanho", tela.LinhaMensagemTecnica().font.size}};
  const int atalho = tela.Operacao().atalhoAcionado;
  // Function keys run from 112 to 123: 113 - 111 gives "F2". The value 1 also maps to "F2".
  j["atalhoAcionado"] = atalho;
  // The step as the operator knows it: its key ("F2"); empty for the start and Enter.
  j["atalho"] = atalho >= 112 && atalho <= 123 ? "F" + std::to_string(atalho - 111)
               : atalho == 1                  ? std::string("F2")
                                              : std::string();
  // Rounded to three decimals, 12.34567 becoming 12.346; without a lock time the key is left out.
  if (travaMs) j["travaMs"] = std::round(*travaMs * 1000) / 1000;
  // An indent of -1 keeps the object on one line, and `replace` substitutes invalid UTF-8 where
  // the default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TDiarioOperador::Registra(const TF_PontoControleRastreabilidade1& tela, const std::string& evento,
                               const std::string& detalhe, std::optional<double> travaMs) {
  if (!arquivo_) return;
  const std::string linha = Linha(tela, relogio(), evento, detalhe, travaMs) + "\n";
  std::fwrite(linha.data(), 1, linha.size(), arquivo_);
  std::fflush(arquivo_);
}

}  // namespace morva::controlpoint
