// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Application.h"

#include "platform/ui/Dialogs.h"

namespace ui {

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr, "Application") {
  Application = this;
}

TApplication::~TApplication() {
  // Done here rather than left to the base destructor, so that owned forms still find HelpFile and
  // the global pointer while they are destroyed.
  DestroyOwned();
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  if (main_form_ == nullptr || front_end_ == nullptr) return;
  // Set before the loop starts, since closing the form is what ends the loop and lets Run return.
  main_form_->AfterClose = [this] { front_end_->Loop().Quit(); };
  front_end_->Attach(*main_form_);
  front_end_->Run(*main_form_);
}

void TApplication::HelpContextCall(int context) {
  if (front_end_ != nullptr) front_end_->ShowHelp(HelpFile, context);
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), "zrpov", kMbOk | kMbIconError);
}

}  // namespace ui
