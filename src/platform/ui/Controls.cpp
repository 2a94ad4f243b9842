// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Controls.h"

#include <algorithm>

namespace ui {

const char* ColorName(TColor color) {
  switch (color) {
    case clNone:
      return "clNone";
    case clBtnFace:
      return "clBtnFace";
    case clMenu:
      return "clMenu";
    case clLime:
      return "clLime";
    case clRed:
      return "clRed";
    case clYellow:
      return "clYellow";
    case clWindow:
      return "clWindow";
  }
  return "?";
}

std::uint32_t ColorRgb(TColor color) {
  switch (color) {
    case clBtnFace:
      return 0xF0F0F0;
    case clMenu:
      return 0xF0F0F0;
    case clLime:
      return 0x00FF00;
    case clRed:
      return 0xFF0000;
    case clYellow:
      return 0xFFFF00;
    case clWindow:
      return 0xFFFFFF;
    case clNone:
      break;
  }
  // clNone and values outside the list fall back to the same grey as clBtnFace.
  return 0xF0F0F0;
}

TControl::TControl(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TControl::~TControl() {
  // The parent's child list holds plain pointers, so a dying control must take itself out of it.
  if (parent_ != nullptr) std::erase(parent_->children_, this);
}

void TControl::SetParent(TWinControl* parent) {
  // Removing first also covers setting the same parent again: the control moves to the end of the
  // list instead of appearing twice.
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  TakeOrigin();
}

// Stores the bounds and the parent's client size as the baseline for ParentResized. Each resize is
// computed from this baseline, not from the last result, so rounding does not build up and going
// back to the old size restores the old bounds.
void TControl::TakeOrigin() {
  origin_ = bounds_;
  origin_parent_w_ = parent_ != nullptr ? parent_->ClientWidth() : 0;
  origin_parent_h_ = parent_ != nullptr ? parent_->ClientHeight() : 0;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  Place(TRect{left, top, width, height});
  TakeOrigin();
}

// Moves the control without touching the baseline, so layout must use this and not SetBounds.
// Equal bounds end the call early; otherwise the new size is passed down the tree through
// LayoutChildren.
void TControl::Place(const TRect& bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  Changed(Aspect::Bounds);
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->LayoutChildren();
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  // A fresh baseline makes the new anchors count from where the control is now.
  TakeOrigin();
}

void TControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed(Aspect::Caption);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(Aspect::Enabled);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(Aspect::Visible);
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed(Aspect::Color);
}

const TFont& TControl::Font() const {
  // Climbs the parents until one has its own font or has no parent.
  if (own_font_ || parent_ == nullptr) return font_;
  return parent_->Font();
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  own_font_ = true;
  Changed(Aspect::Font);
}

void TControl::Repaint() {
  if (peer_ != nullptr) peer_->Repaint(*this);
}

void TControl::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

void TControl::Changed(Aspect aspect) {
  if (peer_ != nullptr) peer_->Changed(*this, aspect);
}

// Anchored to both edges a control stretches; to the far edge only it moves; to neither it keeps
// its centre at the same proportion.
void TControl::ParentResized(int new_width, int new_height) {
  TRect b = bounds_;
  auto axis = [](bool near, bool far, int origin_pos, int origin_size, int origin_parent,
                 int now_parent, int& pos, int& size) {
    // Take position 10 and size 80 in a parent that grows from 100 to 150, so delta is 50. Both
    // anchors give position 10 and size 130; far only gives position 60; near only changes
    // nothing; neither gives (10 + 40) * 150 / 100 - 40 = 35.
    int delta = now_parent - origin_parent;
    if (near && far) {
      pos = origin_pos;
      // A parent that shrinks by more than the control's size would otherwise give a negative
      // size.
      size = std::max(0, origin_size + delta);
    } else if (far) {
      pos = origin_pos + delta;
      size = origin_size;
    } else if (near) {
      pos = origin_pos;
      size = origin_size;
    } else {
      // Without a baseline parent size there is no proportion to keep, and the division would be
      // by zero.
      pos = origin_parent > 0
                ? (origin_pos + origin_size / 2) * now_parent / origin_parent - origin_size / 2
                : origin_pos;
      size = origin_size;
    }
  };
  axis(anchors_ & akLeft, anchors_ & akRight, origin_.Left, origin_.Width, origin_parent_w_,
       new_width, b.Left, b.Width);
  axis(anchors_ & akTop, anchors_ & akBottom, origin_.Top, origin_.Height, origin_parent_h_,
       new_height, b.Top, b.Height);
  // Both axes are applied in one step, so the peer hears of at most one bounds change for this
  // control.
  Place(b);
}

TWinControl::~TWinControl() {
  // Owned children must go while children_ still exists, because their destructors erase
  // themselves from it. Children with another owner live on and are detached below, or they would
  // later reach into a destroyed parent.
  DestroyOwned();
  for (TControl* child : children_) child->parent_ = nullptr;
}

void TWinControl::ParentResized(int new_width, int new_height) {
  TControl::ParentResized(new_width, new_height);
}

void TWinControl::LayoutChildren() {
  for (TControl* child : children_) child->ParentResized(ClientWidth(), ClientHeight());
}

void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Aspect::Checked);
  // Fires for a change made by code as well as by a click, but not when the value stays the same.
  // A handler already sees the new state.
  if (OnClick) OnClick(this);
}

void TCheckBox::Click() {
  if (Enabled()) SetChecked(!checked_);
}

TLabel::TLabel(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {}

TListBox::TListBox(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
  SetColor(clWindow);
}

void TListBox::Add(const std::string& item) {
  items_.push_back(item);
  Changed(Aspect::ItemAdded);
}

void TListBox::Clear() {
  items_.clear();
  // The old index would point at an item that is gone; ItemsCleared is the only notice sent for
  // both changes.
  item_index_ = -1;
  Changed(Aspect::ItemsCleared);
}

void TListBox::SetItemIndex(int index) {
  // Any index out of range means no selection, stored as -1.
  if (index < 0 || index >= Count()) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  Changed(Aspect::ItemIndex);
}

void TProgressBar::SetMin(int v) {
  if (v == min_) return;
  min_ = v;
  // Raising the minimum pulls the position up with it, and one notice covers both.
  position_ = std::max(position_, min_);
  Changed(Aspect::Progress);
}

void TProgressBar::SetMax(int v) {
  if (v == max_) return;
  max_ = v;
  position_ = std::min(position_, max_);
  Changed(Aspect::Progress);
}

void TProgressBar::SetPosition(int v) {
  // std::clamp needs ordered limits, and the minimum may be above the maximum while the two are
  // set one after the other. With 50 and 10 the position becomes 50.
  v = std::clamp(v, min_, std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  Changed(Aspect::Progress);
}

void TStatusBar::SetSimpleText(const std::string& text) {
  if (text == simple_text_) return;
  simple_text_ = text;
  Changed(Aspect::SimpleText);
}

void TStatusBar::ParentResized(int new_width, int new_height) {
  // Ignores anchors and the baseline: the bar keeps its height and spans the bottom edge. In a 400
  // by 300 parent, a bar 20 high goes to top 280 with width 400.
  Place(TRect{0, new_height - Bounds().Height, new_width, Bounds().Height});
}

}  // namespace ui
