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
  // Repaints every widget from the model.
  void Sync();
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
  };
  void Build(forms::TControl* control, QWidget* parentWidget);
  QWidget* Create(forms::TControl* control, QWidget* parentWidget);
  void SyncControl(Binding& b);
  void Watch(QWidget* w);
  void Changed();  // after input: repaint every window

  forms::TForm& form_;
  std::vector<Binding> bindings_;
  std::map<QObject*, forms::TControl*> byWidget_;
  std::map<forms::TTimer*, QTimer*> timers_;
  QEventLoop* loop_ = nullptr;
  bool syncing_ = false;
};

}  // namespace morva::qt
