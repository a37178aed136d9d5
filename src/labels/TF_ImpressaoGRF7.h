#pragma once

#include "platform/core/DataSet.h"
#include "platform/forms/TButton.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TPageControl.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::db {
class Connection;
}

namespace morva::labels {

// "Impressão Etiquetas GRF": the graphics packages (those of the layouts under scratch list
// key 99 come ticked) and the layouts; "&Arquivos" lists the files of the ticked packages for
// sending, "&Porta" chooses the port. Database errors reach the caller unchanged.
class TF_ImpressaoGRF7 : public ui::TCF_Single_Form7 {
 public:
  explicit TF_ImpressaoGRF7(db::Connection& conexao);

  forms::TButton btnConfirmar, btnPorta;
  forms::TPageControl PageControl1;
  forms::TTabSheet tabPacotes, tabLayoutsUtilizados;
  forms::TGrid grdGRF;
  forms::TButton b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao;
  forms::TGrid grdLayout;

  DataSet Q_Grf, Q_Layout, Q_ExpGRF, Q_GrfItem;

  void FormShow();
  void b_SelecionarTodosClick();
  void b_DesmarcarTodosClick();
  void b_InverterSelecaoClick();
  void btnPortaClick();
  void btnConfirmarClick();
  void B_SairClick() override;

  db::Connection& Conexao() { return conexao_; }

 private:
  void MarcaTodos(int (*regra)(const Value&));

  db::Connection& conexao_;
};

}  // namespace morva::labels
