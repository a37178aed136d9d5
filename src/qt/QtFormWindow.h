#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QTimer;

namespace morva::forms {
class TControl;
class TForm;
class TTimer;
}  // namespace morva::forms

namespace morva::qt {

// A window that renders a form model: one widget per control, placed as the model says and
// repainted from it after every event. Input goes to the model's dispatcher, never to the
// widgets' own editing.
class QtFormWindow : public QWidget {
 public:
  explicit QtFormWindow(forms::TForm& form);
  ~QtFormWindow() override;

  forms::TForm& form() { return form_; }
  // Repaints from the model what changed since the last repaint.
  void Sync();
  // How many widgets the last Sync repainted (for tests and benchmarks).
  int LastRepainted() const { return repainted_; }
  // Runs a nested event loop until the form closes.
  void RunModal();
  void EndModal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Binding {
    forms::TControl* control;
    QWidget* widget;
    std::string signature;  // what list contents were last built from
    std::string state;      // every property last applied; equal: nothing to repaint
    std::string look;       // geometry, font, colours last applied
  };
  void Build(forms::TControl* control, QWidget* parentWidget);
  QWidget* Create(forms::TControl* control, QWidget* parentWidget);
  void SyncControl(Binding& b);
  // What the widget shows of the control, as text: equal keys need no repaint.
  static std::string StateKey(forms::TControl* c);
  static std::string LookKey(forms::TControl* c);
  void Watch(QWidget* w);
  void Changed();  // after input: repaint every window

  forms::TForm& form_;
  std::vector<Binding> bindings_;
  std::map<QObject*, forms::TControl*> byWidget_;
  std::map<forms::TTimer*, QTimer*> timers_;
  QEventLoop* loop_ = nullptr;
  bool syncing_ = false;
  int repainted_ = 0;
};

}  // namespace morva::qt
