// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: creates the main form, shows it, runs the message loop of the front end
// until the main form closes, shows help by context number, and displays exceptions. One per
// process, main thread only.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/ui/Component.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageLoop.h"

namespace ui {

// What a front end (the Qt window, the headless transcript, a test) gives the application.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Gives the form and its controls their peers (before it is shown).
  virtual void Attach(TForm& form) = 0;
  // Shows the main form (DoShow, then DoActivate when it becomes active) and runs the loop until
  // it closes.
  virtual void Run(TForm& form) = 0;
  virtual MessageLoop& Loop() = 0;
  // Opens the help file at a context; a missing file is reported by the help viewer.
  virtual void ShowHelp(const std::string& file, int context) = 0;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize() {}
  std::string HelpFile;

  // Creates a form owned by the application; the first one becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = TComponent::Make<T>(this);
    if (main_form_ == nullptr) main_form_ = reference;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and runs the loop until it closes.
  void Run();
  // Opens HelpFile at `context` (returns at once; the help window is independent).
  void HelpContextCall(int context);
  // Shows an exception's message in a message box.
  void ShowException(const std::exception& e);

  void SetFrontEnd(FrontEnd* front_end) { front_end_ = front_end; }
  FrontEnd* GetFrontEnd() const { return front_end_; }

 private:
  TForm* main_form_ = nullptr;
  FrontEnd* front_end_ = nullptr;
};

// The one application object, created by the program entry.
extern TApplication* Application;

}  // namespace ui
