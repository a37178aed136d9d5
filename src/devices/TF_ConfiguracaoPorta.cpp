/*
 * Builds a dialog that edits one serial::SerialSettings through six combo boxes. The constructor
 * fills the lists and lays out the rows, Mostra copies settings into the controls, and Lida turns
 * the controls back into settings. MostraConfiguracaoPorta runs these in that order around a modal
 * show and touches the caller's settings only after OK. List positions stand for the enum values
 * in both directions, so the order of the list texts is part of the data format.
 */
#include "devices/TF_ConfiguracaoPorta.h"

#include "platform/core/MorvaError.h"
#include "platform/forms/ScreenServices.h"

namespace morva::devices {

using namespace forms;

namespace {
// The position of each text is cast to and from serial::Parity, so reordering or inserting here
// changes the value that gets stored; the two lists below are tied to their enums likewise.
const char* kParidades[] = {"Nenhuma", "Par", "Ímpar", "Marca", "Espaço"};
const char* kFluxos[] = {"Nenhum", "Hardware", "Software"};
const char* kParadas[] = {"1", "1,5", "2"};
}  // namespace

TF_ConfiguracaoPorta::TF_ConfiguracaoPorta()
    : TForm("F_ConfiguracaoPorta"),
      lblPorta(this, "lblPorta"), lblVelocidade(this, "lblVelocidade"), lblBitsDados(this, "lblBitsDados"),
      lblBitsParada(this, "lblBitsParada"), lblParidade(this, "lblParidade"),
      lblControleFluxo(this, "lblControleFluxo"), cbPorta(this, "cbPorta"), cbVelocidade(this, "cbVelocidade"),
      cbBitsDados(this, "cbBitsDados"), cbBitsParada(this, "cbBitsParada"), cbParidade(this, "cbParidade"),
      cbControleFluxo(this, "cbControleFluxo"), btnOk(this, "btnOk"), btnCancelar(this, "btnCancelar") {
  caption = "Configuração da porta";
  width = 300;
  height = 250;
  struct Row { TLabel* label; const char* text; TComboBox* combo; };
  const Row rows[] = {{&lblPorta, "Porta", &cbPorta},          {&lblVelocidade, "Velocidade", &cbVelocidade},
                      {&lblBitsDados, "Bits de dados", &cbBitsDados}, {&lblBitsParada, "Bits de parada", &cbBitsParada},
                      {&lblParidade, "Paridade", &cbParidade}, {&lblControleFluxo, "Controle de fluxo", &cbControleFluxo}};
  // Each row moves y down by 30, from 12 to 192 after six rows, so the buttons placed at y + 8
  // land at 200 and follow if a row is added.
  int y = 12;
  for (const Row& r : rows) {
    r.label->caption = r.text;
    r.label->SetBounds(12, y + 4, 110, 16);
    r.combo->SetBounds(130, y, 150, 22);
    y += 30;
  }
  cbPorta.listOnly = false;
  for (int i = 1; i <= 8; ++i) cbPorta.items.push_back("COM" + std::to_string(i));
  for (int b : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200})
    cbVelocidade.items.push_back(std::to_string(b));
  cbVelocidade.listOnly = false;
  for (int d = 5; d <= 8; ++d) cbBitsDados.items.push_back(std::to_string(d));
  for (const char* s : kParadas) cbBitsParada.items.push_back(s);
  for (const char* s : kParidades) cbParidade.items.push_back(s);
  for (const char* s : kFluxos) cbControleFluxo.items.push_back(s);
  btnOk.caption = "&OK";
  btnOk.modalResult = mr::Ok;
  btnOk.SetBounds(60, y + 8, 80, 26);
  btnCancelar.caption = "&Cancelar";
  btnCancelar.modalResult = mr::Cancel;
  btnCancelar.SetBounds(150, y + 8, 80, 26);
}

void TF_ConfiguracaoPorta::Mostra(const serial::SerialSettings& s) {
  cbPorta.SetText(s.port);
  cbVelocidade.SetText(std::to_string(s.baudRate));
  // The list starts at 5 data bits, so 8 bits is index 3; Lida adds the 5 back.
  cbBitsDados.SetItemIndex(s.dataBits - 5);
  cbBitsParada.SetItemIndex(static_cast<int>(s.stopBits));
  cbParidade.SetItemIndex(static_cast<int>(s.parity));
  cbControleFluxo.SetItemIndex(static_cast<int>(s.flowControl));
}

serial::SerialSettings TF_ConfiguracaoPorta::Lida(const serial::SerialSettings& base) const {
  // Starting from the base keeps its value for a blank port or a list with nothing selected.
  serial::SerialSettings s = base;
  if (!cbPorta.Text().empty()) s.port = cbPorta.Text();
  try {
    const int baud = std::stoi(cbVelocidade.Text());
    // Thrown into the handler just below, so zero, negative, non-numeric and out-of-range speeds
    // all end in the same message.
    if (baud <= 0) throw std::invalid_argument("baud");
    s.baudRate = baud;
  } catch (const std::exception&) {
    throw MorvaError("Velocidade inválida: " + cbVelocidade.Text());
  }
  if (cbBitsDados.ItemIndex() >= 0) s.dataBits = cbBitsDados.ItemIndex() + 5;
  if (cbBitsParada.ItemIndex() >= 0) s.stopBits = static_cast<serial::StopBits>(cbBitsParada.ItemIndex());
  if (cbParidade.ItemIndex() >= 0) s.parity = static_cast<serial::Parity>(cbParidade.ItemIndex());
  if (cbControleFluxo.ItemIndex() >= 0)
    s.flowControl = static_cast<serial::FlowControl>(cbControleFluxo.ItemIndex());
  return s;
}

bool MostraConfiguracaoPorta(serial::SerialSettings& settings) {
  TF_ConfiguracaoPorta dialog;
  dialog.Mostra(settings);
  if (ScreenServices::Current().ShowModal(dialog) != mr::Ok) return false;
  // Lida may raise; the assignment then never happens and the caller's settings stay as they were.
  settings = dialog.Lida(settings);
  return true;
}

}  // namespace morva::devices
