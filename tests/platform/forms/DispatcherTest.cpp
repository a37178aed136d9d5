#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/forms/TButton.h"
#include "platform/forms/TEdit.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TLookupList.h"
#include "platform/forms/TPanel.h"
#include "platform/forms/TTimer.h"
#include "tests/support/ScriptedServices.h"

namespace morva::forms {
namespace {

// A form with two edits in a panel, a hidden edit, a disabled edit and a button; every event
// is written to a log.
struct Fixture {
  test::ScriptedServices services;
  TForm form{"F_Teste"};
  TPanel panel{&form, "panel"};
  TEdit e1{&panel, "e1"}, hidden{&panel, "hidden"}, e2{&panel, "e2"}, disabled{&form, "disabled"};
  TButton ok{&form, "ok"};
  TTimer timer{&form, "timer"};
  std::vector<std::string> log;

  Fixture() {
    hidden.visible = false;
    disabled.enabled = false;
    form.OnKeyDown = [this](TControl&, int& key, Shift) {
      log.push_back("form.down " + std::to_string(key));
      if (key == vk::F1 + 4) key = 0;  // F5 is the form's own
    };
    form.OnKeyPress = [this](TControl&, char32_t& key) {
      log.push_back(std::string("form.press ") + static_cast<char>(key));
      if (key == U'#') key = 0;
    };
    for (TEdit* e : {&e1, &e2}) {
      e->OnKeyDown = [this](TControl& c, int& key, Shift) { log.push_back(c.name + ".down " + std::to_string(key)); };
      e->OnKeyPress = [this](TControl& c, char32_t& key) {
        log.push_back(c.name + ".press " + static_cast<char>(key));
        if (key == U'!') key = 0;
      };
      e->OnEnter = [this](TControl& c) { log.push_back(c.name + ".enter"); };
      e->OnExit = [this](TControl& c) { log.push_back(c.name + ".exit"); };
    }
    ok.OnClick = [this](TControl&) { log.push_back("ok.click"); };
    timer.OnTimer = [this](TTimer&) { log.push_back("tick"); };
  }
};

TEST(Dispatcher, KeyPreviewSendsKeysToTheFormFirst) {
  Fixture f;
  f.form.FocusControl(&f.e1);
  f.log.clear();
  f.form.keyPreview = true;
  f.form.DispatchKeyDown('A');
  f.form.DispatchKeyPress(U'a');
  f.form.DispatchKeyDown(vk::F1 + 4);  // swallowed by the form
  f.form.DispatchKeyPress(U'#');       // swallowed by the form
  f.form.DispatchKeyPress(U'!');       // swallowed by the edit: not inserted
  EXPECT_EQ(f.log, (std::vector<std::string>{"form.down 65", "e1.down 65", "form.press a", "e1.press a",
                                             "form.down 116", "form.press #", "form.press !", "e1.press !"}));
  EXPECT_EQ(f.e1.Text(), "a");
  f.log.clear();
  f.form.keyPreview = false;
  f.form.DispatchKeyDown('B');
  f.form.DispatchKeyPress(U'b');
  EXPECT_EQ(f.log, (std::vector<std::string>{"e1.down 66", "e1.press b"}));
  EXPECT_EQ(f.e1.Text(), "ab");
}

TEST(Dispatcher, TabFollowsTheTabOrderSkippingWhatCannotTakeTheFocus) {
  Fixture f;
  f.form.FocusControl(&f.e1);
  f.log.clear();
  f.form.DispatchKeyDown(vk::Tab);
  EXPECT_EQ(f.form.ActiveControl(), &f.e2);
  EXPECT_EQ(f.log, (std::vector<std::string>{"e1.down 9", "e1.exit", "e2.enter"}));
  f.form.DispatchKeyDown(vk::Tab);  // wraps around: the hidden, disabled and button are skipped
  EXPECT_EQ(f.form.ActiveControl(), &f.e1);
  f.form.DispatchKeyDown(vk::Tab, Shift{true, false, false});
  EXPECT_EQ(f.form.ActiveControl(), &f.e2);
  EXPECT_FALSE(f.form.FocusControl(&f.hidden));
  EXPECT_FALSE(f.form.FocusControl(&f.disabled));
  EXPECT_EQ(f.form.ActiveControl(), &f.e2);
}

TEST(Dispatcher, AControlCanKeepTheFocusWhenLeaving) {
  Fixture f;
  f.form.FocusControl(&f.e1);
  f.e1.OnExit = [&](TControl&) { f.form.KeepFocus(); };
  EXPECT_FALSE(f.form.FocusControl(&f.e2));
  EXPECT_EQ(f.form.ActiveControl(), &f.e1);
}

TEST(Dispatcher, EditingTextCaretAndSelection) {
  Fixture f;
  f.form.FocusControl(&f.e1);
  f.e1.maxLength = 5;
  f.e1.upperCase = true;
  f.form.TypeText("abçd");
  EXPECT_EQ(f.e1.Text(), "ABÇD");
  f.form.Type(vk::Left);
  f.form.Type(vk::Back);
  EXPECT_EQ(f.e1.Text(), "ABD");
  EXPECT_EQ(f.e1.SelStart(), 2u);
  f.form.TypeText("xyz");  // the fifth character fits, the sixth is refused with a beep
  EXPECT_EQ(f.e1.Text(), "ABXYD");
  EXPECT_EQ(f.services.beeps, 1);
  f.form.Type(vk::Home);
  f.form.Type(vk::End, Shift{true, false, false});
  f.form.DispatchKeyPress(3);  // Ctrl+C
  EXPECT_EQ(f.services.clipboard, "ABXYD");
  f.form.Type(vk::Delete);
  EXPECT_EQ(f.e1.Text(), "");
  f.e1.readOnly = true;
  f.form.TypeText("q");
  EXPECT_EQ(f.e1.Text(), "");
}

TEST(Dispatcher, ClicksTimersAndMenuShortcuts) {
  Fixture f;
  f.form.DispatchClick(f.ok);
  f.ok.enabled = false;
  f.form.DispatchClick(f.ok);
  f.form.DispatchTimer(f.timer);
  f.timer.enabled = false;
  f.form.DispatchTimer(f.timer);
  TMenuItem sair;
  sair.shortcutKey = vk::F1 + 3;
  sair.shortcutShift = Shift{false, true, false};
  sair.OnClick = [&] { f.log.push_back("sair"); };
  f.form.popupMenu.push_back(sair);
  f.form.DispatchKeyDown(vk::F1 + 3, Shift{false, true, false});
  f.form.DispatchKeyDown(vk::F1 + 3);  // without Ctrl it is no shortcut
  EXPECT_EQ(f.log, (std::vector<std::string>{"ok.click", "tick", "sair"}));
}

TEST(Dispatcher, GridAndLookupListMoveOverTheirRows) {
  test::ScriptedServices services;
  TForm form("F");
  TGrid grid(&form, "grid");
  TLookupList list(&form, "list");
  DataSet rows({{"ID", FieldKind::Int32}, {"NOME", FieldKind::Text}, {"SEL", FieldKind::Int32}});
  for (int i = 1; i <= 3; ++i) rows.AppendRow({Value(i), Value("Raça " + std::to_string(i)), Value(0)});
  grid.SetData(&rows);
  grid.columns = {{"ID", "Id"}, {"NOME", "Nome"}, {"SEL", "", 40, false, true}};
  form.FocusControl(&grid);
  form.Type(vk::Down);
  form.Type(vk::Down);
  form.Type(vk::Down);
  EXPECT_EQ(rows.RecNo(), 3);
  grid.selectedColumn = 2;
  form.DispatchKeyPress(U' ');
  EXPECT_EQ(rows.FieldValue("SEL").ToInt64(), 1);
  grid.SelectNextColumn();
  EXPECT_EQ(grid.selectedColumn, 0);

  list.keyField = "ID";
  list.listField = "NOME";
  list.SetList(&rows);
  form.FocusControl(&list);
  form.Type(vk::Down);
  EXPECT_EQ(list.KeyValue().ToInt64(), 1);
  form.Type(vk::Down);
  EXPECT_EQ(list.Text(), "Raça 2");
  EXPECT_TRUE(list.ChooseByPrefix("raça 3"));
  EXPECT_EQ(list.ChosenRow(), 2);
  list.SetKeyValue(Value(9));
  EXPECT_TRUE(list.KeyValue().IsNull());
}

// While a handler runs (a wait in it repaints; the event loop may bring input, as a modal
// box's does), what arrives waits: keys, clicks, ticks and readings for its form, and for any
// other form not shown modally over it, run after it, in arrival order; a timer with one tick
// at most and only if still enabled then.
TEST(Dispatcher, NoHandlerRunsInsideAnother) {
  Fixture f;
  f.form.FocusControl(&f.e1);
  f.log.clear();
  TForm outra{"F_Outra"};
  TButton botao{&outra, "botao"};
  botao.OnClick = [&](TControl&) { f.log.push_back("outra.click"); };
  std::vector<std::string> journal;
  f.form.OnInputHandled = [&](const std::string& e, const std::string& d) { journal.push_back(e + " " + d); };
  f.ok.OnClick = [&](TControl&) {
    f.log.push_back("ok.begin");
    EXPECT_TRUE(f.form.Handling());
    f.form.DispatchTimer(f.timer);
    outra.DispatchClick(botao);
    EXPECT_TRUE(outra.InputWaits());
    f.form.TypeText("7");
    f.form.DispatchTimer(f.timer);  // the same timer again: still one tick
    f.form.Deliver([&] { f.log.push_back("packet"); });
    f.log.push_back("ok.end");
  };
  f.form.DispatchClick(f.ok);
  EXPECT_FALSE(f.form.Handling());
  EXPECT_FALSE(outra.InputWaits());
  EXPECT_EQ(f.log, (std::vector<std::string>{"ok.begin", "ok.end", "tick", "outra.click", "e1.down 55",
                                             "e1.press 7", "packet"}));
  EXPECT_EQ(f.e1.Text(), "7");
  EXPECT_EQ(journal, (std::vector<std::string>{"clique ok", "timer timer", "tecla 7"}));

  // A tick that waited behind a handler that stopped its timer does not run.
  f.log.clear();
  f.ok.OnClick = [&](TControl&) {
    f.form.DispatchTimer(f.timer);
    f.timer.enabled = false;
  };
  f.form.DispatchClick(f.ok);
  EXPECT_TRUE(f.log.empty());
}

// A dialog shown modally from a handler takes its own input while it is open; what reaches
// the form below (a reading) waits for that form's handler, and a form that is not modal gets
// nothing inside the dialog either.
TEST(Dispatcher, AModalDialogTakesItsInputAndTheRestWaits) {
  Fixture f;
  f.log.clear();
  TForm dialogo{"F_Dialogo"}, outra{"F_Outra"};
  TButton sim{&dialogo, "sim"}, botao{&outra, "botao"};
  sim.OnClick = [&](TControl&) {
    f.log.push_back("sim.click");
    f.form.Deliver([&] { f.log.push_back("packet"); });
    dialogo.Close();
  };
  botao.OnClick = [&](TControl&) { f.log.push_back("outra.click"); };
  f.services.onModal = [&](TForm& d) {
    EXPECT_FALSE(d.InputWaits());
    EXPECT_TRUE(f.form.InputWaits());
    outra.DispatchClick(botao);
    d.DispatchClick(sim);
  };
  f.ok.OnClick = [&](TControl&) {
    f.log.push_back("ok.begin");
    f.services.ShowModal(dialogo);
    f.log.push_back("ok.modal " + std::to_string(dialogo.modalResult));
    f.log.push_back("ok.end");
  };
  f.form.DispatchClick(f.ok);
  EXPECT_EQ(f.log, (std::vector<std::string>{"ok.begin", "sim.click", "ok.modal 2", "ok.end", "outra.click",
                                             "packet"}));
}

// A failure of a deferred handler does not stop those behind it; it is raised at the end, and
// the form takes new events again.
TEST(Dispatcher, AFailingDeferredHandlerDoesNotLoseTheOthers) {
  Fixture f;
  f.ok.OnClick = [&](TControl&) {
    f.form.Deliver([] { throw std::runtime_error("Falha no leitor"); });
    f.form.DispatchTimer(f.timer);
  };
  EXPECT_THROW(
      {
        try {
          f.form.DispatchClick(f.ok);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Falha no leitor");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(f.log, std::vector<std::string>{"tick"});
  EXPECT_FALSE(f.form.Handling());
  f.ok.OnClick = [&](TControl&) { f.log.push_back("ok.click"); };
  f.form.DispatchClick(f.ok);
  EXPECT_EQ(f.log, (std::vector<std::string>{"tick", "ok.click"}));
}

}  // namespace
}  // namespace morva::forms
