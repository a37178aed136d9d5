/*
 * Puts the state of a port's print destination into one line of text, testing the service first,
 * then the destination, then its condition.
 */
#include "labels/EstadoImpressora.h"

#include "platform/print/PrintSystem.h"

namespace morva::labels {

std::string EstadoImpressora(const std::string& porta) {
  std::optional<print::DestinationState> s;
  try {
    s = print::StateOfPort(porta);
  } catch (const std::exception&) {
    return "";
  }
  if (!s) return "";
  if (!s->reachable) return "CUPS: serviço de impressão indisponível";
  if (!s->exists) return "CUPS: nenhuma impressora padrão definida";
  std::string texto;
  if (s->stopped) texto = "impressora " + s->name + " parada";
  // A stopped printer that also refuses jobs gives "impressora zebra parada, não aceita
  // trabalhos".
  if (!s->accepting) texto += (texto.empty() ? "impressora " + s->name : ",") + " não aceita trabalhos";
  // Reasons or a message alone do not count as trouble.
  if (texto.empty()) return "";
  if (!s->reasons.empty()) texto += " (" + s->reasons + ")";
  if (!s->message.empty()) texto += ": " + s->message;
  return "CUPS: " + texto;
}

}  // namespace morva::labels
