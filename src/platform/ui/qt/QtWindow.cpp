// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <algorithm>

#include "platform/ui/qt/QtLoop.h"
#include "platform/ui/qt/QtMenu.h"
#include "platform/ui/qt/QtPeers.h"
#include "platform/ui/qt/QtStyle.h"

namespace ui {
namespace {

class MainWindow final : public QMainWindow {
 public:
  MainWindow(TForm& form, QtLoop& loop) : form_(form), loop_(loop) {}

 protected:
  // The form decides: it may ask first (OnCloseQuery), then runs its OnClose and, when it
  // closes, hides this window.
  void closeEvent(QCloseEvent* event) override {
    if (form_.Closed()) {
      event->accept();
      return;
    }
    event->ignore();
    TForm* form = &form_;
    loop_.Deliver([form] {
      if (!form->Closed() && (!form->OnCloseQuery || form->OnCloseQuery())) form->Close();
    });
  }

 private:
  TForm& form_;
  QtLoop& loop_;
};

class FormClientArea final : public QWidget {
 public:
  explicit FormClientArea(TForm& form) : form_(form) {}

 protected:
  // Layout only, no program code: it runs at once, also while a modal box is up.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    int frame_w = form_.Width() - form_.ClientWidth();
    int frame_h = form_.Height() - form_.ClientHeight();
    form_.Resize(event->size().width() + frame_w, event->size().height() + frame_h);
  }

 private:
  TForm& form_;
};

}  // namespace

class QtWindow::FormPeer final : public ControlPeer {
 public:
  explicit FormPeer(QtWindow& owner) : owner_(owner) {}

  void Changed(TControl& /*control*/, Aspect aspect) override {
    TForm& form = owner_.form_;
    QMainWindow* window = owner_.window_.get();
    switch (aspect) {
      case Aspect::Caption:
        window->setWindowTitle(QString::fromStdString(form.Caption()));
        break;
      case Aspect::Bounds: {
        // Only a change the program made differs from the client area's size.
        QSize client(form.ClientWidth(), form.ClientHeight());
        if (owner_.client_->size() != client)
          window->resize(client.width(), client.height() + window->menuBar()->sizeHint().height());
        break;
      }
      case Aspect::Visible:
        if (!form.Visible())
          window->hide();
        else if (owner_.shown_before_)
          window->show();
        // A closed form ends the loop, whoever runs it.
        if (form.Closed()) owner_.loop_.Quit();
        break;
      case Aspect::Enabled:
        owner_.client_->setEnabled(form.Enabled());
        window->menuBar()->setEnabled(form.Enabled());
        break;
      case Aspect::Color: {
        QPalette p = owner_.client_->palette();
        p.setColor(QPalette::Window, QtColorOf(form.Color()));
        owner_.client_->setPalette(p);
        owner_.client_->setAutoFillBackground(true);
        break;
      }
      case Aspect::Font:
        owner_.client_->setFont(QtFontFor(form.Font()));
        window->menuBar()->setFont(QtFontFor(form.Font()));
        for (TControl* child : form.Controls())
          if (child->Peer() != nullptr) child->Peer()->Changed(*child, Aspect::Font);
        break;
      default:
        break;
    }
  }

  void Repaint(TControl& /*control*/) override { owner_.window_->repaint(); }

 private:
  QtWindow& owner_;
};

QtWindow::QtWindow(TForm& form, QtLoop& loop)
    : form_(form), loop_(loop), window_(std::make_unique<MainWindow>(form, loop)) {
  client_ = new FormClientArea(form);
  // The client area never gets smaller than the form's constraints; on a screen too small for
  // that (a laptop at a large scale) the window does, and the client area scrolls in it.
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(client_);
  window_->setCentralWidget(scroll_);
  if (form.Menu != nullptr)
    BuildMenuBar(*form.Menu, window_->menuBar(), form.Font(), loop, menu_peers_, actions_,
                 attached_);
  else
    window_->menuBar()->hide();
  Build(form, client_);
  ChainTabOrder();

  form_peer_ = std::make_unique<FormPeer>(*this);
  for (Aspect a : {Aspect::Font, Aspect::Color, Aspect::Caption, Aspect::Enabled})
    form_peer_->Changed(form, a);
  ApplyConstraints();
  // The client area at the form's size; resizing it lays the controls out from the core.
  int bar = form.Menu != nullptr ? window_->menuBar()->sizeHint().height() : 0;
  window_->resize(form.ClientWidth(), form.ClientHeight() + bar);
  form.SetPeer(form_peer_.get());

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window_.get());
  help->setContext(Qt::WindowShortcut);
  QObject::connect(help, &QShortcut::activated, window_.get(), [this] {
    if (OnHelpKey) OnHelpKey();
  });
}

QtWindow::~QtWindow() {
  form_.SetPeer(nullptr);
  for (TControl* control : attached_) control->SetPeer(nullptr);
  window_.reset();
}

void QtWindow::Build(TWinControl& parent, QWidget* parent_widget) {
  for (TControl* control : parent.Controls()) {
    std::unique_ptr<WidgetPeer> peer = MakeWidgetPeer(*control, parent_widget, loop_);
    if (peer == nullptr) continue;
    QWidget* widget = peer->Widget();
    peer->Sync();
    control->SetPeer(peer.get());
    attached_.push_back(control);
    widgets_[control] = widget;
    peers_.push_back(std::move(peer));
    if (auto* win = dynamic_cast<TWinControl*>(control)) Build(*win, widget);
  }
}

// Tab moves through the controls by their tab order within each parent, a group's controls in
// the group's place.
void QtWindow::ChainTabOrder() {
  std::vector<QWidget*> chain;
  std::function<void(const TWinControl&)> walk = [&](const TWinControl& parent) {
    std::vector<TControl*> kids(parent.Controls().begin(), parent.Controls().end());
    std::erase_if(kids, [](TControl* c) { return c->TabOrder() < 0; });
    std::stable_sort(kids.begin(), kids.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TControl* c : kids) {
      if (auto* win = dynamic_cast<TWinControl*>(c)) {
        walk(*win);
      } else if (QWidget* w = WidgetOf(*c); w != nullptr && w->focusPolicy() & Qt::TabFocus) {
        chain.push_back(w);
      }
    }
  };
  walk(form_);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QSize QtWindow::DesignFrame() const {
  return QSize(form_.Width() - form_.ClientWidth(), form_.Height() - form_.ClientHeight());
}

QRect QtWindow::Desk() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void QtWindow::ApplyConstraints() {
  const QSize frame = DesignFrame();
  const TSizeConstraints& c = form_.Constraints;
  const QSize least(std::max(0, c.MinWidth - frame.width()),
                    std::max(0, c.MinHeight - frame.height()));
  client_->setMinimumSize(least);
  client_->setMaximumSize(
      c.MaxWidth > 0 ? std::max(0, c.MaxWidth - frame.width()) : QWIDGETSIZE_MAX,
      c.MaxHeight > 0 ? std::max(0, c.MaxHeight - frame.height()) : QWIDGETSIZE_MAX);
  // The window's own limit: the form's, unless the screen's available area is smaller. The
  // design frame (borders, caption, menu bar) stands for the window system's frame.
  QSize room = least;
  if (const QRect desk = Desk(); desk.isValid()) room = room.boundedTo(desk.size() - frame);
  scroll_->setMinimumSize(room.expandedTo(QSize(0, 0)));
  scroll_->setMaximumSize(client_->maximumSize());
}

void QtWindow::Show() {
  if (!shown_before_) {
    ApplyConstraints();
    QPoint at(form_.Bounds().Left, form_.Bounds().Top);
    QSize outer(form_.Width(), form_.Height());
    if (const QRect desk = Desk(); desk.isValid()) {
      // Larger than the screen's available area: as large as that area, frame included.
      if (outer.width() > desk.width() || outer.height() > desk.height()) {
        outer = outer.boundedTo(desk.size());
        const QSize frame = DesignFrame();
        const int bar = form_.Menu != nullptr ? window_->menuBar()->sizeHint().height() : 0;
        window_->resize(outer.width() - frame.width(), outer.height() - frame.height() + bar);
      }
      if (form_.Position == poDesktopCenter)
        at = QPoint(desk.x() + (desk.width() - outer.width()) / 2,
                    desk.y() + (desk.height() - outer.height()) / 2);
      // The caption and the menu bar always on the screen.
      at.setX(
          std::clamp(at.x(), desk.left(), std::max(desk.left(), desk.right() + 1 - outer.width())));
      at.setY(
          std::clamp(at.y(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - outer.height())));
    }
    window_->move(at);
    shown_before_ = true;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

QMainWindow* QtWindow::Window() const {
  return window_.get();
}
QWidget* QtWindow::ClientArea() const {
  return client_;
}

QWidget* QtWindow::WidgetOf(const TControl& control) const {
  if (&control == &form_) return client_;
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second;
}

QAction* QtWindow::ActionOf(const TMenuItem& item) const {
  auto it = actions_.find(&item);
  return it == actions_.end() ? nullptr : it->second;
}

}  // namespace ui
