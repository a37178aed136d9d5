// morva-hostdb: the substitute host database tool.
#include <iostream>

#include "morva/Versao.h"
#include "platform/core/MorvaError.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/DatabaseError.h"
#include "tools/morva-hostdb/Commands.h"

namespace {

// Printed for "init --help" by the chain of help tests in main. The adjacent literals join into
// one string, so each line carries its own \n; without it the text would run into the next line.
const char* kInitUsage =
    "Uso: morva-hostdb init SERVIDOR [--force]\n"
    "  Cria o banco substituto do host (tabelas, visões, sequências, rotinas, índices).\n"
    "  Recusa um banco que já tem tabelas, a não ser com --force (apaga tudo antes); num\n"
    "  banco de uma versão anterior, só troca o verificador da senha do papel (as linhas ficam).\n"
    "  Sem o arquivo da senha do papel MORVA_USER, cria-o com uma senha aleatória.\n";

// The sql entry in kUsage repeats part of this text in shorter form, so a change to the
// parameters, the date form or the output has to be made in both places.
const char* kSqlUsage =
    "Uso: morva-hostdb sql SERVIDOR COMANDO [nome=valor ...] [--json] [--company N]\n"
    "  Executa um comando SQL escrito como no Oracle do host, pela camada de banco do\n"
    "  módulo (papel, NLS e empresa N da sessão inclusos). Os :parâmetros recebem os\n"
    "  valores nome=valor como texto, ou como data quando escritos AAAA-MM-DD. Mostra as\n"
    "  linhas numa tabela alinhada, ou com --json num array JSON de objetos; sem linhas, o\n"
    "  número de linhas afetadas. Um comando por vez: um texto vazio ou com um segundo\n"
    "  comando é recusado; um bloco BEGIN ... END; mostra \"Bloco executado\".\n";

// Two logins are involved: LOGIN, the positional argument, receives the rights, while --user names
// the owner the tool connects as.
const char* kGrantUsage =
    "Uso: morva-hostdb grant SERVIDOR LOGIN [--user DONO] [--password-file ARQUIVO]\n"
    "  PostgreSQL: dá a mais um login (já criado com CREATE ROLE ... LOGIN) o que a sessão do\n"
    "  módulo precisa: uso dos esquemas do host, leitura e gravação das tabelas, sequências,\n"
    "  rotinas e DUAL. Rode como o dono do banco. O nome vale como o PostgreSQL lê um nome\n"
    "  sem aspas (em minúsculas).\n";

// By the rule stated at ListaRelatosDoDia, the last log row of the day decides. A record refused
// in the morning and "Executada" in the afternoon is not listed, while the reverse order is.
const char* kEcotraceUsage =
    "Uso: morva-hostdb ecotrace-check SERVIDOR [--company N] [--date AAAA-MM-DD]\n"
    "  Autentica no EcoTrace com a configuração gravada (MORVA_MAT.INTEGRACAO_API \"ECOTRACE\")\n"
    "  e diz se o serviço responde e aceita as credenciais. A senha nunca é mostrada.\n"
    "  Lista, pelo log de integração, os animais do dia (padrão: hoje) da empresa cujo\n"
    "  correlacionamento o EcoTrace recusou, e os relatos enviados de registros removidos\n"
    "  depois de falhar a etiqueta (a cancelar no EcoTrace).\n";

// Three states are listed but --reenviar is described for two of them, refused and incomplete: a
// row still waiting is already in the queue.
const char* kFilaUsage =
    "Uso: morva-hostdb ecotrace-fila SERVIDOR [--company N] [--reenviar ID]\n"
    "  Lista os correlacionamentos do modo \"enviar depois\" (MORVA_MAT.ECOTRACE_SAIDA) que\n"
    "  aguardam envio, foram recusados pelo EcoTrace ou estão incompletos, com a última resposta.\n"
    "  --reenviar ID: põe de volta na fila um recusado ou incompleto, com a mensagem refeita a\n"
    "  partir do banco (depois que o escritório corrigiu os dados).\n";

// Parts of this text mirror LabelPreview.cpp: the 203, 300 and 600 dpi choices are the codes 1, 2
// and 3 named in its error, and the -2, -3 names come from ArquivoDaPrevia. PreviewLabel itself
// takes an empty port, not "-", as the sign to draw without printing.
const char* kLabelUsage =
    "Uso: morva-hostdb label SERVIDOR LAYOUT PORTA [nome=valor ...] [--company N] [--preview ARQUIVO.png]\n"
    "  Imprime um layout de etiqueta como teste do autor do layout: pelo motor de\n"
    "  etiquetas (NOVO_LAYOUT = 1) ou pela exportação de largura fixa. PORTA é TSPRN\n"
    "  (impressora padrão do CUPS), PRN, LPTn, COMn ou o caminho de um arquivo. Os\n"
    "  parâmetros ID_REGISTRO_ABATE e EMPRESA vão como números, DATA_ABATE como data\n"
    "  (AAAA-MM-DD ou dd/mm/aaaa), os outros como texto; a estação é a desta máquina\n"
    "  (ou $ClientName) e a empresa da sessão a de --company (padrão 1).\n"
    "  --preview ARQUIVO.png: desenha cada etiqueta que o layout gera, na resolução da\n"
    "  impressora da estação (203, 300 ou 600 dpi), sem precisar da impressora: a primeira\n"
    "  em ARQUIVO.png, as outras em ARQUIVO-2.png, ARQUIVO-3.png ... Com PORTA \"-\" só\n"
    "  desenha; com uma porta, imprime também. As fontes são uma sans em escala, aproximação\n"
    "  das da impressora; os comandos fora do subconjunto desenhado são listados.\n";

// --company stands without brackets here because the sheet needs it given, unlike relatorio-dia,
// where it is optional and falls back to 1.
const char* kCommandSheetUsage =
    "Uso: morva-hostdb command-sheet SERVIDOR --company N ARQUIVO.pdf\n"
    "  Grava em PDF (A4) a folha de comandos que o operador lê com o leitor: passos (F1 ...),\n"
    "  confirmação, sexo, faixas de idade, raças, gêneros, tipificações, qualidades e motivos\n"
    "  de desclassificação manual das tabelas da empresa N, cada um em Code 128 com a\n"
    "  legenda, o nome da empresa e a data.\n";

// The defaults named here are set in RunRelatorioDia: company "1" and the current date. The date
// must have ten characters, so 2024-05-01 is accepted, while 2024-5-1, with eight, is a usage
// error and gives exit code 2.
const char* kRelatorioUsage =
    "Uso: morva-hostdb relatorio-dia SERVIDOR [--date AAAA-MM-DD] [--company N] ARQUIVO.pdf\n"
    "  Grava em PDF (A4, em português) o relatório do dia de abate da empresa N (padrão: 1)\n"
    "  no dia dado (padrão: hoje): por lote, os animais, os resultados da classificação, as\n"
    "  anomalias por motivo, os relatos ao EcoTrace enviados, recusados e aguardando, e os\n"
    "  horários do primeiro e do último registro. É o mesmo relatório do painel\n"
    "  (/relatorio?data=AAAA-MM-DD&empresa=N), para um job agendado.\n";

// With the defaults given here the load covers 3 days of 120 animals, 360 in all. The last
// sentence matches main, which hands std::cerr to RunDemo for progress.
const char* kDemoUsage =
    "Uso: morva-hostdb demo SERVIDOR [--date AAAA-MM-DD] [--days N] [--animals-per-day M]\n"
    "                        [--seed S] [--force]\n"
    "  Carrega uma planta de demonstração: duas empresas e seus parâmetros, estações,\n"
    "  listas, destinos e regras, layouts de etiqueta, a configuração do EcoTrace e, por\n"
    "  dia, a escala com lotes, recebimentos, GTAs e D.I.A.s (padrão: hoje, 3 dias,\n"
    "  120 animais por dia). Os dias antes de --date já vêm abatidos. Cria o banco se\n"
    "  preciso; um banco com planta só é recriado com --force. A mesma semente dá os\n"
    "  mesmos dados. O andamento vai para a saída de erros.\n";

// The general help goes to stdout when asked for or when no command is given, and to stderr after
// an unknown command word. Its last lines document the exit codes main returns, so the two have to
// change together. A new command needs an entry here, its own text above if it has one, a help
// test and a dispatch line in main.
const char* kUsage =
    "Uso: morva-hostdb COMANDO SERVIDOR [argumentos] [opções]\n"
    "\n"
    "SERVIDOR: sqlite:CAMINHO, um caminho terminado em .db, ou postgresql://...\n"
    "\n"
    "Comandos:\n"
    "  init SERVIDOR [--force]\n"
    "      Cria o banco substituto do host (tabelas, visões, sequências, rotinas).\n"
    "      Recusa um banco que já tem tabelas, a não ser com --force (apaga tudo antes); num\n"
    "      banco de uma versão anterior, só troca o verificador da senha do papel.\n"
    "  demo SERVIDOR [--date AAAA-MM-DD] [--days N] [--animals-per-day M] [--seed S] [--force]\n"
    "      Carrega uma planta de demonstração (veja morva-hostdb demo --help).\n"
    "  ecotrace-check SERVIDOR [--company N] [--date AAAA-MM-DD]\n"
    "      Verifica se o EcoTrace responde e aceita as credenciais configuradas e lista os\n"
    "      correlacionamentos recusados do dia.\n"
    "  ecotrace-fila SERVIDOR [--company N] [--reenviar ID]\n"
    "      Lista os correlacionamentos do modo \"enviar depois\" aguardando, recusados ou\n"
    "      incompletos; --reenviar ID põe um recusado ou incompleto de volta na fila.\n"
    "  grant SERVIDOR LOGIN\n"
    "      PostgreSQL: dá a mais um login o acesso que o módulo precisa.\n"
    "  label SERVIDOR LAYOUT PORTA [nome=valor ...] [--preview ARQUIVO.png]\n"
    "      Imprime ou desenha um layout de etiqueta (veja morva-hostdb label --help).\n"
    "  command-sheet SERVIDOR --company N ARQUIVO.pdf\n"
    "      Grava a folha de códigos de barras dos comandos do operador.\n"
    "  relatorio-dia SERVIDOR [--date AAAA-MM-DD] [--company N] ARQUIVO.pdf\n"
    "      Grava o relatório do dia de abate em PDF (veja morva-hostdb relatorio-dia --help).\n"
    "  sql SERVIDOR COMANDO [nome=valor ...] [--json] [--company N]\n"
    "      Executa um comando SQL escrito como no Oracle do host, pela camada de banco do\n"
    "      módulo (papel, NLS e empresa da sessão inclusos). Os :parâmetros recebem os\n"
    "      valores nome=valor como texto (como data quando escritos AAAA-MM-DD). Mostra as\n"
    "      linhas numa tabela alinhada, ou com --json num array JSON de objetos; sem linhas,\n"
    "      o número de linhas afetadas.\n"
    "\n"
    "Opções de conexão (PostgreSQL): --user NOME, --password-file ARQUIVO (ou a variável\n"
    "MORVA_DB_PASSWORD). A senha do papel MORVA_USER vem do arquivo de configuração da\n"
    "instalação: $MORVA_ROLE_PASSWORD_FILE, ou /etc/morva/role-password (root:morva, modo 640).\n"
    "  --help     mostra esta ajuda (morva-hostdb COMANDO --help: a do comando)\n"
    "  --version  mostra a versão\n"
    "\n"
    "Saída: 0 sucesso, 1 falha (banco, arquivo, impressora, serviço; nenhuma etiqueta gerada),\n"
    "2 erro de uso (comando, opção ou argumento inválido).\n";

}  // namespace

// Parses the arguments, answers version and help requests, then passes control to one Run function
// and returns its exit code unchanged. Failures arrive as exceptions, and the handlers at the end
// turn them into a message on stderr and code 1 or 2.
int main(int argc, char** argv) {
  try {
    // Parsing sits inside the try block so that a bad option is reported by the handlers below
    // instead of ending the program with an uncaught exception.
    const morva::tool::CommandLine cl = morva::tool::ParseCommandLine(argc, argv);
    // Help wins when both options are present: "--version --help" skips this branch and prints a
    // help text.
    if (cl.Has("version") && !cl.Has("help")) {
      std::cout << "morva-hostdb " << morva::kVersao << "\n";
      return 0;
    }
    // The help tests come before the dispatch, so "init --help" prints its text and returns
    // without touching a database. The same holds for the commands tested below.
    if (cl.Has("help") && cl.command == "init") {
      std::cout << kInitUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "ecotrace-check") {
      std::cout << kEcotraceUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "ecotrace-fila") {
      std::cout << kFilaUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "grant") {
      std::cout << kGrantUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "label") {
      std::cout << kLabelUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "command-sheet") {
      std::cout << kCommandSheetUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "relatorio-dia") {
      std::cout << kRelatorioUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "demo") {
      std::cout << kDemoUsage;
      return 0;
    }
    if (cl.Has("help") && cl.command == "sql") {
      std::cout << kSqlUsage;
      return 0;
    }
    // Help for a word with no text of its own also lands here: "foo --help" prints the general
    // help and returns 0, while plain "foo" goes on to the unknown command error and returns 2.
    if (cl.command.empty() || cl.Has("help") || cl.command == "help") {
      std::cout << kUsage;
      // The same text has two outcomes: with no command and no --help the call is incomplete and
      // gives 2, while "help" or --help was a request and gives 0.
      return cl.command.empty() && !cl.Has("help") ? 2 : 0;
    }
    // Command words are compared exactly, case included, so "Init" matches none of these lines and
    // is reported as unknown.
    if (cl.command == "init") return morva::tool::RunInit(cl, std::cout);
    if (cl.command == "sql") return morva::tool::RunSql(cl, std::cout);
    if (cl.command == "grant") return morva::tool::RunGrant(cl, std::cout);
    // Progress has its own stream, so stdout can be redirected to a file without progress lines
    // mixed into it.
    if (cl.command == "demo") return morva::tool::RunDemo(cl, std::cout, std::cerr);
    if (cl.command == "label") return morva::tool::RunLabel(cl, std::cout);
    if (cl.command == "command-sheet") return morva::tool::RunCommandSheet(cl, std::cout);
    if (cl.command == "relatorio-dia") return morva::tool::RunRelatorioDia(cl, std::cout);
    if (cl.command == "ecotrace-check") return morva::tool::RunEcotraceCheck(cl, std::cout);
    if (cl.command == "ecotrace-fila") return morva::tool::RunEcotraceFila(cl, std::cout);
    // Reached when no dispatch line matched. The message and the help go to stderr, which keeps
    // stdout empty for a script that reads it.
    std::cerr << "morva-hostdb: comando desconhecido: " << cl.command << "\n" << kUsage;
    return 2;
  } catch (const morva::tool::UsageError& e) {
    // Handlers are tried from top to bottom, so this one has to stay above the std::exception
    // handler, which would report a usage error with code 1.
    std::cerr << "morva-hostdb: " << morva::TextoExibido(e.what()) << "\n(morva-hostdb --help)\n";
    return 2;
  } catch (const morva::db::DatabaseError& e) {
    // The server's text after what was being done, bounded and with its controls escaped.
    std::cerr << "morva-hostdb: " << morva::TextoExibidoEmLinhas(e.Explicacao()) << "\n";
    // Database failures share code 1 with the general handler below; they have their own handler
    // because the message comes from Explicacao() rather than what().
    return 1;
  } catch (const std::exception& e) {
    // Database errors carry the server's text: shown bounded and with its controls escaped.
    std::cerr << "morva-hostdb: " << morva::TextoExibidoEmLinhas(e.what()) << "\n";
    // Failures that are neither usage nor database errors end here, such as the unsupported
    // printer resolution raised by PreviewLabel.
    return 1;
  }
}
