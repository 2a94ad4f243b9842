// SPDX-License-Identifier: GPL-3.0-or-later
// Menus and forms. A form is a top-level window: its client area lays out its controls by their
// anchors; the user cannot make it smaller than its constraints. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

// A menu item. Its check mark changes only when the program sets it: a click never toggles it.
// A command item that never has a check mark says so with SetCheckable(false): the transcript's
// opening lines then leave it out (they give the check marks a technician reads).
class TMenuItem : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Checkable() const { return checkable_; }
  void SetCheckable(bool checkable) { checkable_ = checkable; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  void Add(TMenuItem* item) { items_.push_back(item); }

 private:
  bool checked_ = false;
  bool checkable_ = true;
  std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
 public:
  using TComponent::TComponent;
  const std::vector<TMenuItem*>& Items() const { return items_; }
  void Add(TMenuItem* item) { items_.push_back(item); }

 private:
  std::vector<TMenuItem*> items_;
};

enum TPosition : std::uint8_t { poDesigned, poDesktopCenter };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // 0: no limit
};

class TForm : public TWinControl {
 public:
  TForm(TComponent* owner, std::string name);

  // Design: the outer size and the client size at design; the difference is the frame (borders,
  // caption, menu bar), which stays the same as the window is resized.
  void SetDesignSize(int outer_width, int outer_height, int client_width, int client_height);
  int Width() const { return Bounds().Width; }
  int Height() const { return Bounds().Height; }
  int ClientWidth() const override { return Bounds().Width - frame_width_; }
  int ClientHeight() const override { return Bounds().Height - frame_height_; }
  // The user (or a test) resizes the window: the size is held within the constraints and the
  // controls move and stretch by their anchors. Returns the size taken.
  TRect Resize(int outer_width, int outer_height);

  TSizeConstraints Constraints;
  TPosition Position = poDesigned;
  int HelpContext = 0;
  TMainMenu* Menu = nullptr;

  TNotifyEvent OnCreate, OnShow, OnActivate;
  TCloseEvent OnClose;
  // The user asks to close the window (its close box, Alt+F4): false keeps it open. The front
  // end asks before it calls Close(); Close() itself never asks, so that the program ends for a
  // signal as it always did.
  std::function<bool()> OnCloseQuery;

  // The form's life as the front end drives it.
  void DoCreate();    // raises OnCreate (at the end of construction)
  void DoShow();      // first display: raises OnShow
  void DoActivate();  // the window became active: raises OnActivate
  // Asks the window to close: raises OnClose with caHide; unless the handler answers caNone the
  // window closes (and, for the main form, the application's loop ends).
  void Close();
  bool Closed() const { return closed_; }
  std::function<void()> AfterClose;  // set by the application

 private:
  int frame_width_ = 0, frame_height_ = 0;
  bool closed_ = false;
};

}  // namespace ui
