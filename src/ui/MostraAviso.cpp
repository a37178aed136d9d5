#include "ui/MostraAviso.h"

#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "ui/TF_Aviso.h"

namespace morva::ui {

namespace {
struct Observacao {
  const void* dono = nullptr;
  std::function<void(const std::string&)> observador;
};
Observacao& Atual() {
  static Observacao o;
  return o;
}
}  // namespace

void ObservaAvisos(const void* dono, std::function<void(const std::string&)> observador) {
  Atual() = Observacao{dono, std::move(observador)};
}

void DeixaDeObservarAvisos(const void* dono) {
  if (Atual().dono == dono) Atual() = Observacao{};
}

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
  if (const auto observador = Atual().observador) observador(aviso.lblAviso.caption);
}

}  // namespace morva::ui
