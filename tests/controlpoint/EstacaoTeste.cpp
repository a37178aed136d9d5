// morva-estacao-teste: one workstation of the slaughter line, headless, for the tests that need
// several stations (processes, each its own connection) or a station killed at any moment.
// It opens the control point's screen on its form model, takes the day's lot (the schedule's,
// or the first of the lot dialog), points both labels at a port (a file), and
// registers animals one after another through reader 1 as an operator's scanner sends them:
// the ear tag, then the line's further readings (commands such as "DMCONTUSAO"), then the
// confirm command "900000".
//
// Standard output, one line per event, each flushed at once:
//   PRONTA lote=<lot number> seq=<next sequence>
//   LENDO <k> <ear tag> <t>                  before the k-th animal's first reading
//   CONFIRMADO <k> <record id> <sequence> <ear tag> <t>   the screen showed "CONFIRMADO!"
// (<t>: seconds of the machine's monotonic clock, which the tests' own steady clock reads)
//   RECUSADO <k> <ear tag> na leitura|na confirmação | <message> | <technical message>
//            (message "erro": a failure the host's standard error box would show, its text after)
//   FIM confirmados=<n> recusados=<m>
// A CONFIRMADO line is the acknowledgement: it is written only after the screen said
// "CONFIRMADO!", so a station killed in between leaves at most its last LENDO animal
// registered without one.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "platform/core/DateTime.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/ScriptedServices.h"
#include "ui/TF_Aviso.h"
#include "tests/support/Componente.h"

namespace {

using namespace morva;
using controlpoint::TF_PontoControleRastreabilidade1;

struct Opcoes {
  db::ConnectionParams params;
  std::string empresa = "2";
  std::string estacao = "LINHA-03";
  std::string data;         // YYYY-MM-DD; empty: the server's clock
  std::string leituras;     // file: one animal per line, its readings separated by blanks
  std::string portaEtiqueta;
  int animais = -1;         // at most this many (all of the file, or of the lot, when negative)
};

std::string Agora() {
  return std::to_string(
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void Linha(const std::string& s) {
  // One write per line: a reader of the pipe never sees half a line from a killed station.
  const std::string l = s + "\n";
  if (write(STDOUT_FILENO, l.data(), l.size()) < 0) std::exit(1);
}

[[noreturn]] void Uso(const std::string& erro) {
  std::cerr << "morva-estacao-teste: " << erro << "\n"
            << "uso: morva-estacao-teste --server SERVER [--company N] [--station NOME] [--date AAAA-MM-DD]\n"
               "       [--readings ARQUIVO] [--animals N] [--label-port ARQUIVO] [--user LOGIN]\n";
  std::exit(2);
}

Opcoes LeOpcoes(int argc, char** argv) {
  Opcoes o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto valor = [&]() -> std::string {
      if (i + 1 >= argc) Uso(a + " sem valor");
      return argv[++i];
    };
    if (a == "--server") o.params.server = valor();
    else if (a == "--company") o.empresa = valor();
    else if (a == "--station") o.estacao = valor();
    else if (a == "--date") o.data = valor();
    else if (a == "--readings") o.leituras = valor();
    else if (a == "--label-port") o.portaEtiqueta = valor();
    else if (a == "--user") o.params.user = valor();
    else if (a == "--animals") {
      try {
        o.animais = std::stoi(valor());
      } catch (...) {
        Uso("--animals precisa de um número");
      }
    } else {
      Uso("opção desconhecida: " + a);
    }
  }
  if (o.params.server.empty()) Uso("--server é obrigatório");
  if (const char* senha = std::getenv("MORVA_DB_PASSWORD")) o.params.password = senha;
  return o;
}

DateTime Data(const std::string& texto) {
  int a = 0, m = 0, d = 0;
  if (std::sscanf(texto.c_str(), "%d-%d-%d", &a, &m, &d) != 3) Uso("data inválida: " + texto);
  return DateTime::FromDate(a, m, d);
}

// The animals to register: the file's lines, or the lot's documents not yet registered.
std::vector<std::vector<std::string>> Animais(const Opcoes& o, TF_PontoControleRastreabilidade1& tela,
                                              db::Connection& c) {
  std::vector<std::vector<std::string>> animais;
  if (!o.leituras.empty()) {
    std::ifstream f(o.leituras);
    if (!f) throw std::runtime_error("não foi possível ler " + o.leituras);
    for (std::string linha; std::getline(f, linha);) {
      std::istringstream in(linha);
      std::vector<std::string> leituras;
      for (std::string l; in >> l;) leituras.push_back(l);
      if (!leituras.empty()) animais.push_back(std::move(leituras));
    }
  } else {
    const DataSet docs = c.Query(
        "SELECT D.NUMERO_DIA FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
        " WHERE EXISTS (SELECT 1 FROM MORVA_PEC.ITEM_RECEBIMENTO_GADO I JOIN MORVA_PEC.LOTE_ABATE_CURRAL C "
        "                 ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
        "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO AND C.ID_LOTE_ABATE = :L) "
        "   AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.ID_DIA = D.ID_DIA) "
        " ORDER BY D.ID_DIA",
        {{"L", tela.Registro().idLoteAbate}});
    for (int r = 0; r < docs.RecordCount(); ++r) animais.push_back({docs.TextAt(r, 0)});
  }
  if (o.animais >= 0 && static_cast<int>(animais.size()) > o.animais) animais.resize(o.animais);
  return animais;
}

int Executa(const Opcoes& o) {
  setenv("ClientName", o.estacao.c_str(), 1);
  test::ScriptedServices services;
  services.onModal = [](forms::TForm& f) {
    if (f.name == "F_Aviso") {
      auto& a = static_cast<ui::TF_Aviso&>(f);
      std::cerr << "aviso: " << a.lblAviso.caption << "\n";
      f.DispatchClick(a.btnOk);
    } else if (f.name == "F_PontoControlePesquisaLote") {
      auto& d = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(f);
      d.Q_PesquisaLote.SetRecNo(1);  // the day's first lot
      d.Type(forms::vk::Return);
    }
  };
  TGlobal_Library library;
  library.Open(o.params, o.empresa);
  db::Connection& c = library.DBXConnection();
  TF_PontoControleRastreabilidade1 tela(c);
  if (!o.data.empty()) {
    const DateTime dia = Data(o.data);
    tela.relogioServidor = [dia](db::Connection&) { return DateTime(dia.Days() + 0.4); };
  }
  services.Show(tela);
  if (!o.portaEtiqueta.empty()) {
    // The printer dialog offers the host's port names only; a file is the station's setting.
    tela.DefinePortaImpressora(o.portaEtiqueta);
    tela.DefinePortaImpressoraCouro(o.portaEtiqueta);
  }
  if (!tela.Operacao().selecionouLoteAbate) tela.Type(forms::vk::F1 + 2);
  if (!tela.Operacao().selecionouLoteAbate) throw std::runtime_error("nenhum lote: " + tela.LinhaMensagem().caption);
  Linha("PRONTA lote=" + tela.Registro().numeroLoteAbate.ToText() +
        " seq=" + test::Componente<forms::TLabel>(tela, "lblSequenciaAbate").caption);

  const auto animais = Animais(o, tela, c);
  const DateTime data = test::AcessoTela::DataAbate(tela);
  int confirmados = 0, recusados = 0;
  for (size_t k = 0; k < animais.size(); ++k) {
    const std::vector<std::string>& leituras = animais[k];
    const std::string& brinco = leituras.front();
    const std::string n = std::to_string(k + 1);
    Linha("LENDO " + n + " " + brinco + " " + Agora());
    auto leitor = [&tela](const std::string& texto) { tela.LeitoresDaEstacao().ComDataPacket.OnPacket(texto); };
    bool leu = false;
    try {
      if (tela.Operacao().atalhoAcionado != controlpoint::passo::Brinco) leitor("F2");
      leitor(brinco);
      leu = tela.Operacao().leuBrinco;
      if (leu) {
        for (size_t i = 1; i < leituras.size(); ++i) leitor(leituras[i]);
        leitor("900000");
      }
    } catch (const std::exception& e) {
      // What the host's standard error box shows; the operator goes on with the next animal.
      std::string texto = e.what();
      for (char& ch : texto)
        if (ch == '\n' || ch == '\t') ch = ' ';
      ++recusados;
      Linha("RECUSADO " + n + " " + brinco + (leu ? " na confirmação" : " na leitura") + " | erro | " + texto);
      continue;
    }
    if (tela.LinhaMensagem().caption != "CONFIRMADO!") {
      ++recusados;
      Linha("RECUSADO " + n + " " + brinco + (leu ? " na confirmação" : " na leitura") + " | " +
            tela.LinhaMensagem().caption + " | " + tela.LinhaMensagemTecnica().caption);
      continue;
    }
    const DataSet r = c.Query(
        "SELECT ID_REGISTRO_ABATE, SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE "
        "WHERE DATA_ABATE = :D AND NUMERO_BRINCO = :B AND CODIGO_EMPRESA = :E",
        {{"D", Value(data.DateOnly())}, {"B", Value(brinco)}, {"E", Value(static_cast<int64_t>(std::stoll(o.empresa)))}});
    if (r.RecordCount() != 1) throw std::runtime_error("CONFIRMADO! sem um registro de " + brinco);
    ++confirmados;
    Linha("CONFIRMADO " + n + " " + r.FieldValue(0).ToText() + " " + r.FieldValue(1).ToText() + " " + brinco + " " +
          Agora());
  }
  Linha("FIM confirmados=" + std::to_string(confirmados) + " recusados=" + std::to_string(recusados));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Opcoes o = LeOpcoes(argc, argv);
  try {
    return Executa(o);
  } catch (const std::exception& e) {
    std::cerr << "morva-estacao-teste: " << e.what() << "\n";
    return 1;
  }
}
