#pragma once

#include <string>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Value.h"

namespace morva::db {
class Connection;
class Query;
}  // namespace morva::db

namespace morva::labels {

// A silent abort: its notice was already shown; callers treat it like any other failure.
class EAbortEtiqueta : public MorvaError {
 public:
  EAbortEtiqueta() : MorvaError("Operation aborted") {}
};

// The layout of one of the control point's labels, as the control point parameters give it.
struct TLayoutEtiqueta {
  Value id, ativo, novo;  // key, active flag (0 inactive, null passes), kind (1: engine layout)
  std::string porta;
  std::string avisoSemLayout;  // notice for an empty key
  std::string avisoSemSql;     // notice for an empty SQL, after "... o Layout " + key
};

// What the label parameters ID_REGISTRO_ABATE, CRACHA, DATA_ABATE and EMPRESA are bound to.
struct TChaveEtiqueta {
  Value idRegistroAbate, cracha;
  DateTime dataAbate;
  Value empresa;
};

// The control point's labels on the host database: the reprint look-ups, loading a layout
// into the print query and printing it, and undoing a registration whose label failed.
class TEtiquetasAbate {
 public:
  explicit TEtiquetasAbate(db::Connection& conexao) : c_(conexao) {}

  // The animal with the highest slaughter sequence of the date and company, with its order's
  // IMPRIMIR_ETIQUETA_COURO; no row when none. Database errors pass.
  DataSet Q_UltimaEtiqueta(const DateTime& dataAbate, double empresa);
  // The animal of that sequence on the date; no row when none. Database errors pass.
  DataSet Q_SegundaVia(const DateTime& dataAbate, double sequencia, double empresa);

  // Checks the layout (notices with font 15, no sound, then EAbortEtiqueta), puts its SQL in
  // `Q_SQL` with the label parameters it uses bound, and prints it on the layout's port with
  // the engine (kind 1) or the fixed-width export. Raises the engine's, the export's, the
  // channel's (EFalhaImpressora) and the database's errors.
  void ImprimeLayout(db::Query& Q_SQL, const TLayoutEtiqueta& layout, const TChaveEtiqueta& chave);

  // Binds the label parameters of `Q_SQL` (those its SQL uses) to the animal's key.
  static void LigaChave(db::Query& Q_SQL, const TChaveEtiqueta& chave);

  // The layout key as the notices write it: a whole number, or the text as given.
  static std::string TextoChave(const Value& id);

 private:
  db::Connection& c_;
};

}  // namespace morva::labels
