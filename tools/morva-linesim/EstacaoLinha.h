#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morva::linesim {

// One workstation of the line: its two readers as pseudo-terminals (the module opens the
// other end by its device path, as a real serial port), the real control point in a
// morva-host process of its own, and the operator's journal that process writes.
class EstacaoLinha {
 public:
  // Framing of the packets, as the station's row declares it.
  static constexpr const char* kInicio1 = "\x02";
  static constexpr const char* kFim1 = "\x03";
  static constexpr const char* kFim2 = "\r\n";

  // Creates the readers and the empty journal in `pasta`; raises MorvaError when it cannot.
  EstacaoLinha(int numero, const std::string& pasta);
  ~EstacaoLinha();
  EstacaoLinha(const EstacaoLinha&) = delete;
  EstacaoLinha& operator=(const EstacaoLinha&) = delete;

  int numero() const { return numero_; }
  // The station name (the host's ClientName): LINESIM-01, LINESIM-02, ...
  const std::string& nome() const { return nome_; }
  // The device path of reader 1 or 2.
  const std::string& porta(int leitor) const { return leitor == 1 ? porta1_ : porta2_; }
  const std::string& diario() const { return diario_; }

  // Starts morva-host on the connection file with `ambiente` added ("NAME=value"; again after
  // Encerra, for another company, on the same readers and journal) and returns
  // once it says the screen is open. Raises MorvaError with the end of its output when it
  // stops first or takes longer than a minute.
  void Inicia(const std::string& host, const std::string& conexao, const std::vector<std::string>& ambiente);

  // The journal line of one reading and what the screen wrote before it.
  struct Resposta {
    nlohmann::json linha;
    std::vector<nlohmann::json> antes;  // other events journaled meanwhile (a label failure, a timer)
    double ms = 0;                      // packet written -> line journaled
    std::string Mensagem() const;       // the message line's text
    std::string Tecnica() const;        // the technical line's text
  };
  // Writes one packet into reader 1 or 2 and waits for the journal line of that reading.
  // Raises MorvaError when the screen's process has ended or gives no answer in two minutes.
  Resposta Envia(int leitor, const std::string& texto);

  // Closes the screen as the host's stop signal does and waits for the process (killed when it
  // takes more than 20 s). Returns its exit status.
  int Encerra();

 private:
  std::vector<nlohmann::json> LinhasNovas();
  bool Vivo();

  int numero_;
  std::string nome_, pasta_, diario_, log_;
  int mestre1_ = -1, mestre2_ = -1;
  std::string porta1_, porta2_;
  pid_t pid_ = -1;
  int status_ = -1;
  int fdDiario_ = -1, inotify_ = -1;
  std::string pendente_;
};

}  // namespace morva::linesim
