#include "ui/TF_Aviso.h"

#include <cstdlib>
#include <filesystem>

#include "platform/forms/ScreenServices.h"

namespace morva::ui {

using namespace forms;

TF_Aviso::TF_Aviso()
    : TForm("F_Aviso"), Panel1(this, "Panel1"), lblAviso(&Panel1, "lblAviso"), btnOk(&Panel1, "btnOk"),
      btnSim(&Panel1, "btnSim"), btnNao(&Panel1, "btnNao") {
  width = 605;
  height = 222;
  centered = true;
  Panel1.SetBounds(0, 0, 605, 222);
  Panel1.border = true;
  lblAviso.SetBounds(8, 8, 589, 166);
  lblAviso.alignment = Align::Center;
  lblAviso.wordWrap = true;
  lblAviso.font = Font{"Microsoft Sans Serif", 12, false, colors::DarkRed, true};
  for (TButton* b : {&btnOk, &btnSim, &btnNao}) {
    b->font = Font{"Times New Roman", 10, false, colors::Black, false};
    b->tabStop = true;
  }
  btnOk.caption = "&OK";
  btnOk.SetBounds(233, 186, 138, 28);
  btnOk.OnClick = [this](TControl&) {
    resposta = 1;
    modalResult = mr::Ok;
    Close();
  };
  btnSim.caption = "&Sim";
  btnSim.SetBounds(160, 186, 138, 28);
  btnSim.OnClick = [this](TControl&) {
    resposta = 6;
    modalResult = mr::Yes;
    Close();
  };
  btnNao.caption = "&Não";
  btnNao.SetBounds(306, 186, 138, 28);
  btnNao.OnClick = [this](TControl&) {
    resposta = 7;
    modalResult = mr::No;
    Close();
  };
  const char* sound = std::getenv("MORVA_ERROR_SOUND");
  PlayerErro = sound && *sound ? sound : "/usr/share/morva/Erro.wav";
  OnShow = [this](TForm&) { FormShow(); };
}

void TF_Aviso::FormShow() {
  ScreenServices& services = ScreenServices::Current();
  if (DisparaSomErro) {
    try {
      std::error_code ec;
      if (!std::filesystem::exists(PlayerErro, ec) || !services.PlayWave(PlayerErro)) services.Beep();
    } catch (...) {
      // A sound that fails is no reason to hide the notice.
    }
  }
}

}  // namespace morva::ui
