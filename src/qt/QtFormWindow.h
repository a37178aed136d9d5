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
  // The designed layout is drawn at one uniform scale (fonts included) fitted to the window;
  // controls as wide as the form span the window's width, the rest is centred.
  double Scale() const { return scale_; }
  // The form's width, or more when a grid needs more room for its columns than designed: the
  // grid, what holds it and what spans its holder widen, what lies on its right moves right.
  int DesignWidth() const;
  // The window's size for its form: the designed size, shrunk to fit a smaller screen and
  // widened for a grid whose columns need more room than designed.
  QSize NaturalSize() const;
  // Runs a nested event loop until the form closes.
  void RunModal();
  void EndModal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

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
  // Where a control goes in its parent widget, at the current scale.
  QRect Place(forms::TControl* c) const;
  // A control's rectangle in the form, in design units, with the grids' extra widths.
  QRect Design(forms::TControl* c) const;
  // Fits the scale to the window; on a change (true) every widget is laid out and repainted
  // again.
  bool Rescale();
  // The design width a grid needs for its fitted columns.
  int WidthWanted(forms::TControl* c, QWidget* w) const;
  void SyncBindings();

  forms::TForm& form_;
  std::vector<Binding> bindings_;
  std::map<QObject*, forms::TControl*> byWidget_;
  std::map<forms::TTimer*, QTimer*> timers_;
  QEventLoop* loop_ = nullptr;
  bool syncing_ = false;
  int repainted_ = 0;
  double scale_ = 1;
  int originX_ = 0;          // left edge of the centred layout
  QSize laidOut_;            // the window's width and the design width last laid out
  QSize designed_;           // the form's size when the window was last fitted to it
  std::map<forms::TControl*, int> extra_;  // what a grid's columns ask for beyond its width
  bool followsDesign_ = true;  // still at its natural size (no one has resized it)
  bool resizing_ = false;      // a resize of our own is under way
};

}  // namespace morva::qt
