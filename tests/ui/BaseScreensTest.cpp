/*
 * Checks what the screens share: Enter as a movement key, closing by button or shortcut, the
 * layout of a toolbar, and the modal notice with its sound. The tests build the real forms and
 * drive them with typed keys or dispatched events. Where a modal form or a sound is involved,
 * ScriptedServices records the request, and its onModal hook plays the user.
 */
#include <gtest/gtest.h>

#include "platform/forms/TEdit.h"
#include "platform/forms/TGrid.h"
#include "tests/support/ScriptedServices.h"
#include "ui/MostraAviso.h"
#include "ui/OrganizaBarraFerramentas.h"
#include "ui/TCF_Single_Form7.h"
#include "ui/TF_Aviso.h"

namespace morva::ui {
namespace {

using namespace forms;

TEST(BaseScreens, EnterMovesOnLikeTabAndCyclesAGridsColumns) {
  test::ScriptedServices services;
  TCF_Single_Form7 form("F");
  TEdit a(&form, "a"), b(&form, "b");
  TGrid grid(&form, "grid");
  DataSet rows({{"X", FieldKind::Int32}, {"Y", FieldKind::Int32}});
  rows.AppendRow({Value(1), Value(2)});
  grid.SetData(&rows);
  grid.columns = {{"X", "X"}, {"Y", "Y"}};
  char32_t gridSaw = 0;
  grid.OnKeyPress = [&](TControl&, char32_t& key) { gridSaw = key; };
  form.FocusControl(&a);
  form.Type(vk::Return);
  EXPECT_EQ(form.ActiveControl(), &b);
  EXPECT_EQ(a.Text(), "");  // no character reached the edit
  // With two columns the first Enter goes from column 0 to 1 and the second wraps to 0; the focus
  // stays on the grid, unlike the move from a to b above.
  form.FocusControl(&grid);
  form.Type(vk::Return);
  EXPECT_EQ(grid.selectedColumn, 1);
  form.Type(vk::Return);  // from the last column back to the first
  EXPECT_EQ(grid.selectedColumn, 0);
  EXPECT_EQ(gridSaw, U'\r');  // the grid still receives the key
  EXPECT_EQ(form.ActiveControl(), &grid);
}

TEST(BaseScreens, ExitButtonAndItsMenuEntryCloseTheScreen) {
  test::ScriptedServices services;
  struct Tela : TCF_Single_Form7 {
    Tela() : TCF_Single_Form7("F_Tela") {}
    int exits = 0;
    void B_SairClick() override {
      ++exits;
      // The base handler does the closing, so the override must pass the call on for Closed() to
      // become true.
      TCF_Single_Form7::B_SairClick();
    }
  } tela;
  EXPECT_EQ(tela.B_Sair.caption, "&Sair");
  EXPECT_EQ(tela.B_Sair.hint, "Fechar a janela");
  EXPECT_TRUE(tela.keyPreview);
  tela.MarkShown();
  // Function-key codes are consecutive, so F1 + 3 is F4.
  tela.DispatchKeyDown(vk::F1 + 3, Shift{false, true, false});  // Ctrl+F4 runs what the button does
  EXPECT_EQ(tela.exits, 1);
  EXPECT_TRUE(tela.Closed());
}

TEST(BaseScreens, OrganizaBarraFerramentas) {
  TForm form("F");
  TPanel bar(&form, "bar");
  struct Item { const char* name; int tag; bool visible; int width; int left; };
  // Visible controls are packed from the left in tag order, whatever their creation order: b0 at
  // 0, b2 at 0 + 70 = 70, b4 at 70 + 70 = 140. The hidden b1 takes no room and keeps 999; the tags
  // -1 and 9 are left where they were.
  const Item items[] = {{"b2", 2, true, 70, 70},   {"b0", 0, true, 70, 0},   {"b1", 1, false, 50, 999},
                        {"neg", -1, true, 10, 500}, {"far", 9, true, 10, 600}, {"b4", 4, true, 30, 140}};
  std::vector<std::unique_ptr<TPanel>> controls;
  for (const Item& i : items) {
    controls.push_back(std::make_unique<TPanel>(&bar, i.name));
    controls.back()->tag = i.tag;
    controls.back()->visible = i.visible;
    controls.back()->width = i.width;
    controls.back()->left = i.tag < 0 ? 500 : (i.tag >= 6 ? 600 : 999);
  }
  OrganizaBarraFerramentas(bar);
  for (size_t k = 0; k < controls.size(); ++k) EXPECT_EQ(controls[k]->left, items[k].left) << items[k].name;
}

TEST(BaseScreens, MostraAvisoShowsTheTrimmedTextModally) {
  test::ScriptedServices services;
  std::string caption;
  int size = 0, resposta = -1;
  bool simVisible = true;
  // Runs while the notice is open; the values are copied out because the form belongs to
  // MostraAviso and is not available after it returns.
  services.onModal = [&](TForm& f) {
    auto& aviso = static_cast<TF_Aviso&>(f);
    caption = aviso.lblAviso.caption;
    size = aviso.lblAviso.font.size;
    simVisible = aviso.btnSim.visible;
    f.DispatchClick(aviso.btnOk);
    resposta = aviso.resposta;
  };
  MostraAviso("\r\n  Operação não permitida! \rIdentificado mais de um brinco.\r\n", 15, false);
  EXPECT_EQ(services.modalForms, std::vector<std::string>{"F_Aviso"});
  // Only the ends are trimmed: the carriage return between the two sentences stays.
  EXPECT_EQ(caption, "Operação não permitida! \rIdentificado mais de um brinco.");
  EXPECT_EQ(size, 15);
  EXPECT_FALSE(simVisible);
  EXPECT_EQ(resposta, 1);
  EXPECT_EQ(services.beeps, 0);
  EXPECT_TRUE(services.wavesPlayed.empty());
}

TEST(BaseScreens, MostraAvisoSoundsTheErrorOrABeep) {
  test::ScriptedServices services;
  setenv("MORVA_ERROR_SOUND", "/nao/existe/Erro.wav", 1);
  MostraAviso("x", 15, true);
  EXPECT_EQ(services.beeps, 1);  // the file is missing: the system beep instead
  const std::string wav = testing::TempDir() + "/Erro.wav";
  // An empty file is enough, as only its existence matters here: the scripted services note the
  // path.
  FILE* f = fopen(wav.c_str(), "w");
  fclose(f);
  setenv("MORVA_ERROR_SOUND", wav.c_str(), 1);
  MostraAviso("x", 15, true);
  EXPECT_EQ(services.wavesPlayed, std::vector<std::string>{wav});
  // Still 1 from the first call: with the wave file found, no beep is added.
  EXPECT_EQ(services.beeps, 1);
  unsetenv("MORVA_ERROR_SOUND");
}

}  // namespace
}  // namespace morva::ui
