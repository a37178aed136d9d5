#pragma once

#include <functional>
#include <memory>
#include <string>

namespace morva::print {
class PrinterPort;
}

namespace morva::labels {

// Sends one label program: UTF-8, followed by CR LF, in one open-write-close cycle. A text
// that is empty once trimmed sends nothing. Raises MorvaError with the message of the step
// that failed ("Problemas ao abrir conexão com a porta X da impressora !", "Problemas ao
// abrir a porta X da impressora !", "Problemas ao enviar dados para a impressora !",
// "Problemas ao fechar a conexão com a impressora !") as EFalhaImpressora; a failed write is reported even when
// the close fails too.
void EnviarImpressora(const std::string& texto, const std::string& porta);
// The same through a given way of preparing the port (tests use failing ports).
void EnviarImpressora(const std::string& texto, const std::string& porta,
                      const std::function<std::unique_ptr<print::PrinterPort>(const std::string&)>& prepara);

// The line mode of the fixed-width export: each line in the printer code page plus CR LF.
// Errors carry the system's text unchanged, as EFalhaImpressora.
class ImpressoraLinhas {
 public:
  ImpressoraLinhas();
  ~ImpressoraLinhas();
  void Abre(const std::string& porta);
  void EscreveLinha(const std::string& linha);
  void Fecha();

 private:
  std::unique_ptr<print::PrinterPort> port_;
  std::string codePage_;
  std::string porta_;
};

// The graphics mode: UTF-8 text without a line end, flushed. "PRN" is the system printer too.
class ImpressoraGrafica {
 public:
  ImpressoraGrafica();
  ~ImpressoraGrafica();
  // False when the port cannot be opened (nothing raised).
  bool Abre(const std::string& porta);
  // Raises the system's error.
  void Escreve(const std::string& texto);
  void Fecha();

 private:
  std::unique_ptr<print::PrinterPort> port_;
};

}  // namespace morva::labels
