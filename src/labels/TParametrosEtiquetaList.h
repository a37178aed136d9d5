#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labels/TParametrosEtiqueta.h"

namespace morva::db {
class Connection;
class Query;
}  // namespace morva::db

namespace morva::labels {

// The declared parameters of one print request (the list owns its records) and the layout
// engine that prints with them.
class TParametrosEtiquetaList {
 public:
  explicit TParametrosEtiquetaList(db::Connection& connection);
  ~TParametrosEtiquetaList();

  // Appends a record; returns its index.
  int Add(std::unique_ptr<TParametrosEtiqueta> record);
  TParametrosEtiqueta* Get(int index) const;
  TParametrosEtiqueta* Items(int index) const { return Get(index); }
  int Count() const { return static_cast<int>(records_.size()); }
  // The first record whose name equals the given one, both upper-cased with the locale's
  // rules; nullptr when none.
  TParametrosEtiqueta* GetParam(const std::string& nome) const;
  TParametrosEtiqueta* Params(const std::string& nome) const { return GetParam(nome); }

  // Prints a layout of the engine kind (NOVO_LAYOUT = 1) for the station's printer
  // resolution: one label program per row of the layout's query (or of `sql` when not empty),
  // placeholders filled from the row, each sent with EnviarImpressora. Returns true once every
  // row was sent; raises MorvaError with the layout checks' messages, the undeclared
  // parameter's message, the database's or the printer channel's errors. From the query on,
  // the layout's use is recorded however it ends.
  bool ImprimirLayout(const std::string& porta, const std::string& sql, double idLayout);

  // The station name used for the printer resolution (NomeEstacao by default).
  std::function<std::string()> nomeEstacao;
  // Where each finished program goes (EnviarImpressora to the port by default; the label
  // preview keeps the programs instead).
  std::function<void(const std::string& programa, const std::string& porta)> envio;
  // The printer resolution code ("1", "2", "3") to write for; empty: the station's.
  std::string codigoResolucao;
  // False for a picture of a label already printed (the panel only reads): the layout's use
  // is not recorded.
  bool registraUso = true;

 private:
  db::Connection& connection_;
  std::vector<std::unique_ptr<TParametrosEtiqueta>> records_;
};

// Declares every parameter of the caller's query (name, type, current value), prints with
// ImprimirLayout and returns what it returned.
bool ImprimirEtiquetaLayout(db::Connection& connection, db::Query& query, const std::string& porta,
                            const std::string& sql, double idLayout);
// The same, each program handed to `envio` instead of the port.
bool ImprimirEtiquetaLayout(db::Connection& connection, db::Query& query, const std::string& porta,
                            const std::string& sql, double idLayout,
                            const std::function<void(const std::string& programa, const std::string& porta)>& envio);

// Records the layout's use through the host's procedure; its database error propagates.
void SetarDataUtilizacao(db::Connection& connection, double idLayout);

}  // namespace morva::labels
