// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Forms.h"

#include <algorithm>

namespace ui {

// Keeps a form's outer size within its constraints and takes the form from creation to closing.
// SetDesignSize fixes the frame that the client size is later derived from, and Resize then moves
// the edges through Place, so the anchors still measure from the design. Close lets the OnClose
// handler refuse before anything changes.
void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Aspect::Checked);
}

TForm::TForm(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

void TForm::SetDesignSize(int outer_width, int outer_height, int client_width, int client_height) {
  frame_width_ = outer_width - client_width;
  frame_height_ = outer_height - client_height;
  SetBounds(Bounds().Left, Bounds().Top, outer_width, outer_height);
}

TRect TForm::Resize(int outer_width, int outer_height) {
  auto limit = [](int v, int lo, int hi) {
    // The maximum is applied last, so it wins over a larger minimum. With limits 300 and 0, 250
    // becomes 300 and 900 stays 900.
    v = std::max(v, lo);
    return hi > 0 ? std::min(v, hi) : v;
  };
  TRect b = Bounds();
  b.Width = limit(outer_width, Constraints.MinWidth, Constraints.MaxWidth);
  b.Height = limit(outer_height, Constraints.MinHeight, Constraints.MaxHeight);
  Place(b);
  return Bounds();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TForm::Close() {
  if (closed_) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  // Set before AfterClose runs, so a Close called from there returns at once.
  closed_ = true;
  SetVisible(false);
  if (AfterClose) AfterClose();
}

}  // namespace ui
