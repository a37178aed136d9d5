#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MorvaError.h"

#include "platform/db/ConnectionParams.h"

namespace morva {
class DataSet;
class DateTime;
namespace db {
class Connection;
}
}

namespace morva::tool {

// A command line the tool cannot read (exit code 2, other failures 1).
class UsageError : public MorvaError {
 public:
  using MorvaError::MorvaError;
};

// One command line: the command word, its positional arguments and its options.
struct CommandLine {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> options;  // --name[=value]
  bool Has(const std::string& name) const;
  std::string Option(const std::string& name, const std::string& fallback = {}) const;
};

// Parses argv: options may stand anywhere; those that take a value accept "--name value" and
// "--name=value". Raises MorvaError on an unknown option or a missing value.
CommandLine ParseCommandLine(int argc, char** argv);

// The server login: user from --user, password from --password-file or $MORVA_DB_PASSWORD.
db::ConnectionParams Login(const CommandLine& cl, const std::string& server);
// --company as the code of a company, a whole number (`fallback` when absent); UsageError
// otherwise.
std::string CompanyOption(const CommandLine& cl, const std::string& fallback);

// Each returns the process exit code; errors raise MorvaError.
int RunInit(const CommandLine& cl, std::ostream& out);
int RunSql(const CommandLine& cl, std::ostream& out);
int RunGrant(const CommandLine& cl, std::ostream& out);
int RunEcotraceCheck(const CommandLine& cl, std::ostream& out);
// ecotrace-fila SERVER [--company N] [--reenviar ID]: the "enviar depois" outbox rows waiting,
// refused and incomplete, with their texts; --reenviar puts a refused or incomplete one back.
int RunEcotraceFila(const CommandLine& cl, std::ostream& out);
// The company's records of the day whose correlation the service refused (their last log row of
// the day is not "Executada"), and the reports sent for records removed after their label failed.
void ListaRelatosDoDia(db::Connection& c, int empresa, const DateTime& dia, std::ostream& out);
// With --preview FILE.png also (PORT "-": only) draws each label program at the station's
// printer resolution, one picture per program (FILE-2.png ... when there are several).
int RunLabel(const CommandLine& cl, std::ostream& out);
// command-sheet SERVER --company N FILE.pdf: the A4 sheet of every scanned command.
int RunCommandSheet(const CommandLine& cl, std::ostream& out);
int RunDemo(const CommandLine& cl, std::ostream& out, std::ostream& progress);
// relatorio-dia SERVER [--date YYYY-MM-DD] [--company N] FILE.pdf: the day's report (the
// panel's /relatorio) as an A4 PDF.
int RunRelatorioDia(const CommandLine& cl, std::ostream& out);

// Rows as an aligned text table (a header, a rule, one line per row).
std::string FormatTable(const DataSet& rows);
// Rows as one JSON array of objects: numbers as numbers, dates as "yyyy-mm-dd hh:nn:ss".
std::string FormatJson(const DataSet& rows);

}  // namespace morva::tool
