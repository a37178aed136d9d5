// relatorio-dia: the day's report of a company as an A4 PDF, for a scheduled job; the same
// report the supervisor's panel gives at /relatorio.
#include <ostream>

#include "hostdb/HostRoutines.h"
#include "platform/core/DateTime.h"
#include "platform/core/PrivateFiles.h"
#include "platform/db/open/OpenConnection.h"
#include "tools/morva-hostdb/Commands.h"
#include "tools/morva-painel/Rastreio.h"

namespace morva::tool {

int RunRelatorioDia(const CommandLine& cl, std::ostream& out) {
  if (cl.args.size() != 2)
    throw UsageError("Uso: morva-hostdb relatorio-dia SERVIDOR [--date AAAA-MM-DD] [--company N] ARQUIVO.pdf");
  DateTime dia = DateTime::Now().DateOnly();
  if (cl.Has("date")) {
    const auto d = DateTime::ParseIso(cl.Option("date"));
    if (!d || cl.Option("date").size() != 10) throw UsageError("--date espera AAAA-MM-DD: " + cl.Option("date"));
    dia = d->DateOnly();
  }
  const std::string codigo = CompanyOption(cl, "1");
  // The panel's session: only reads, so the panel's read-only login is enough.
  auto c = db::OpenConnection(Login(cl, cl.args[0]), false, hostdb::HostDialectForLoading());
  const std::string pdf = painel::RelatorioPdf(*c, dia, std::stoi(codigo), DateTime::Now());
  GravaArquivoSemSeguirLinks(cl.args[1], pdf, 0644);
  out << "Relatório do dia " << dia.ToDateText() << " da empresa " << codigo << " gravado em " << cl.args[1] << "\n";
  return 0;
}

}  // namespace morva::tool
