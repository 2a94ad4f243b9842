// SPDX-License-Identifier: GPL-3.0-or-later
// The window front end: the main form as a Qt window, Qt's event loop as the message loop, our
// help window for help by context number, and Qt message boxes and beep. Qt's own dialogs (the
// file dialogs, standard buttons) speak Russian: Qt's Russian catalogue (qtbase_ru, from Debian's
// qt6-translations-l10n) is loaded with the application; without it they stay in English. The
// application's style gets a clearly visible keyboard focus frame on buttons (FocusFrame.h).
//
// Activation: the form's OnActivate runs when the window is first shown, and again whenever the
// window becomes active after another window of the program was (a message box, a dialog). It
// does not run when the user comes back from another application, nor from the help window, which
// stands in for an external help viewer.
//
// Main thread only. Construct it after the runtime (rt::RealRuntime); destroy it before the forms
// it is attached to (it takes its peers off their controls), and after every thread that hands
// over to the main thread has ended.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Application.h"

class QAction;
class QApplication;
class QTranslator;
class QMainWindow;
class QObject;
class QTextBrowser;
class QWidget;

namespace ui {

class QtHelpWindow;
class QtLoop;
class QtWindow;

class QtFrontEnd final : public FrontEnd {
 public:
  // Uses the QApplication that exists, or creates one from `argc` and `argv` (which must then
  // outlive the front end).
  QtFrontEnd(int& argc, char** argv);
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // Builds the window of `form` (the program's main form; a second Attach replaces the window).
  void Attach(TForm& form) override;
  // Show, then the loop until the form has closed.
  void Run(TForm& form) override;
  MessageLoop& Loop() override;
  // Opens the help window at the topic of `context` of the HTML file `file`.
  void ShowHelp(const std::string& file, int context) override;

  // Shows the form without running the loop: OnShow, the window, and OnActivate as soon as the
  // loop runs (tests and screenshots drive the loop themselves).
  void Show(TForm& form);

  QtLoop& EventLoop() { return *loop_; }
  // The Qt objects, for tests and screenshots; null when there is none (yet).
  QMainWindow* Window() const;
  QWidget* WidgetOf(const TControl& control) const;
  QAction* ActionOf(const TMenuItem& item) const;
  QTextBrowser* HelpBrowser() const;

 private:
  class ActivationWatch;
  enum class Active { None, Main, Help, Other };
  void WindowActivated(QWidget* window);
  void FireActivate();

  std::unique_ptr<QApplication> own_app_;
  std::unique_ptr<QTranslator> translator_;
  std::unique_ptr<QtLoop> loop_;
  std::unique_ptr<QtWindow> window_;
  std::unique_ptr<QtHelpWindow> help_;
  std::unique_ptr<ActivationWatch> watch_;
  bool shown_ = false;
  bool activated_once_ = false;
  Active last_active_ = Active::None;
};

}  // namespace ui
