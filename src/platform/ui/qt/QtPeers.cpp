// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtPeers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include "platform/qt_text/QtText.h"
#include "platform/ui/qt/QtLoop.h"
#include "platform/ui/qt/QtStyle.h"

namespace ui {

using qt_text::Q;

WidgetPeer::WidgetPeer(TControl& control, QWidget* widget) : control_(control), widget_(widget) {}

void WidgetPeer::Changed(TControl& /*control*/, Aspect aspect) {
  if (widget_ != nullptr) Apply(aspect);
}

void WidgetPeer::Repaint(TControl& /*control*/) {
  if (widget_ == nullptr) return;
  // At once: the program usually blocks the main thread right after asking.
  widget_->repaint();
}

void WidgetPeer::Sync() {
  if (widget_ == nullptr) return;
  for (Aspect a : {Aspect::Font, Aspect::Caption, Aspect::Color, Aspect::Enabled, Aspect::Checked,
                   Aspect::ItemsCleared, Aspect::ItemIndex, Aspect::Progress, Aspect::SimpleText,
                   Aspect::Bounds, Aspect::Visible})
    Apply(a);
}

void WidgetPeer::Apply(Aspect aspect) {
  switch (aspect) {
    case Aspect::Bounds:
      widget_->setGeometry(Geometry());
      break;
    case Aspect::Caption:
      ApplyCaption();
      break;
    case Aspect::Enabled:
      widget_->setEnabled(control_.Enabled());
      break;
    case Aspect::Visible:
      widget_->setVisible(control_.Visible());
      break;
    case Aspect::Color:
      ApplyColor();
      break;
    case Aspect::Font:
      widget_->setFont(QtFontFor(control_.Font()));
      // Children without a font of their own follow their parent's.
      if (auto* win = dynamic_cast<TWinControl*>(&control_))
        for (TControl* child : win->Controls())
          if (child->Peer() != nullptr) child->Peer()->Changed(*child, Aspect::Font);
      break;
    default:
      break;
  }
}

void WidgetPeer::ApplyColor() {
  if (IsNeutralColor(control_.Color())) {
    widget_->setAutoFillBackground(false);
    widget_->setPalette(QPalette());
    return;
  }
  // The role the widget fills its background with (Button for the buttons' kin, check boxes).
  QPalette p = widget_->palette();
  p.setColor(widget_->backgroundRole(), QtColorOf(control_.Color()));
  widget_->setPalette(p);
  widget_->setAutoFillBackground(true);
}

QRect WidgetPeer::Geometry() const {
  const TRect& b = control_.Bounds();
  return QRect(b.Left, b.Top, b.Width, b.Height);
}

namespace {

class GroupBoxPeer final : public WidgetPeer {
 public:
  GroupBoxPeer(TControl& c, QGroupBox* w) : WidgetPeer(c, w), box_(w) {}

 private:
  void ApplyCaption() override { box_->setTitle(Q(control_.Caption())); }
  QGroupBox* box_;
};

// A check box whose state only the program sets: a click asks the control, which toggles itself
// and raises its OnClick; the widget then shows what the control says.
class CoreCheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

class CheckBoxPeer final : public WidgetPeer {
 public:
  CheckBoxPeer(TCheckBox& c, QCheckBox* w, QtLoop& loop) : WidgetPeer(c, w), box_(w) {
    TCheckBox* core = &c;
    QObject::connect(w, &QAbstractButton::clicked, w,
                     [core, &loop] { loop.Deliver([core] { core->Click(); }); });
  }

 private:
  void Apply(Aspect aspect) override {
    if (aspect == Aspect::Checked)
      return box_->setChecked(static_cast<TCheckBox&>(control_).Checked());
    WidgetPeer::Apply(aspect);
    // The height it needs follows the font.
    if (aspect == Aspect::Font) box_->setGeometry(Geometry());
  }
  void ApplyCaption() override { box_->setText(Q(control_.Caption())); }
  // The style's box (14 px in Fusion) and the caption's line may be higher than the designed
  // height (13 px for the zero-time stage): the widget grows about its designed middle, so that
  // neither is cut.
  QRect Geometry() const override {
    QRect r = WidgetPeer::Geometry();
    QStyleOptionButton option;
    option.initFrom(box_);
    const int need = std::max(box_->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, box_),
                              box_->fontMetrics().height());
    const int grow = need - r.height();
    if (grow > 0) r.adjust(0, -(grow / 2), 0, grow - grow / 2);
    return r;
  }
  QCheckBox* box_;
};

// Enter presses the focused button, as Space does: what technicians used to a Windows desktop
// expect. (An auto-default button would do that only in a dialog.)
class CoreButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

class ButtonPeer final : public WidgetPeer {
 public:
  ButtonPeer(TButton& c, QPushButton* w, QtLoop& loop) : WidgetPeer(c, w), button_(w) {
    w->setAutoDefault(false);
    TButton* core = &c;
    QObject::connect(w, &QAbstractButton::clicked, w,
                     [core, &loop] { loop.Deliver([core] { core->Click(); }); });
  }

 private:
  void ApplyCaption() override { button_->setText(Q(control_.Caption())); }
  void ApplyColor() override {}  // a push button keeps the face colour
  QPushButton* button_;
};

class LabelPeer final : public WidgetPeer {
 public:
  LabelPeer(TLabel& c, QLabel* w) : WidgetPeer(c, w), label_(w) {
    w->setTextFormat(Qt::PlainText);  // spaces and '<' as they stand
  }

 private:
  void Apply(Aspect aspect) override {
    WidgetPeer::Apply(aspect);
    // A self-sizing label follows its text and font.
    if ((aspect == Aspect::Caption || aspect == Aspect::Font) &&
        static_cast<TLabel&>(control_).AutoSize())
      label_->setGeometry(Geometry());
  }
  void ApplyCaption() override { label_->setText(Q(control_.Caption())); }
  QRect Geometry() const override {
    QRect r = WidgetPeer::Geometry();
    if (static_cast<TLabel&>(control_).AutoSize()) r.setSize(label_->sizeHint());
    return r;
  }
  QLabel* label_;
};

class FixedRowDelegate final : public QStyledItemDelegate {
 public:
  FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(height_);
    return s;
  }
  void SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Q_EMIT sizeHintChanged(QModelIndex());
  }

 private:
  int height_;
};

// Qt lays out added rows from the event loop; a repaint before the program blocks must not wait
// for that.
class CoreListWidget final : public QListWidget {
 public:
  using QListWidget::QListWidget;
  void LayOutRowsNow() { executeDelayedItemsLayout(); }
};

class ListBoxPeer final : public WidgetPeer {
 public:
  ListBoxPeer(TListBox& c, CoreListWidget* w, QtLoop& loop)
      : WidgetPeer(c, w), list_(w), rows_(new FixedRowDelegate(c.ItemHeight(), w)) {
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setUniformItemSizes(true);
    w->setItemDelegate(rows_);
    // Long lines are cut at the edge, as the desktop list box does.
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setTextElideMode(Qt::ElideNone);
    TListBox* core = &c;
    QObject::connect(w, &QListWidget::itemSelectionChanged, w, [core, w, &loop] {
      const QList<QListWidgetItem*> selected = w->selectedItems();
      int row = selected.isEmpty() ? -1 : w->row(selected.front());
      loop.Deliver([core, row] { core->UserSelect(row); });
    });
  }

 private:
  TListBox& Core() const { return static_cast<TListBox&>(control_); }

  void Repaint(TControl& control) override {
    if (widget_ == nullptr) return;
    list_->LayOutRowsNow();
    WidgetPeer::Repaint(control);
  }

  void Apply(Aspect aspect) override {
    switch (aspect) {
      case Aspect::ItemAdded:
        AddLast();
        break;
      case Aspect::ItemsCleared:
        Rebuild();
        break;
      case Aspect::ItemIndex:
        Select();
        break;
      case Aspect::Bounds:
        WidgetPeer::Apply(aspect);
        FitRows();
        break;
      case Aspect::Font: {
        WidgetPeer::Apply(aspect);
        // The operations list's verdicts follow a leader of 55 ". ", whose spaces DejaVu Sans
        // draws wider than the face the window was designed with: half a pixel less per space
        // lets the longest verdict end well before the scroll bar at the designed width.
        QFont f = list_->font();
        f.setWordSpacing(-0.5);
        list_->setFont(f);
        break;
      }
      default:
        WidgetPeer::Apply(aspect);
    }
  }

  // A list too low for two rows (the pulse weights) shows one: its row takes the whole height,
  // so that nothing of the next row shows below the selected one. It scrolls by whole rows.
  void FitRows() {
    const int item = Core().ItemHeight();
    const int view = list_->height() - 2 * list_->frameWidth();
    rows_->SetHeight(item > 0 && view < 2 * item ? std::max(item, view) : item);
  }

  void AddLast() {
    const auto& items = Core().Items();
    if (list_->count() + 1 != static_cast<int>(items.size())) return Rebuild();
    QSignalBlocker quiet(list_);
    list_->addItem(Q(items.back()));
    // The newest line comes into view, also when the selection stays a line behind it (a
    // verdict appended to its step): the technician reads the end of the run without scrolling.
    list_->scrollToItem(list_->item(list_->count() - 1));
  }

  void Rebuild() {
    QSignalBlocker quiet(list_);
    list_->clear();
    for (const std::string& item : Core().Items()) list_->addItem(Q(item));
    Select();
  }

  void Select() {
    QSignalBlocker quiet(list_);
    int index = Core().ItemIndex();
    if (index < 0 || index >= list_->count()) {
      list_->setCurrentRow(-1);
      list_->clearSelection();
      return;
    }
    list_->setCurrentRow(index);
    list_->scrollToItem(list_->item(index));
  }

  void ApplyColor() override {
    QPalette p = list_->palette();
    p.setColor(QPalette::Base, QtColorOf(control_.Color()));
    list_->setPalette(p);
  }

  // A list with an integral height shows whole lines only: it is cut to the last whole line.
  QRect Geometry() const override {
    QRect r = WidgetPeer::Geometry();
    if (Core().IntegralHeight() && Core().ItemHeight() > 0) {
      int frame = 2 * list_->frameWidth();
      int rows = std::max(0, (r.height() - frame) / Core().ItemHeight());
      r.setHeight(frame + rows * Core().ItemHeight());
    }
    return r;
  }

  CoreListWidget* list_;
  FixedRowDelegate* rows_;  // owned by the widget
};

class ProgressBarPeer final : public WidgetPeer {
 public:
  ProgressBarPeer(TProgressBar& c, QProgressBar* w) : WidgetPeer(c, w), bar_(w) {
    w->setTextVisible(false);
  }

 private:
  void Apply(Aspect aspect) override {
    if (aspect != Aspect::Progress) return WidgetPeer::Apply(aspect);
    auto& core = static_cast<TProgressBar&>(control_);
    bar_->setRange(core.Min(), std::max(core.Min(), core.Max()));
    bar_->setValue(core.Position());
  }
  void ApplyColor() override {}
  QProgressBar* bar_;
};

class StatusBarPeer final : public WidgetPeer {
 public:
  StatusBarPeer(TStatusBar& c, QStatusBar* w) : WidgetPeer(c, w), bar_(w) {}

 private:
  void Apply(Aspect aspect) override {
    if (aspect != Aspect::SimpleText) return WidgetPeer::Apply(aspect);
    const std::string& text = static_cast<TStatusBar&>(control_).SimpleText();
    if (text.empty())
      bar_->clearMessage();
    else
      bar_->showMessage(Q(text));
  }
  void ApplyColor() override {}
  QStatusBar* bar_;
};

}  // namespace

std::unique_ptr<WidgetPeer> MakeWidgetPeer(TControl& control, QWidget* parent, QtLoop& loop) {
  if (auto* c = dynamic_cast<TGroupBox*>(&control))
    return std::make_unique<GroupBoxPeer>(*c, new QGroupBox(parent));
  if (auto* c = dynamic_cast<TCheckBox*>(&control))
    return std::make_unique<CheckBoxPeer>(*c, new CoreCheckBox(parent), loop);
  if (auto* c = dynamic_cast<TButton*>(&control))
    return std::make_unique<ButtonPeer>(*c, new CoreButton(parent), loop);
  if (auto* c = dynamic_cast<TListBox*>(&control))
    return std::make_unique<ListBoxPeer>(*c, new CoreListWidget(parent), loop);
  if (auto* c = dynamic_cast<TLabel*>(&control))
    return std::make_unique<LabelPeer>(*c, new QLabel(parent));
  if (auto* c = dynamic_cast<TProgressBar*>(&control))
    return std::make_unique<ProgressBarPeer>(*c, new QProgressBar(parent));
  if (auto* c = dynamic_cast<TStatusBar*>(&control))
    return std::make_unique<StatusBarPeer>(*c, new QStatusBar(parent));
  return nullptr;
}

}  // namespace ui
