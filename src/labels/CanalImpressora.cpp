/*
 * Sends text to a printer port in three ways: a whole label in one call, line by line, or as
 * flushed graphics text. Each prepares the port, opens it, writes and closes. The first two turn
 * port errors into EFalhaImpressora through Falha, which also logs them; the graphics mode answers
 * false when opening fails and lets later port errors through unchanged.
 */
#include "labels/CanalImpressora.h"

#include "labels/EFalhaImpressora.h"
#include "platform/core/LogSistema.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/print/CodePage.h"
#include "platform/print/PrinterPort.h"
#include "platform/serial/PortNames.h"

namespace morva::labels {
namespace {

// Every failure of a printer port is raised here: told to the system log too, with the
// system's own reason when there is one.
EFalhaImpressora Falha(const std::string& texto, const std::string& porta, const std::string& motivo = "") {
  RegistraLogSistema(PrioridadeLog::Erro, "Falha de impressão na porta " + porta + ": " + texto +
                                              (motivo.empty() || motivo == texto ? "" : " (" + motivo + ")"));
  return EFalhaImpressora(texto, porta);
}

}  // namespace

void EnviarImpressora(const std::string& texto, const std::string& porta) {
  EnviarImpressora(texto, porta, print::PrinterPort::Prepare);
}

void EnviarImpressora(const std::string& texto, const std::string& porta,
                      const std::function<std::unique_ptr<print::PrinterPort>(const std::string&)>& prepara) {
  if (Trim(texto).empty()) return;
  std::unique_ptr<print::PrinterPort> port;
  try {
    port = prepara(porta);
  } catch (const std::exception& e) {
    throw Falha("Problemas ao abrir conexão com a porta " + porta + " da impressora !", porta, e.what());
  }
  try {
    port->Open();
  } catch (const std::exception& e) {
    throw Falha("Problemas ao abrir a porta " + porta + " da impressora !", porta, e.what());
  }
  std::string writeFailed;
  try {
    port->Write(texto);
    port->Write("\r\n");
  } catch (const std::exception& e) {
    // Kept instead of thrown, so that the port is still closed below. This reason goes only to the
    // log; the exception carries the fixed text.
    writeFailed = std::string("falha ao escrever: ") + e.what();
  }
  try {
    port->Close();
  } catch (const std::exception& e) {
    // After a failed write a close error is dropped, because the write is the failure to report.
    if (writeFailed.empty()) throw Falha("Problemas ao fechar a conexão com a impressora !", porta, e.what());
  }
  if (!writeFailed.empty()) throw Falha("Problemas ao enviar dados para a impressora !", porta, writeFailed);
}

ImpressoraLinhas::ImpressoraLinhas() : codePage_(print::PrinterCodePage()) {}
ImpressoraLinhas::~ImpressoraLinhas() = default;

// The system's text, unchanged, as a channel failure of this port.
template <typename F>
static void NoCanal(const std::string& porta, F&& f) {
  try {
    f();
  } catch (const EFalhaImpressora&) {
    // Already logged when Falha built it; wrapping it again would log it twice.
    throw;
  } catch (const std::exception& e) {
    throw Falha(e.what(), porta);
  }
}

void ImpressoraLinhas::Abre(const std::string& porta) {
  porta_ = porta;
  NoCanal(porta_, [&] {
    // port_ is set before Open, so after a failed Open a call to Fecha still closes it.
    port_ = print::PrinterPort::Prepare(porta);
    port_->Open();
  });
}

void ImpressoraLinhas::EscreveLinha(const std::string& linha) {
  if (!port_) throw MorvaError("Porta de impressão fechada");
  // Only the line is converted from UTF-8; CR LF is added afterwards.
  NoCanal(porta_, [&] { port_->Write(print::ToCodePage(linha, codePage_) + "\r\n"); });
}

void ImpressoraLinhas::Fecha() {
  if (!port_) return;
  // Taking the port out first leaves this object closed even when Close throws, and a second Fecha
  // does nothing.
  std::unique_ptr<print::PrinterPort> p = std::move(port_);
  NoCanal(porta_, [&] { p->Close(); });
}

ImpressoraGrafica::ImpressoraGrafica() = default;
ImpressoraGrafica::~ImpressoraGrafica() = default;

bool ImpressoraGrafica::Abre(const std::string& porta) {
  try {
    // HostDeviceName serves only the comparison; any port other than PRN is prepared under the
    // name the caller gave.
    port_ = print::PrinterPort::Prepare(serial::HostDeviceName(porta) == "PRN" ? "TSPRN" : porta);
    port_->Open();
    return true;
  } catch (const std::exception&) {
    // Without this a port that failed to open would pass the check in Escreve.
    port_.reset();
    return false;
  }
}

void ImpressoraGrafica::Escreve(const std::string& texto) {
  if (!port_) throw MorvaError("Porta de impressão fechada");
  port_->Write(texto);
  port_->Flush();
}

void ImpressoraGrafica::Fecha() {
  if (!port_) return;
  std::unique_ptr<print::PrinterPort> p = std::move(port_);
  p->Close();
}

}  // namespace morva::labels
