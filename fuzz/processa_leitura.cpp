// The control point screen reading arbitrary bytes from its two serial readers, with operator
// keys and timer ticks between them: a fresh screen per input, headless, on a small demo plant
// in a private SQLite file (no service integration, labels to /dev/null, no network).
// Each packet also goes through the journal's line, which must stay JSON.
//
// Input (at most 4 KiB): segments separated by 0xFF, at most 24 of them. A segment beginning
// with 'k' types the key its next byte picks; with 't' ticks every enabled timer; with 'r' its
// rest goes to reader 2 (RFID, lines ended by CR LF); any other segment goes, whole, to
// reader 1 (STX ... ETX). At most 16 packets are handled per input. MORVA_FUZZ_VERBOSE=1
// prints the screen's messages after each segment.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controlpoint/TDiarioOperador.h"
#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "integration/JsonTexto.h"
#include "platform/core/MorvaError.h"
#include "platform/db/open/OpenConnection.h"
#include "platform/forms/Keys.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TTimer.h"

namespace {

namespace fs = std::filesystem;
using morva::controlpoint::TF_PontoControleRastreabilidade1;

constexpr size_t kMaxInput = 4096;
constexpr int kMaxSegmentos = 24;
constexpr int kMaxPacotes = 16;
constexpr const char* kSenhaPapel = "senha-papel-fuzz";
const morva::DateTime kDia = morva::DateTime::FromDate(2026, 12, 15);

[[noreturn]] void Falha(const std::string& what) {
  std::fprintf(stderr, "processa_leitura: %s\n", what.c_str());
  std::abort();
}

// Memory-backed when the system has it: the file is written (and synced) on every input.
fs::path PastaRapida() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// Headless, with the lot search answered on its first lot.
class Servicos : public morva::forms::HeadlessServices {
 public:
  int RunModal(morva::forms::TForm& form) override {
    if (form.name == "F_PontoControlePesquisaLote") {
      form.modalResult = morva::forms::mr::None;
      form.MarkShown();
      auto& d = static_cast<morva::controlpoint::TF_PontoControlePesquisaLote&>(form);
      if (d.Q_PesquisaLote.RecordCount() > 0) d.Q_PesquisaLote.SetRecNo(1);
      if (!form.Closed()) d.Type(morva::forms::vk::Return);
      if (!form.Closed()) form.Close();
      return form.modalResult;
    }
    return HeadlessServices::RunModal(form);
  }
};

// The plant, made once per process (its folder removed at exit); its file is put back
// whenever an input registered an animal.
class Planta {
 public:
  Planta() {
    std::string pattern = (PastaRapida() / "morva-fuzz-tela.XXXXXX").string();
    if (!mkdtemp(pattern.data())) Falha("mkdtemp");
    pasta_ = pattern;
    static const std::string pasta = pasta_;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(pasta, ec);
    });
    const std::string senha = pasta_ + "/role-password";
    std::ofstream(senha) << kSenhaPapel << "\n";
    fs::permissions(senha, fs::perms::owner_read | fs::perms::owner_write);
    setenv("MORVA_ROLE_PASSWORD_FILE", senha.c_str(), 1);
    setenv("ClientName", "LINHA-03", 1);
    setenv("TMPDIR", pasta_.c_str(), 1);
    params_.server = "sqlite:" + Banco();
    {
      auto c = morva::db::OpenConnection(params_, true, morva::hostdb::HostDialectForLoading());
      morva::hostdb::CreateHostDatabase(*c, kSenhaPapel, false);
      morva::hostdb::DemoOptions o;
      o.date = kDia;
      o.days = 1;
      o.animalsPerDay = 12;
      morva::hostdb::LoadDemoPlant(*c, o);
      c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
      c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
    }
    fs::copy_file(Banco(), Modelo());
    morva::forms::ScreenServices::SetCurrent(&servicos_);
    library_.Open(params_, "2");
    registros_ = Registros();
  }
  void Roda(std::string_view entrada);

 private:
  std::string Banco() const { return pasta_ + "/host.db"; }
  std::string Modelo() const { return pasta_ + "/modelo.db"; }
  // What an input that registered an animal changes (a record deleted again after a failed
  // label still took an identifier).
  std::string Registros() {
    const morva::DataSet q = library_.DBXConnection().Query(
        "SELECT COUNT(*), MAX(ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE");
    return q.FieldValue(0).ToText() + "/" + q.FieldValue(1).ToText();
  }
  // Puts the plant's file back when the input confirmed an animal.
  void Restaura() {
    if (Registros() == registros_) return;
    library_.Close();
    for (const char* s : {"-wal", "-shm"}) fs::remove(Banco() + s);
    fs::copy_file(Modelo(), Banco(), fs::copy_options::overwrite_existing);
    library_.Open(params_, "2");
  }
  void Pacote(TF_PontoControleRastreabilidade1& t, const std::function<void(const std::string&)>& tela, int leitor,
              const std::string& texto);

  std::string pasta_;
  morva::db::ConnectionParams params_;
  Servicos servicos_;
  morva::TGlobal_Library library_;
  std::string registros_;
  int pacotes_ = 0;
  const bool verboso_ = std::getenv("MORVA_FUZZ_VERBOSE") != nullptr;
};

// Runs one step as the event loop does: a failure is shown to the operator, not raised.
template <typename F>
void Evento(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

// A packet as the screen's reader hands it on (`tela`), then its journal line.
void Planta::Pacote(TF_PontoControleRastreabilidade1& t, const std::function<void(const std::string&)>& tela,
                    int leitor, const std::string& texto) {
  if (++pacotes_ > kMaxPacotes) return;
  Evento([&] { tela(texto); });
  const std::string linha =
      morva::controlpoint::TDiarioOperador::Linha(t, kDia, leitor == 1 ? "leitor1" : "leitor2", texto);
  try {
    (void)morva::LeJSON(linha);
  } catch (const morva::MorvaError& e) {
    Falha("journal line is not JSON: " + std::string(e.what()) + ": " + linha);
  }
}

void Planta::Roda(std::string_view entrada) {
  pacotes_ = 0;
  {
    auto t = std::make_unique<TF_PontoControleRastreabilidade1>(library_.DBXConnection());
    t->relogioServidor = [](morva::db::Connection&) { return morva::DateTime(kDia.Days() + 0.4); };
    Evento([&] { servicos_.Show(*t); });
    t->DefinePortaImpressora("/dev/null");
    t->DefinePortaImpressoraCouro("/dev/null");
    auto& leitor1 = t->LeitoresDaEstacao().ComDataPacket;
    auto& leitor2 = t->LeitoresDaEstacao().ComDataPacketRFID;
    leitor1.splitter.SetStartString("\x02");
    leitor1.splitter.SetEndString("\x03");
    leitor2.splitter.SetStartString("");
    leitor2.splitter.SetEndString("\r\n");
    leitor1.OnPacket = [&, tela = leitor1.OnPacket](const std::string& p) { Pacote(*t, tela, 1, p); };
    leitor2.OnPacket = [&, tela = leitor2.OnPacket](const std::string& p) { Pacote(*t, tela, 2, p); };

    static const int kTeclas[] = {
        morva::forms::vk::Return, morva::forms::vk::Escape, morva::forms::vk::Tab,      morva::forms::vk::F1,
        morva::forms::vk::F1 + 1, morva::forms::vk::F1 + 2, morva::forms::vk::F1 + 3,   morva::forms::vk::F1 + 4,
        morva::forms::vk::F1 + 5, morva::forms::vk::F1 + 6, morva::forms::vk::F1 + 7,   morva::forms::vk::F1 + 8,
        morva::forms::vk::F1 + 9, morva::forms::vk::F1 + 10, morva::forms::vk::F1 + 11, '0', '1', '2', 'S'};
    size_t pos = 0;
    for (int n = 0; n < kMaxSegmentos && pos <= entrada.size(); ++n) {
      size_t fim = entrada.find('\xFF', pos);
      if (fim == std::string_view::npos) fim = entrada.size();
      const std::string segmento(entrada.substr(pos, fim - pos));
      pos = fim + 1;
      if (segmento.empty()) continue;
      if (segmento[0] == 'k' && segmento.size() > 1) {
        const int tecla = kTeclas[static_cast<unsigned char>(segmento[1]) % std::size(kTeclas)];
        Evento([&] { t->Type(tecla); });
      } else if (segmento[0] == 't') {
        for (morva::forms::TTimer* timer : t->Timers())
          if (timer->enabled) Evento([&] { t->DispatchTimer(*timer); });
      } else if (segmento[0] == 'r') {
        Evento([&] { leitor2.Feed(segmento.substr(1)); });
      } else {
        Evento([&] { leitor1.Feed(segmento); });
      }
      if (library_.DBXConnection().InTransaction()) Falha("a transaction stays open after an event");
      if (verboso_)
        std::fprintf(stderr, "  [%s] step %d: %s | %s\n", segmento.c_str(), t->Operacao().atalhoAcionado,
                     t->LinhaMensagem().caption.c_str(), t->LinhaMensagemTecnica().caption.c_str());
    }
  }
  Restaura();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static Planta* planta = new Planta();  // lives to the end of the process
  planta->Roda(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
