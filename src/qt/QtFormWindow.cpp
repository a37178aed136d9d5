/*
 * Shows one form as a Qt window and keeps the two in step, the form holding the truth. The
 * constructor builds the widgets once and records each pair in bindings_ and byWidget_. Input goes
 * from a Qt signal or eventFilter to the form, and Changed then asks the screen services for a
 * refresh. Sync goes the other way: it compares each control's StateKey with the one last shown
 * and updates the widgets that differ. While it runs syncing_ is set, so what the widgets signal
 * as they are being filled is not taken for the user's input.
 */
#include "qt/QtFormWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QPalette>
#include <QTableView>
#include <QFontMetrics>
#include <QTimer>

#include <cmath>
#include <limits>

#include "platform/core/DataSet.h"
#include "platform/forms/TButton.h"
#include "platform/forms/TCheckBox.h"
#include "platform/forms/TCheckListBox.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TEdit.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TLabel.h"
#include "platform/forms/TLamp.h"
#include "platform/forms/TLookupList.h"
#include "platform/forms/TMemo.h"
#include "platform/forms/TPageControl.h"
#include "platform/forms/TPanel.h"
#include "platform/forms/TProgressBar.h"
#include "platform/forms/TTimer.h"
#include "platform/forms/ScreenServices.h"
#include "platform/core/Utf8.h"
#include "qt/Escala.h"
#include "qt/GridModel.h"
#include "qt/QtServices.h"
#include "qt/TextoQt.h"

namespace morva::qt {

using namespace forms;

namespace {


// Restyling a widget is costly: only when its style sheet really changes.
void SetStyle(QWidget* w, const QString& css) {
  if (w->styleSheet() != css) w->setStyleSheet(css);
}

// Keeps the low 24 bits, so the text has the six digits a style sheet expects: 0x80 gives #000080.
QString Css(Color c) { return QString::asprintf("#%06x", c.rgb & 0xFFFFFF); }

// The font's size is in pixels or points, as its flag says, and both follow the form's scale: 12
// pixels at 1.5 become 18, 10 points at 0.75 become 7.5. Neither goes below 1, since Qt refuses a
// size of zero or less.
QFont ToQFont(const Font& f, double scale) {
  QFont q(Q(f.name));
  if (f.pixels)
    q.setPixelSize(std::max(1, Scaled(f.size, scale)));
  else
    q.setPointSizeF(std::max(1.0, f.size * scale));
  q.setBold(f.bold);
  return q;
}

// A wrapped text a size smaller rather than cut: a word wider than the label (a table's name in
// a message) or more lines than its height would otherwise lose characters at the edges.
QFont FontThatFits(QFont font, const QString& text, QSize area) {
  if (text.isEmpty() || area.width() <= 0 || area.height() <= 0) return font;
  const bool pixels = font.pixelSize() > 0;
  const double full = pixels ? font.pixelSize() : font.pointSizeF();
  // Steps down by a twentieth of the full size, at least 1, and stops at half: 40 goes 40, 38, 36
  // and so on to 20. When nothing fits, the font keeps the last size tried.
  for (double size = full; size >= full * 0.5; size -= std::max(1.0, full * 0.05)) {
    if (pixels)
      font.setPixelSize(static_cast<int>(size));
    else
      font.setPointSizeF(size);
    // The text is wrapped at the area's width, yet the rectangle can come out larger than the
    // area: wider for a word that cannot be broken, taller for too many lines. Hence both sides
    // are tested.
    const QRect need = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), area), Qt::TextWordWrap, text);
    if (need.width() <= area.width() && need.height() <= area.height()) break;
  }
  return font;
}

Qt::Alignment ToQAlign(Align a) {
  switch (a) {
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The key as the host numbers it (its virtual-key code; 0 when it has none).
int VirtualKey(int qtKey) {
  // Function keys, letters and digits are consecutive in Qt's numbering, so an offset is enough:
  // F5 is 4 past F1 and becomes vk::F1 + 4.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return vk::F1 + (qtKey - Qt::Key_F1);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both become Tab here, and the Shift flag that
    // eventFilter sends along still tells them apart.
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_PageUp: return vk::PageUp;
    case Qt::Key_PageDown: return vk::PageDown;
    // A key without a code can still reach the form by its text: '!' goes as key 0 with its
    // character.
    default: return 0;
  }
}

}  // namespace

// The order matters: the widgets first, then the window's size, then Rescale, which derives the
// scale from that size, and last Sync, whose Place calls use the scale. The form itself is the
// first binding, tied to the window, so that events of the window find their control too; the sync
// methods skip it.
QtFormWindow::QtFormWindow(TForm& form) : QWidget(nullptr), form_(form) {
  setWindowTitle(Q(form.caption));
  setMinimumSize(160, 120);
  designed_ = QSize(form.width, form.height);
  setFocusPolicy(Qt::StrongFocus);
  installEventFilter(this);
  bindings_.push_back({&form, this, {}, {}, {}});
  byWidget_[this] = &form;
  for (TControl* child : form.Children()) Build(child, this);
  for (TTimer* t : form.Timers()) {
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this, t] {
      Protegido([&] { form_.DispatchTimer(*t); });
      Changed();
    });
    // Left stopped here: Sync starts it once the timer is enabled, has an interval above 0 and the
    // form is shown.
    timers_[t] = timer;
  }
  // Marks a resize made by the window itself, so resizeEvent does not take it for the user's and
  // give up following the design.
  resizing_ = true;
  resize(NaturalSize());
  resizing_ = false;
  Rescale();
  Sync();
}

QtFormWindow::~QtFormWindow() { EndModal(); }

// Sends the widget's events through eventFilter and turns off its context menu: cut or paste from
// a line edit's own menu would change the text without the form hearing of it.
void QtFormWindow::Watch(QWidget* w) {
  w->installEventFilter(this);
  w->setContextMenuPolicy(Qt::NoContextMenu);
}

void QtFormWindow::Build(TControl* control, QWidget* parentWidget) {
  QWidget* w = Create(control, parentWidget);
  // A control without a widget is left out together with its children.
  if (!w) return;
  w->setObjectName(Q(control->name));  // the component's name, for tests and inspection
  bindings_.push_back({control, w, {}, {}, {}});
  byWidget_[w] = control;
  Watch(w);
  QWidget* childParent = w;
  if (control->kind == Kind::PageControl) {
    auto* tabs = static_cast<QTabWidget*>(w);
    for (TControl* page : control->Children()) {
      // Made without a parent because addTab hands the page to the tab widget, which from then on
      // decides its size and visibility; SyncControl therefore leaves both alone for a TabSheet.
      // The tab's caption is set here.
      auto* pageWidget = new QWidget();
      tabs->addTab(pageWidget, Q(static_cast<TTabSheet*>(page)->caption));
      bindings_.push_back({page, pageWidget, {}, {}, {}});
      byWidget_[pageWidget] = page;
      for (TControl* child : page->Children()) Build(child, pageWidget);
    }
    return;
  }
  for (TControl* child : control->Children()) Build(child, childParent);
}

// Makes the bare widget and connects its signals; texts, colours and places come later from
// SyncControl. Widgets take the focus by a click or not at all: Tab goes to the form as a key, and
// Sync then moves Qt's focus to the active control. The handlers capture the control's pointer, so
// the controls must outlive the window's widgets.
QWidget* QtFormWindow::Create(TControl* c, QWidget* parent) {
  switch (c->kind) {
    case Kind::Panel:
    case Kind::ToolBar:
    case Kind::TabSheet:
    case Kind::Label:
    case Kind::Lamp: {
      auto* l = new QLabel(parent);
      l->setFocusPolicy(Qt::NoFocus);
      return l;
    }
    case Kind::Edit: {
      auto* e = new QLineEdit(parent);
      // Text dragged in or out would change the widget and leave the form's edit as it was.
      e->setDragEnabled(false);
      e->setAcceptDrops(false);
      e->setFocusPolicy(Qt::ClickFocus);
      return e;
    }
    case Kind::LookupList:
    case Kind::ComboBox: {
      auto* cb = new QComboBox(parent);
      cb->setFocusPolicy(Qt::ClickFocus);
      // Qt raises activated when the user picks an item, even the one already chosen, and not when
      // the index is set from code.
      QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), this, [this, c](int index) {
        if (syncing_) return;
        Protegido([&] {
          form_.Deliver([c, index] {
            if (c->kind == Kind::LookupList) {
              auto* list = static_cast<TLookupList*>(c);
              // The box's index is also the data set's row, because SyncControl adds one item per
              // row in order. An index outside the rows leaves the key as it is, and CloseUp still
              // runs.
              if (list->List() && index >= 0 && index < list->List()->RecordCount())
                list->SetKeyValue(list->List()->ValueAt(index, list->List()->FieldIndex(list->keyField)));
              list->CloseUp();
            } else {
              static_cast<TComboBox*>(c)->SetItemIndex(index);
            }
          });
        });
        Changed();
      });
      return cb;
    }
    case Kind::CheckListBox: {
      auto* lw = new QListWidget(parent);
      lw->setFocusPolicy(Qt::ClickFocus);
      // Qt raises itemChanged for a new text or flag as well as for a tick, so filling the list in
      // SyncControl would come back here but for the syncing_ test.
      QObject::connect(lw, &QListWidget::itemChanged, this, [this, c, lw](QListWidgetItem* item) {
        if (syncing_) return;
        auto* box = static_cast<TCheckListBox*>(c);
        const int row = lw->row(item);
        const bool checked = item->checkState() == Qt::Checked;
        if (row >= 0 && row < static_cast<int>(box->items.size())) {
          Protegido([&] {
            form_.Deliver([box, row, checked] {
              // Tested again when the change is applied, since the size was read before Deliver
              // ran.
              if (row >= static_cast<int>(box->items.size())) return;
              box->items[row].checked = checked;
              if (box->OnChange) box->OnChange(*box);
            });
          });
        }
        Changed();
      });
      return lw;
    }
    case Kind::CheckBox: {
      auto* cb = new QCheckBox(parent);
      cb->setFocusPolicy(Qt::ClickFocus);
      QObject::connect(cb, &QCheckBox::clicked, this, [this, c] {
        if (syncing_) return;
        Protegido([&] { form_.DispatchClick(*c); });
        Changed();
      });
      return cb;
    }
    case Kind::Grid: {
      // A view over a model of the grid's rows: only the rows in sight are painted.
      auto* t = new QTableView(parent);
      // A view does not own its model; the parent given here makes the model go away with the
      // view.
      t->setModel(new GridModel(*static_cast<TGrid*>(c), t));
      t->setFocusPolicy(Qt::ClickFocus);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      // The selected row white on navy (16:1): the platform's highlight is lighter than 4.5:1.
      QPalette selecao = t->palette();
      selecao.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
      selecao.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
      t->setPalette(selecao);
      t->verticalHeader()->setVisible(false);
      t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      // Sized to what is in sight, not to every row of the day.
      t->horizontalHeader()->setResizeContentsPrecision(0);
      // Records count from 1 and view rows from 0, so a click on row 3 goes to record 4. The
      // record is set before ToggleCheck, which is given the column alone. An empty data pointer
      // skips the move, but the column and the focus are still set.
      QObject::connect(t, &QTableView::clicked, this, [this, c](const QModelIndex& index) {
        if (syncing_) return;
        const int row = index.row(), column = index.column();
        auto* grid = static_cast<TGrid*>(c);
        Protegido([&] {
          form_.Deliver([this, grid, row, column] {
            if (grid->Data()) grid->Data()->SetRecNo(row + 1);
            grid->selectedColumn = column;
            if (column < static_cast<int>(grid->columns.size()) && grid->columns[column].checkBox)
              grid->ToggleCheck(column);
            form_.FocusControl(grid);
          });
        });
        Changed();
      });
      QObject::connect(t, &QTableView::doubleClicked, this, [this, c](const QModelIndex&) {
        if (syncing_) return;
        Protegido([&] { form_.Deliver([c] { static_cast<TGrid*>(c)->DblClick(); }); });
        Changed();
      });
      return t;
    }
    case Kind::ProgressBar: {
      auto* b = new QProgressBar(parent);
      b->setFocusPolicy(Qt::NoFocus);
      return b;
    }
    case Kind::Memo: {
      auto* m = new QPlainTextEdit(parent);
      m->setReadOnly(true);
      m->setFocusPolicy(Qt::NoFocus);
      return m;
    }
    case Kind::PageControl: {
      auto* tabs = new QTabWidget(parent);
      tabs->setFocusPolicy(Qt::NoFocus);
      // Setting the page from code raises this signal too; the syncing_ test keeps SyncControl's
      // own change from asking for another refresh.
      QObject::connect(tabs, &QTabWidget::currentChanged, this, [this, c](int index) {
        if (syncing_) return;
        static_cast<TPageControl*>(c)->activePage = index;
        Changed();
      });
      return tabs;
    }
    case Kind::Button: {
      auto* b = new QPushButton(parent);
      b->setFocusPolicy(Qt::NoFocus);
      QObject::connect(b, &QPushButton::clicked, this, [this, c] {
        if (syncing_) return;
        Protegido([&] { form_.DispatchClick(*c); });
        Changed();
      });
      return b;
    }
    // Neither gets a widget here: the form is the window itself, and timers run on the QTimers the
    // constructor makes.
    case Kind::Timer:
    case Kind::Form:
      return nullptr;
  }
  return nullptr;
}

// Updates the widgets whose key changed and counts them in repainted_. Rescale empties the stored
// keys, which sends every control but the form through SyncControl again even when the model
// stayed the same.
void QtFormWindow::SyncBindings() {
  for (Binding& b : bindings_) {
    if (b.control->kind == Kind::Form) continue;
    std::string key = StateKey(b.control);
    if (key == b.state) continue;
    SyncControl(b);
    b.state = std::move(key);
    ++repainted_;
  }
}

void QtFormWindow::Sync() {
  syncing_ = true;
  repainted_ = 0;
  if (windowTitle() != Q(form_.caption)) setWindowTitle(Q(form_.caption));
  // A form that changes its designed size takes the window with it while followsDesign_ holds.
  // Otherwise the window keeps its size and only the scale adapts.
  if (designed_ != QSize(form_.width, form_.height)) {
    designed_ = QSize(form_.width, form_.height);
    if (followsDesign_) {
      resizing_ = true;
      resize(NaturalSize());
      resizing_ = false;
    }
    Rescale();
  }
  SyncBindings();
  // A grid spanning the form whose columns need more than its designed width widens the
  // design: the window grows (when no one has sized it) or the scale shrinks to keep them.
  for (int pass = 0; pass < 2; ++pass) {
    // A second pass is needed because the first can change the scale, and with it the fonts and
    // the widths the columns ask for. The limit of two keeps a layout that goes on asking for more
    // from holding up the window.
    bool wider = false;
    for (Binding& b : bindings_) {
      // Asks whether the grid would show once the window does, so it also works before the first
      // show; a grid on a hidden page is not measured.
      if (b.control->kind != Kind::Grid || !b.widget->isVisibleTo(this)) continue;
      const int more = WidthWanted(b.control, b.widget) - b.control->width;
      // Only a larger need is stored, so the extra width grows and does not swing back between
      // passes. A grid designed 600 wide whose columns want 680 gets 80; one that needs less than
      // its width stays at 0.
      if (more > extra_[b.control]) {
        extra_[b.control] = more;
        wider = true;
      }
    }
    if (!wider) break;
    if (followsDesign_) {
      resizing_ = true;
      resize(NaturalSize());
      resizing_ = false;
    }
    // With scale, origin and size as they were, no widget has to move.
    if (!Rescale()) break;
    SyncBindings();
  }
  for (auto& [t, timer] : timers_) {
    const bool run = t->enabled && t->interval > 0 && form_.IsShown();
    // A timer already running at the right interval is left alone: starting it again would restart
    // its countdown, and refreshes that come faster than the interval would hold off its tick for
    // good.
    if (run && (!timer->isActive() || timer->interval() != t->interval)) timer->start(t->interval);
    if (!run && timer->isActive()) timer->stop();
  }
  // The model decides where the focus is.
  for (Binding& b : bindings_) {
    // Done while syncing_ is still set, so the FocusIn this causes does not go back to the form as
    // a click would. Nothing is moved while the window is hidden.
    if (b.control == form_.ActiveControl() && b.widget != this && !b.widget->hasFocus() && isVisible())
      b.widget->setFocus(Qt::OtherFocusReason);
  }
  syncing_ = false;
}

namespace {

// Ends each value with a separator, so that "ab" then "c" and "a" then "bc" give different keys.
void Add(std::string& k, const std::string& v) {
  k += v;
  k += '\x1f';
}
void Add(std::string& k, long long v) { Add(k, std::to_string(v)); }

}  // namespace

// The part of the key common to all kinds: place, visibility, colours, font and hint. The window's
// scale is not in it, which is why Rescale has to clear the stored look for the geometry and fonts
// to be set again.
std::string QtFormWindow::LookKey(TControl* c) {
  std::string k;
  for (long long v : {(long long)c->left, (long long)c->top, (long long)c->width, (long long)c->height,
                      (long long)c->visible, (long long)c->enabled, (long long)c->color.rgb,
                      (long long)c->font.color.rgb, (long long)c->font.size, (long long)c->font.pixels,
                      (long long)c->font.bold})
    Add(k, v);
  Add(k, c->font.name);
  Add(k, c->hint);
  return k;
}

// Joins what the widget shows into one text to compare. It starts with LookKey, so a change of
// look is a change of state too. A value that SyncControl reads but the key leaves out reaches the
// widget when something else in the key changes; a new field to be shown therefore belongs here as
// well.
std::string QtFormWindow::StateKey(TControl* c) {
  std::string k = LookKey(c);
  switch (c->kind) {
    case Kind::Panel: {
      auto* p = static_cast<TPanel*>(c);
      Add(k, p->caption);
      Add(k, static_cast<int>(p->alignment));
      Add(k, p->border);
      break;
    }
    case Kind::Label: {
      auto* l = static_cast<TLabel*>(c);
      Add(k, l->caption);
      Add(k, static_cast<int>(l->alignment));
      Add(k, l->wordWrap);
      Add(k, l->transparent);
      break;
    }
    case Kind::Lamp:
      Add(k, static_cast<TLamp*>(c)->lit);
      break;
    case Kind::Edit: {
      auto* e = static_cast<TEdit*>(c);
      Add(k, e->DisplayText());
      Add(k, static_cast<int>(e->alignment));
      Add(k, e->border);
      // Focus, caret and selection count as state, so moving the caret with no change of text
      // still updates the line edit.
      Add(k, e->Focused());
      Add(k, static_cast<long long>(e->SelStart()));
      Add(k, static_cast<long long>(e->SelLength()));
      break;
    }
    case Kind::LookupList: {
      auto* list = static_cast<TLookupList*>(c);
      const DataSet* rows = list->List();
      Add(k, static_cast<long long>(reinterpret_cast<uintptr_t>(rows)));
      Add(k, static_cast<long long>(rows ? rows->Version() : 0));
      Add(k, list->ChosenRow());
      break;
    }
    case Kind::ComboBox: {
      auto* combo = static_cast<TComboBox*>(c);
      for (const std::string& i : combo->items) Add(k, i);
      Add(k, combo->ItemIndex());
      Add(k, combo->Text());
      Add(k, combo->listOnly);
      break;
    }
    case Kind::CheckListBox: {
      auto* box = static_cast<TCheckListBox*>(c);
      for (const auto& i : box->items) {
        Add(k, i.text);
        Add(k, i.checked);
      }
      Add(k, box->itemIndex);
      break;
    }
    case Kind::CheckBox: {
      auto* box = static_cast<TCheckBox*>(c);
      Add(k, box->caption);
      Add(k, box->checked);
      break;
    }
    case Kind::Grid: {
      auto* grid = static_cast<TGrid*>(c);
      const DataSet* rows = grid->Data();
      // The rows are represented by the set's address and version rather than their values, so the
      // key costs the same for ten rows as for ten thousand. The address tells apart two sets that
      // happen to have the same version.
      Add(k, static_cast<long long>(reinterpret_cast<uintptr_t>(rows)));
      Add(k, static_cast<long long>(rows ? rows->Version() : 0));
      Add(k, rows ? rows->RecNo() : 0);
      Add(k, grid->selectedColumn);
      Add(k, grid->fitColumns);
      for (const auto& col : grid->columns) {
        Add(k, col.field);
        Add(k, col.title);
        Add(k, col.width);
        Add(k, col.checkBox);
      }
      break;
    }
    case Kind::Memo:
      for (const std::string& l : static_cast<TMemo*>(c)->lines) Add(k, l);
      break;
    case Kind::ProgressBar: {
      auto* b = static_cast<TProgressBar*>(c);
      Add(k, b->min);
      Add(k, b->max);
      Add(k, b->position);
      break;
    }
    case Kind::PageControl:
      Add(k, static_cast<TPageControl*>(c)->activePage);
      break;
    case Kind::Button:
      Add(k, static_cast<TButton*>(c)->caption);
      Add(k, static_cast<TButton*>(c)->flat);
      break;
    default:
      break;
  }
  return k;
}

// Works in two steps: place, font, hint and enabling when the look changed, then what belongs to
// the kind. Lists and grids also keep a signature of their contents, so that a new selection does
// not rebuild them.
void QtFormWindow::SyncControl(Binding& b) {
  TControl* c = b.control;
  QWidget* w = b.widget;
  if (c->kind == Kind::Form) return;
  std::string look = LookKey(c);
  const bool lookChanged = look != b.look;
  if (lookChanged) {
    if (c->kind != Kind::TabSheet) {
      w->setGeometry(Place(c));
      w->setVisible(c->visible);
    }
    w->setEnabled(c->enabled);
    // A wrapped label's font is fitted to w->size(), so the geometry has to be set before this.
    QFont font = ToQFont(c->font, scale_);
    if (c->kind == Kind::Label && static_cast<TLabel*>(c)->wordWrap)
      font = FontThatFits(font, Q(static_cast<TLabel*>(c)->caption), w->size());
    w->setFont(font);
    w->setToolTip(Q(c->hint));
    b.look = std::move(look);
  }
  const QString fg = Css(c->font.color), bg = Css(c->color);
  switch (c->kind) {
    case Kind::Panel: {
      auto* p = static_cast<TPanel*>(c);
      auto* l = static_cast<QLabel*>(w);
      l->setText(Q(p->caption));
      l->setAlignment(ToQAlign(p->alignment));
      SetStyle(l, QString("QLabel { background: %1; color: %2; %3 }")
                           .arg(bg, fg, p->border ? "border: 1px solid #808080;" : ""));
      break;
    }
    case Kind::ToolBar:
    case Kind::TabSheet:
      SetStyle(w, QString("background: %1;").arg(bg));
      break;
    case Kind::Label: {
      auto* lb = static_cast<TLabel*>(c);
      auto* l = static_cast<QLabel*>(w);
      l->setText(Q(lb->caption));
      l->setAlignment(ToQAlign(lb->alignment));
      l->setWordWrap(lb->wordWrap);
      SetStyle(l, QString("QLabel { color: %1; background: %2; }")
                           .arg(fg, lb->transparent ? QString("transparent") : bg));
      break;
    }
    case Kind::Lamp: {
      auto* lamp = static_cast<TLamp*>(c);
      // Half the shorter side as corner radius makes a square lamp round: 20 by 20 gives 10.
      const int r = std::min(w->width(), w->height()) / 2;
      SetStyle(static_cast<QLabel*>(w), 
          QString("QLabel { background: %1; border: 1px solid #404040; border-radius: %2px; }")
              .arg(Css(lamp->lit ? lamp->onColor : lamp->offColor))
              .arg(r));
      break;
    }
    case Kind::Edit: {
      auto* e = static_cast<TEdit*>(c);
      auto* le = static_cast<QLineEdit*>(w);
      const QString text = Q(e->DisplayText());
      // Setting the text moves the caret to the end and drops the selection, so it is done only
      // for a different text, and the caret is placed last.
      if (le->text() != text) le->setText(text);
      le->setAlignment(ToQAlign(e->alignment));
      le->setFrame(e->border);
      SetStyle(le, QString("QLineEdit { color: %1; background: %2; }").arg(fg, bg));
      if (e->Focused()) {
        const int start = static_cast<int>(e->SelStart()), length = static_cast<int>(e->SelLength());
        if (length > 0)
          le->setSelection(start, length);
        else
          le->setCursorPosition(start);
      }
      break;
    }
    case Kind::LookupList: {
      auto* list = static_cast<TLookupList*>(c);
      auto* cb = static_cast<QComboBox*>(w);
      const DataSet* rows = list->List();
      std::string signature = std::to_string(reinterpret_cast<uintptr_t>(rows)) + ":" +
                              std::to_string(rows ? rows->Version() : 0);
      // Refills the box when the set or its version changed; choosing another row changes the
      // state key but not this signature. A set without the list field leaves the box empty.
      if (signature != b.signature) {
        cb->clear();
        if (rows && rows->FindField(list->listField) >= 0)
          for (int r = 0; r < rows->RecordCount(); ++r)
            cb->addItem(Q(rows->TextAt(r, rows->FieldIndex(list->listField))));
        b.signature = signature;
      }
      cb->setCurrentIndex(list->ChosenRow());
      SetStyle(cb, QString("QComboBox { color: %1; background: %2; }").arg(fg, bg));
      break;
    }
    case Kind::ComboBox: {
      auto* combo = static_cast<TComboBox*>(c);
      auto* cb = static_cast<QComboBox*>(w);
      std::string signature;
      for (const std::string& i : combo->items) signature += i + '\n';
      if (signature != b.signature) {
        cb->clear();
        for (const std::string& i : combo->items) cb->addItem(Q(i));
        b.signature = signature;
      }
      // The order counts: the edit text needs an editable box, and choosing an index overwrites
      // that text, so what was typed goes in last.
      cb->setEditable(!combo->listOnly);
      cb->setCurrentIndex(combo->ItemIndex());
      if (!combo->listOnly) cb->setEditText(Q(combo->Text()));
      break;
    }
    case Kind::CheckListBox: {
      auto* box = static_cast<TCheckListBox*>(c);
      auto* lw = static_cast<QListWidget*>(w);
      // Items are made anew when their number differs; otherwise the existing ones are relabelled
      // in place.
      if (lw->count() != static_cast<int>(box->items.size())) {
        lw->clear();
        for (size_t i = 0; i < box->items.size(); ++i) lw->addItem(new QListWidgetItem());
      }
      for (int i = 0; i < lw->count(); ++i) {
        QListWidgetItem* item = lw->item(i);
        item->setText(Q(box->items[i].text));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(box->items[i].checked ? Qt::Checked : Qt::Unchecked);
      }
      lw->setCurrentRow(box->itemIndex);
      SetStyle(lw, QString("QListWidget { color: %1; background: %2; }").arg(fg, bg));
      break;
    }
    case Kind::CheckBox: {
      auto* box = static_cast<TCheckBox*>(c);
      auto* cb = static_cast<QCheckBox*>(w);
      cb->setText(Q(box->caption));
      cb->setChecked(box->checked);
      break;
    }
    case Kind::Grid: {
      auto* grid = static_cast<TGrid*>(c);
      auto* t = static_cast<QTableView*>(w);
      auto* model = static_cast<GridModel*>(t->model());
      DataSet* rows = grid->Data();
      const int n = rows ? rows->RecordCount() : 0;
      std::string signature;
      for (const auto& col : grid->columns)
        signature += col.field + "/" + col.title + "/" + std::to_string(col.width) + "/" +
                     std::to_string(col.checkBox) + ":";
      signature += std::to_string(grid->fitColumns);
      // Comes before the widths and the current cell, which refer to columns and rows the model
      // must already have announced.
      const bool changed = model->Follow();
      // The font is already scaled, so only the margin is scaled here: a font 16 high at scale 1.5
      // gives rows of 16 + 9 = 25.
      if (lookChanged) t->verticalHeader()->setDefaultSectionSize(QFontMetrics(t->font()).height() + Scaled(6, scale_));
      // Applies the designed widths when the columns changed or Rescale cleared the signature;
      // otherwise the widths on screen stay.
      if (signature != b.signature) {
        for (size_t col = 0; col < grid->columns.size(); ++col)
          t->setColumnWidth(static_cast<int>(col), Scaled(grid->columns[col].width, scale_));
        t->horizontalHeader()->setStretchLastSection(grid->fitColumns);
        b.signature = std::move(signature);
      }
      // Measured again after a change of rows or columns, or once Rescale has emptied the
      // property; a move to another record alone does not measure.
      if (grid->fitColumns && (changed || t->property("morvaAjustada").isNull())) {
        // Never narrower than the model's width nor than the title and values in sight.
        for (size_t col = 0; col < grid->columns.size(); ++col) {
          const int c = static_cast<int>(col);
          // For a column designed 80 wide at scale 1.5, the width is 120, or 140 if its title or a
          // value in sight needs that.
          const int fit = std::max(static_cast<QAbstractItemView*>(t)->sizeHintForColumn(c), t->horizontalHeader()->sectionSizeHint(c));
          t->setColumnWidth(c, std::max(Scaled(grid->columns[col].width, scale_), fit));
        }
        t->setProperty("morvaAjustada", true);
      }
      const QModelIndex current = t->currentIndex();
      // Record 4 is view row 3. A count above 0 also means that rows is not null, which the rest
      // of the test relies on.
      if (n > 0 && (current.row() != rows->RecNo() - 1 || current.column() != grid->selectedColumn))
        t->setCurrentIndex(model->index(rows->RecNo() - 1, grid->selectedColumn));
      break;
    }
    case Kind::ProgressBar: {
      auto* b = static_cast<TProgressBar*>(c);
      auto* qb = static_cast<QProgressBar*>(w);
      // The range goes first, because Qt ignores a value outside the current one.
      qb->setRange(b->min, b->max);
      qb->setValue(b->position);
      break;
    }
    case Kind::Memo: {
      auto* memo = static_cast<TMemo*>(c);
      std::string text;
      for (size_t i = 0; i < memo->lines.size(); ++i) text += (i ? "\n" : "") + memo->lines[i];
      auto* pe = static_cast<QPlainTextEdit*>(w);
      // Replacing the text would scroll the memo back to its start, so an equal text is left
      // alone.
      if (pe->toPlainText() != Q(text)) pe->setPlainText(Q(text));
      break;
    }
    case Kind::PageControl: {
      auto* pc = static_cast<TPageControl*>(c);
      auto* tabs = static_cast<QTabWidget*>(w);
      if (tabs->currentIndex() != pc->activePage) tabs->setCurrentIndex(pc->activePage);
      break;
    }
    case Kind::Button: {
      auto* btn = static_cast<TButton*>(c);
      auto* b2 = static_cast<QPushButton*>(w);
      b2->setText(Q(btn->caption));
      b2->setFlat(btn->flat);
      SetStyle(b2, QString("QPushButton { color: %1; }").arg(fg));
      break;
    }
    default:
      break;
  }
}

bool QtFormWindow::eventFilter(QObject* watched, QEvent* event) {
  // Lets Qt handle the events that Sync itself causes, without telling the form.
  if (syncing_) return false;
  const auto it = byWidget_.find(watched);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // The widget does not see the key, since true stops it here: the form changes its own edit
      // and Sync writes the result back. That holds even for a key with neither code nor text, for
      // which nothing is dispatched.
      auto* ke = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers m = ke->modifiers();
      Shift shift{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0, (m & Qt::AltModifier) != 0};
      const int key = VirtualKey(ke->key());
      const QString text = ke->text();
      std::u32string chars;
      // Tab goes as a key alone, so its tab character is not typed into a field. The text becomes
      // whole code points, so a character outside the basic plane counts as one.
      if (key != vk::Tab && !text.isEmpty()) chars = utf8::Decode(text.toStdString());
      if (key || !chars.empty()) Protegido([&] { form_.DispatchKey(key, shift, chars); });
      Changed();
      return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      // A release is stopped like its press, while the ShortcutOverride that Qt sends ahead of a
      // press goes on to the widget.
      return event->type() != QEvent::ShortcutOverride;
    case QEvent::FocusIn:
      // A click that moved Qt's focus is reported to the form, unless the control is already the
      // active one. If the form ends up with another active control, the next Sync moves the focus
      // back there.
      if (it != byWidget_.end() && it->second != &form_ && it->second != form_.ActiveControl()) {
        Protegido([&] { form_.Deliver([this, target = it->second] { form_.FocusControl(target); }); });
        Changed();
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (it != byWidget_.end() && it->second->kind == Kind::Edit) {
        // A click placed the caret or selected text: the model follows.
        auto* le = static_cast<QLineEdit*>(watched);
        auto* edit = static_cast<TEdit*>(it->second);
        // Selecting 3 characters from position 2 stores 2 and 3; a plain click stores the caret
        // with length 0. No refresh is asked for, as the widget already shows this.
        if (le->hasSelectedText())
          edit->SetSelection(static_cast<size_t>(le->selectionStart()), static_cast<size_t>(le->selectedText().size()));
        else
          edit->SetSelection(static_cast<size_t>(le->cursorPosition()), 0);
      }
      return false;
    default:
      return false;
  }
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
  // A form that closed itself is not closed twice. The event is accepted either way, so the window
  // goes.
  if (!form_.Closed()) form_.Close();
  event->accept();
}

void QtFormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (resizing_) return;
  // A size other than the natural one, not set by the window itself, is the user's choice: from
  // then on Sync keeps it and fits the form by scale. The test spares a resize event that merely
  // confirms the natural size.
  if (size() != NaturalSize()) followsDesign_ = false;
  Rescale();
  // During a Sync the running pass places the widgets itself, so a nested one is not started.
  if (!syncing_) Sync();
}

void QtFormWindow::Changed() { ScreenServices::Current().Refresh(); }

void QtFormWindow::RunModal() {
  // The loop lives on this call's stack, and loop_ lets EndModal reach it while it runs. Back at
  // null, EndModal does nothing.
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

void QtFormWindow::EndModal() {
  if (loop_) loop_->quit();
}

}  // namespace morva::qt
