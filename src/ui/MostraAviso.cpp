#include "ui/MostraAviso.h"

#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "ui/TF_Aviso.h"

namespace morva::ui {

void MostraAviso(const std::string& texto, int tamanhoFonte, bool somErro) {
  TF_Aviso aviso;
  aviso.lblAviso.font.size = tamanhoFonte;
  aviso.lblAviso.caption = Trim(texto);
  aviso.DisparaSomErro = somErro;
  aviso.btnSim.visible = false;
  aviso.btnNao.visible = false;
  aviso.btnOk.visible = true;
  aviso.FocusControl(&aviso.btnOk);
  forms::ScreenServices::Current().ShowModal(aviso);
}

}  // namespace morva::ui
