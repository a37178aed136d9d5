#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controlpoint/EstadoPontoControle.h"
#include "controlpoint/RegraLote.h"
#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

namespace morva::db {
class Connection;
}

namespace morva::controlpoint {

// An ear-tag reading as the screen holds it when the reading arrives: plain values, no widget.
struct TEntradaLeitura {
  std::string numero;             // the number to look up (ResolveNumeroBrinco's)
  DateTime dataAbate;
  std::optional<TVagaLote> lote;  // the lot taking animals (none: no lot chosen)
  bool escala = false;            // the lot follows the slaughter schedule
  std::string siglaDestino;       // the lot's destination, for the pre-slaughter reasons
  TSiglaRastreabilidade siglas;   // the lot's acronyms
};

// How the message line shows a text.
enum class TCorMensagem { Atual, Branca, Vermelha };

// What the reading identified, or why it refused.
struct TAnimalLido {
  enum class Resultado {
    Identificado,  // `leuBrinco`: the animal is read
    Aviso,         // a message and nothing read (no lot, a full lot, an empty number)
    Recusa,        // refused: the ear-tag field back to "?", the ear-tag step armed
  };
  Resultado resultado = Resultado::Aviso;
  std::string mensagem;
  TCorMensagem cor = TCorMensagem::Atual;
  int passo = 0;  // the step to arm (0: unchanged)

  // Identified: the number, whether it is the lot's acronym, the document (idDIA null: none;
  // then the document checks are marked), its pre-slaughter reasons, and the classification
  // recorded at the lot's pen (empty: none).
  std::string numero;
  bool sigla = false;
  TDia documento;
  bool desclassificadoPreAbate = false;
  std::vector<TAnomaliaItem> preAbate;
  DataSet curral;

  bool Identificado() const { return resultado == Resultado::Identificado; }
};

// The ear-tag reading's rules (the lot, the document and its lot, duplicates of the date and
// the lot, pre-slaughter reasons, the pen's classification) and the RFID tag's: reads only,
// nothing written, no widget. Reads that do not depend on each other go to the database
// together. Database errors reach the caller.
class TLeituraAnimal {
 public:
  explicit TLeituraAnimal(db::Connection& conexao) : c_(conexao) {}

  TAnimalLido LeBrinco(const TEntradaLeitura& e);

  // An RFID tag already used in the lot: the refusal's message; "" when the tag may be used.
  std::string ChecaRFID(const Value& idLoteAbate, const Value& tag);
  // A refused tag blocks the confirmation until another tag passes or its clearing ends.
  static constexpr const char* kRFIDLido = "O Identificador RFID já foi lido neste lote!";

 private:
  db::Connection& c_;
};

}  // namespace morva::controlpoint
