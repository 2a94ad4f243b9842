// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMetaObject>
#include <QTextBrowser>
#include <QTranslator>

#include "platform/rt/Runtime.h"
#include "platform/ui/qt/FocusFrame.h"
#include "platform/ui/qt/QtDialogs.h"
#include "platform/ui/qt/QtHelp.h"
#include "platform/ui/qt/QtLoop.h"
#include "platform/ui/qt/QtWindow.h"

namespace ui {

// Sees every window of the program become active.
class QtFrontEnd::ActivationWatch final : public QObject {
 public:
  explicit ActivationWatch(QtFrontEnd& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->isWindow()) owner_.WindowActivated(widget);
    }
    return false;
  }

 private:
  QtFrontEnd& owner_;
};

QtFrontEnd::QtFrontEnd(int& argc, char** argv) {
  if (QCoreApplication::instance() == nullptr)
    own_app_ = std::make_unique<QApplication>(argc, argv);
  else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    rt::Fatal("the Qt front end needs a QApplication");
  // The loop ends when the main form closes, not when Qt sees its last window go.
  QApplication::setQuitOnLastWindowClosed(false);
  translator_ = std::make_unique<QTranslator>();
  if (translator_->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator_.get());
  // The installed icon (hicolor theme) and desktop entry, so the window and the task bar show the
  // program's own icon; without an installed icon the platform's default stays.
  QGuiApplication::setDesktopFileName("zrpov");
  if (QIcon::hasThemeIcon("zrpov")) QApplication::setWindowIcon(QIcon::fromTheme("zrpov"));
  // Every window of the program, the bench's and the journal's too, shows where the keys go.
  InstallFocusFrame();
  loop_ = std::make_unique<QtLoop>();
  watch_ = std::make_unique<ActivationWatch>(*this);
  qApp->installEventFilter(watch_.get());
  InstallQtDialogs([this]() -> QWidget* {
    QMainWindow* w = Window();
    return w != nullptr && w->isVisible() ? w : nullptr;
  });
}

QtFrontEnd::~QtFrontEnd() {
  RemoveQtDialogs();
  QCoreApplication::removeTranslator(translator_.get());
  qApp->removeEventFilter(watch_.get());
  window_.reset();
  help_.reset();
  watch_.reset();
  loop_.reset();
  own_app_.reset();
}

void QtFrontEnd::Attach(TForm& form) {
  if (window_ != nullptr && &window_->Form() == &form) return;
  window_.reset();
  shown_ = false;
  activated_once_ = false;
  window_ = std::make_unique<QtWindow>(form, *loop_);
  window_->OnHelpKey = [this] {
    TForm* f = &window_->Form();
    loop_->Deliver([f] {
      if (Application != nullptr && f->HelpContext != 0)
        Application->HelpContextCall(f->HelpContext);
    });
  };
}

void QtFrontEnd::Show(TForm& form) {
  Attach(form);
  TForm* f = &form;
  loop_->Deliver([f] { f->DoShow(); });
  if (form.Closed()) return;
  shown_ = true;
  window_->Show();
  // Where the window system activates the window, that activation ran OnActivate already;
  // where it does not (no window manager), the first display still counts as one.
  QMetaObject::invokeMethod(
      window_->Window(),
      [this] {
        if (!activated_once_) FireActivate();
      },
      Qt::QueuedConnection);
}

void QtFrontEnd::Run(TForm& form) {
  Show(form);
  if (!form.Closed()) loop_->Run();
}

MessageLoop& QtFrontEnd::Loop() {
  return *loop_;
}

void QtFrontEnd::ShowHelp(const std::string& file, int context) {
  if (help_ == nullptr) help_ = std::make_unique<QtHelpWindow>();
  help_->Show(file, context);
}

void QtFrontEnd::WindowActivated(QWidget* window) {
  Active kind = Active::Other;
  if (window_ != nullptr && window == window_->Window())
    kind = Active::Main;
  else if (help_ != nullptr && window == help_->Browser())
    kind = Active::Help;
  Active before = last_active_;
  last_active_ = kind;
  if (kind != Active::Main || !shown_ || window_->Form().Closed()) return;
  // Back from another application the window was the last one of ours to be active.
  if (!activated_once_ || before == Active::Other) FireActivate();
}

void QtFrontEnd::FireActivate() {
  if (window_ == nullptr || window_->Form().Closed()) return;
  activated_once_ = true;
  TForm* f = &window_->Form();
  loop_->Deliver([f] { f->DoActivate(); });
}

QMainWindow* QtFrontEnd::Window() const {
  return window_ ? window_->Window() : nullptr;
}

QWidget* QtFrontEnd::WidgetOf(const TControl& control) const {
  return window_ ? window_->WidgetOf(control) : nullptr;
}

QAction* QtFrontEnd::ActionOf(const TMenuItem& item) const {
  return window_ ? window_->ActionOf(item) : nullptr;
}

QTextBrowser* QtFrontEnd::HelpBrowser() const {
  return help_ ? help_->Browser() : nullptr;
}

}  // namespace ui
