/*
 * Walks a tool's arguments in order, answering help and version itself and handing the others to
 * the tool's callback. The callback may pull an option's value, which moves the shared position
 * forward. Exceptions from either callback end here as exit statuses.
 */
#include "tools/opcoes-banco/LinhaComando.h"

#include <stdexcept>

#include "morva/Versao.h"
#include "platform/core/TextoExibido.h"

namespace morva::tool {

// Advances the position but leaves atual_ alone, so Atual still names the option; a value starting
// with "--" is taken as it is.
std::string Argumentos::Valor() {
  if (i_ + 1 >= argc_) throw std::invalid_argument("a opção " + atual_ + " precisa de um valor");
  return argv_[++i_];
}

bool Argumentos::Proximo() {
  if (++i_ >= argc_) return false;
  atual_ = argv_[i_];
  return true;
}

std::optional<int> LeLinhaDeComando(const std::string& programa, const std::string& uso, int argc, char** argv,
                                    const std::function<bool(Argumentos&)>& opcao, const std::function<void()>& fim,
                                    std::ostream& saida, std::ostream& erros) {
  try {
    Argumentos args(argc, argv);
    while (args.Proximo()) {
      const std::string& a = args.Atual();
      if (a == "--help" || a == "-h") {
        saida << uso;
        return 0;
      }
      if (a == "--version") {
        saida << programa << " " << kVersao << "\n";
        return 0;
      }
      if (!opcao(args)) throw std::invalid_argument("opção desconhecida: " + a);
    }
    if (fim) fim();
  } catch (const std::invalid_argument& e) {
    // Must come before the std::exception handler, which would also catch this type.
    erros << programa << ": " << TextoExibido(e.what()) << "\n" << uso;
    return 2;
  } catch (const std::exception& e) {
    erros << programa << ": " << TextoExibido(e.what()) << "\n";
    return 1;
  }
  return std::nullopt;
}

}  // namespace morva::tool
