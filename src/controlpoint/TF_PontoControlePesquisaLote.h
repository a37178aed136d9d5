#pragma once

#include "controlpoint/ConsultasLote.h"
#include "platform/core/DataSet.h"
#include "platform/forms/TButton.h"
#include "platform/forms/TGrid.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::db {
class Connection;
}

namespace morva::controlpoint {

// The lot search dialog: the company's lots of a slaughter date; the current row is the
// chosen lot.
class TF_PontoControlePesquisaLote : public ui::TCF_Single_Form7 {
 public:
  explicit TF_PontoControlePesquisaLote(db::Connection& conexao);

  forms::TButton B_Ok;
  forms::TGrid gridLotes;
  DataSet Q_PesquisaLote;

  // :EMPRESA and :DATA_ABATE of the query.
  void SetParametros(int64_t empresa, const DateTime& dataAbate);
  // Runs the query (database errors reach the caller); the cursor on the first lot.
  void Abre();

  void B_OkClick();
  void B_SairClick() override;
  void gridLotesDblClick() { B_Ok.Click(); }
  void FormKeyDown(int& key, forms::Shift shift);

 private:
  TConsultasLote consultas_;
  int64_t empresa_ = 0;
  DateTime dataAbate_;
};

}  // namespace morva::controlpoint
