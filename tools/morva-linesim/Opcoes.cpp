/*
 * Turns the command line into an Opcoes value and holds the usage text. Le walks the arguments
 * once, taking an option's value from the argument after it and passing numeric ones through
 * Inteiro or Numero, which check format and range. Fields of options that were not given keep the
 * struct's defaults. A refusal is a MorvaError whose text names the option concerned, so the
 * caller gets either a filled Opcoes or an exception. The rule that joins several options is
 * checked once the walk is over.
 */
#include "tools/morva-linesim/Opcoes.h"

#include <cstdlib>

#include "platform/core/MorvaError.h"

namespace morva::linesim {

// The defaults quoted here (120, 0.1, 0.05, 600) repeat the initialisers of Opcoes, and the 600000
// ms limit repeats the one passed in Le. Nothing ties the copies together, so change them in step.
const char* kUso =
    "uso: morva-linesim [opções]\n"
    "Põe a linha de abate para andar: inicia o ponto de controle real (o módulo pelo morva-host,\n"
    "offscreen) em uma ou mais estações, com os leitores em pseudo-terminais, e passa por eles os\n"
    "animais do dia da planta de demonstração: o dia da empresa 1 e depois o da empresa 2, cada\n"
    "estação reiniciada na empresa da vez. O ponto de controle das empresas passa a seguir a escala\n"
    "de abate, sem carimbo, gênero nem etiqueta do couro no 1º ponto (um leitor não responde ao\n"
    "diálogo do lote nem tem comando para o carimbo); o crachá da empresa 1 é lido quando a tela o\n"
    "pede. O resultado é lido só do que a planta vê: o diário de cada tela, as linhas do banco e as\n"
    "etiquetas, conferidos por empresa.\n"
    "\n"
    "  --db SERVIDOR          sqlite:/caminho.db ou postgresql://...; padrão: um SQLite novo na pasta\n"
    "  --user NOME            login do PostgreSQL\n"
    "  --password-file ARQ    senha do login (arquivo só do dono), ou $MORVA_DB_PASSWORD\n"
    "  --stations K           estações ao mesmo tempo no mesmo banco (padrão 1)\n"
    "  --company E            só a empresa E (1 ou 2); padrão: as duas\n"
    "  --animals N            para depois de N animais de cada empresa (padrão: todos os D.I.A.s do dia)\n"
    "  --rate R               animais por hora em cada estação (padrão: tão rápido quanto a tela responde)\n"
    "  --anomalies F          fração de animais com anomalia por comando (sexo, idade, raça,\n"
    "                         desclassificação manual); padrão 0.1\n"
    "  --refusals F           fração de animais precedidos de um erro do operador (brinco\n"
    "                         desconhecido, brinco repetido, confirmar sem brinco); padrão 0.05\n"
    "  --acronyms F           fração de animais sem brinco, registrados pela sigla \"SB\" do lote\n"
    "                         (o D.I.A. deles fica esperando); padrão 0\n"
    "  --rfid                 o leitor 2 lê uma tag RFID por animal\n"
    "  --animals-per-day M    tamanho do dia de demonstração carregado (padrão 120, metade em cada empresa)\n"
    "  --keep-plant           usa a planta que está no banco (senão carrega uma nova)\n"
    "  --seed S               mesma semente, mesmas escolhas\n"
    "  --stall-seconds N      segundos sem confirmação que param a linha (padrão 30, ou três\n"
    "                         intervalos de --rate); uma linha parada sai com 1 e diz onde\n"
    "  --workdir PASTA        diários, etiquetas e registros das estações (padrão: uma pasta nova em /tmp)\n"
    "  --json ARQ             grava também o resumo em JSON\n"
    "  --quiet                sem a linha de cada animal\n"
    "  --enviar-depois        as empresas passam ao modo \"enviar depois\" do EcoTrace: a confirmação\n"
    "                         guarda o correlacionamento em MORVA_MAT.ECOTRACE_SAIDA e o\n"
    "                         morva-ecotrace-envio o entrega ao lado das estações; no fim a fila\n"
    "                         tem de esvaziar e cada registro chegar ao serviço uma vez, em ordem,\n"
    "                         igual ao que o modo direto envia\n"
    "  --envios K             com --enviar-depois: K enviadores ao mesmo tempo (padrão 1)\n"
    "  --matar-envio N        com --enviar-depois: SIGKILL em um enviador N vezes, em momentos ao\n"
    "                         acaso enquanto há fila e o serviço está no ar (reiniciado em seguida)\n"
    "  --espera-fila S        segundos para a fila esvaziar depois da linha e da queda (padrão 600)\n"
    "  --ecotrace-fora I:D    o serviço EcoTrace para I segundos depois do início da linha e volta\n"
    "                         D segundos depois, na mesma porta\n"
    "  --ecotrace-atraso MS   o serviço responde cada correlacionamento depois de MS ms (até\n"
    "                         600000: um serviço que aceita a conexão e não responde)\n"
    "  --envio-tempo-limite S com --enviar-depois: o --tempo-limite dos enviadores (padrão o deles)\n"
    "  --host PROGRAMA, --ecotrace-sim PROGRAMA, --envio PROGRAMA\n"
    "  --help, --version\n"
    "\n"
    "Sai com 0 quando o banco confere com o que as telas confirmaram, 1 quando não confere ou a\n"
    "simulação falha, 2 para um erro de uso.\n";

namespace {

// Both limits are inclusive. The error text shows them cut to whole numbers, which loses nothing
// with the limits Le passes: 1.5 for --anomalies is reported as not being between 0 and 1.
double Numero(const std::string& texto, const std::string& opcao, double minimo, double maximo) {
  char* fim = nullptr;
  const double v = std::strtod(texto.c_str(), &fim);
  // strtod stops at the first character it cannot use, so fim must have reached the terminator:
  // "12x" is refused. Empty text needs its own test, because strtod then returns 0 with fim
  // already at the terminator and would pass for a typed zero.
  if (texto.empty() || *fim != '\0' || v < minimo || v > maximo)
    throw MorvaError(opcao + " espera um número entre " + std::to_string(static_cast<int64_t>(minimo)) + " e " +
                     std::to_string(static_cast<int64_t>(maximo)) + ": " + texto);
  return v;
}

// Accepts whatever Numero reads as a whole value, so "3.0" and "3e0" both give 3, while 2.5 is cut
// to 2 by the cast, differs from itself and is refused. The range check has to come first:
// converting a double beyond int, such as 1e12, is undefined.
int Inteiro(const std::string& texto, const std::string& opcao, int minimo, int maximo) {
  const double v = Numero(texto, opcao, minimo, maximo);
  if (v != static_cast<double>(static_cast<int>(v))) throw MorvaError(opcao + " espera um número inteiro: " + texto);
  return static_cast<int>(v);
}

}  // namespace

// When an option is repeated, the last value wins, since each branch simply assigns its field.
Opcoes Opcoes::Le(const std::vector<std::string>& args) {
  Opcoes o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Reading a value advances i, so the loop does not take that value for an option afterwards.
    // The reference a was bound before the move and still names the option in error messages.
    auto valor = [&]() -> std::string {
      if (i + 1 >= args.size()) throw MorvaError(a + " precisa de um valor");
      return args[++i];
    };
    // Help and version only set a flag and the walk goes on, so a wrong option after --help still
    // raises. The caller has to look at both flags before it starts a run.
    if (a == "--help" || a == "-h") o.ajuda = true;
    else if (a == "--version") o.versao = true;
    else if (a == "--db") o.banco = valor();
    else if (a == "--user") o.usuario = valor();
    else if (a == "--password-file") o.arquivoSenha = valor();
    else if (a == "--stations") o.estacoes = Inteiro(valor(), a, 1, 32);
    else if (a == "--company") o.empresa = Inteiro(valor(), a, 1, 2);
    else if (a == "--animals") o.animais = Inteiro(valor(), a, 1, 1000000);
    else if (a == "--rate") o.porHora = Numero(valor(), a, 1, 1000000);
    else if (a == "--anomalies") o.anomalias = Numero(valor(), a, 0, 1);
    else if (a == "--refusals") o.recusas = Numero(valor(), a, 0, 1);
    else if (a == "--acronyms") o.siglas = Numero(valor(), a, 0, 1);
    else if (a == "--rfid") o.rfid = true;
    else if (a == "--animals-per-day") o.animaisPorDia = Inteiro(valor(), a, 2, 1000000);
    else if (a == "--keep-plant") o.mantemPlanta = true;
    else if (a == "--stall-seconds") o.semAvanco = Numero(valor(), a, 1, 86400);
    else if (a == "--seed") o.semente = static_cast<uint64_t>(Numero(valor(), a, 0, 1e15));
    else if (a == "--workdir") o.pasta = valor();
    else if (a == "--json") o.json = valor();
    else if (a == "--quiet") o.silencioso = true;
    else if (a == "--host") o.host = valor();
    else if (a == "--ecotrace-sim") o.ecotraceSim = valor();
    else if (a == "--envio") o.envio = valor();
    else if (a == "--enviar-depois") o.enviarDepois = true;
    else if (a == "--envios") o.envios = Inteiro(valor(), a, 1, 16);
    else if (a == "--matar-envio") o.matarEnvio = Inteiro(valor(), a, 0, 100000);
    else if (a == "--espera-fila") o.esperaFila = Numero(valor(), a, 1, 86400);
    else if (a == "--ecotrace-atraso") o.ecotraceAtrasoMs = Inteiro(valor(), a, 0, 600000);
    else if (a == "--envio-tempo-limite") o.envioTempoLimite = Numero(valor(), a, 1, 600);
    else if (a == "--ecotrace-fora") {
      // Splits at the first colon: "10:30" stops the service 10 seconds into the line, for 30
      // seconds. "10:" fails on the empty second part, and "10:30:5" fails because "30:5" is not a
      // number.
      const std::string v = valor();
      const size_t dp = v.find(':');
      if (dp == std::string::npos) throw MorvaError(a + " espera INICIO:DURACAO em segundos: " + v);
      o.foraInicio = Numero(v.substr(0, dp), a, 0, 86400);
      o.foraDuracao = Numero(v.substr(dp + 1), a, 0, 86400);
    }
    else throw MorvaError("opção desconhecida: " + a);
  }
  // Done after the loop so that --enviar-depois may come before or after the options that need it.
  // The test looks at values, not at what was typed: --envios 1 without the mode passes, because
  // it equals the default.
  if (!o.enviarDepois && (o.envios != 1 || o.matarEnvio > 0 || o.envioTempoLimite > 0))
    throw MorvaError("--envios, --matar-envio e --envio-tempo-limite pedem --enviar-depois");
  return o;
}

}  // namespace morva::linesim
