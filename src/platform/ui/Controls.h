// SPDX-License-Identifier: GPL-3.0-or-later
// The controls the window is built from, as plain objects: their properties, their handlers and
// an optional peer that mirrors them (a Qt widget in the window, a transcript line in headless
// runs, nothing in unit tests). Layout (anchors, size constraints) is computed here, so it is the
// same for every peer. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Component.h"

namespace ui {

enum TColor : std::uint8_t { clNone, clBtnFace, clMenu, clLime, clRed, clYellow, clWindow };
const char* ColorName(TColor color);   // "clLime"
std::uint32_t ColorRgb(TColor color);  // 0xRRGGBB as the desktop shows it

enum TAnchorKind : std::uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = std::uint8_t;
inline constexpr TAnchors kDefaultAnchors = akLeft | akTop;
inline constexpr TAnchors kAllAnchors = akLeft | akTop | akRight | akBottom;

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 10;  // character height in pixels
  bool operator==(const TFont&) const = default;
};

class TControl;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// What changed, for peers.
enum class Aspect {
  Bounds,
  Caption,
  Enabled,
  Visible,
  Color,
  Font,
  Checked,  // any control
  ItemAdded,
  ItemsCleared,
  ItemIndex,   // TListBox
  Progress,    // TProgressBar Min/Max/Position
  SimpleText,  // TStatusBar
};

// Mirrors one control. Changed is called after each property change; Repaint when the program
// asks for an immediate repaint (it may be blocked in a sleep right after).
class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void Changed(TControl& control, Aspect aspect) = 0;
  virtual void Repaint(TControl& /*control*/) {}
};

class TWinControl;

class TControl : public TComponent {
 public:
  TControl(TComponent* owner, std::string name);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  // Design bounds within the parent's client area; anchors keep the distances to the anchored
  // edges of the parent as it resizes.
  const TRect& Bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The control's own font, or its parent's when it has none of its own.
  const TFont& Font() const;
  void SetFont(const TFont& font);
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }

  // Paints the control at once.
  void Repaint();

  TNotifyEvent OnClick;
  // A click by the user or the program: runs OnClick if assigned and the control is enabled.
  virtual void Click();

  ControlPeer* Peer() const { return peer_; }
  void SetPeer(ControlPeer* peer) { peer_ = peer; }

 protected:
  void Changed(Aspect aspect);
  // Called by the parent when its client area changed from old to new size.
  virtual void ParentResized(int new_width, int new_height);
  // Sets the bounds without touching the design origin the anchors measure from.
  void Place(const TRect& bounds);
  // The bounds at design and the parent's client size then.
  const TRect& Origin() const { return origin_; }
  int OriginParentWidth() const { return origin_parent_w_; }
  int OriginParentHeight() const { return origin_parent_h_; }
  friend class TWinControl;

 private:
  void TakeOrigin();
  TWinControl* parent_ = nullptr;
  TRect bounds_;
  TRect origin_;
  int origin_parent_w_ = 0, origin_parent_h_ = 0;
  TAnchors anchors_ = kDefaultAnchors;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  TColor color_ = clBtnFace;
  bool own_font_ = false;
  TFont font_;
  int tab_order_ = -1;
  ControlPeer* peer_ = nullptr;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  // Destroys what it owns first; children owned elsewhere are left without a parent.
  ~TWinControl() override;
  const std::vector<TControl*>& Controls() const { return children_; }
  // The client area: the whole control unless a derived class has a frame.
  virtual int ClientWidth() const { return Bounds().Width; }
  virtual int ClientHeight() const { return Bounds().Height; }

 protected:
  void ParentResized(int new_width, int new_height) override;
  // Moves and stretches the children for the current client area.
  void LayoutChildren();

 private:
  friend class TControl;
  std::vector<TControl*> children_;
};

class TGroupBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

class TButton : public TControl {
 public:
  using TControl::TControl;
};

// Setting Checked to a new value raises OnClick, as a click does; setting it to the value it
// already has raises nothing.
class TCheckBox : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // A click toggles the box (which raises OnClick through SetChecked).
  void Click() override;

 private:
  bool checked_ = false;
};

class TLabel : public TControl {
 public:
  TLabel(TComponent* owner, std::string name);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on) { auto_size_ = on; }

 private:
  bool auto_size_ = true;
};

class TListBox : public TControl {
 public:
  TListBox(TComponent* owner, std::string name);
  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Add(const std::string& item);
  void Clear();  // also clears the selection
  // -1 for none; an index outside the items selects nothing and reads back -1.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int h) { item_height_ = h; }
  bool IntegralHeight() const { return integral_height_; }
  void SetIntegralHeight(bool on) { integral_height_ = on; }
  // The user selects a line (peers call this).
  void UserSelect(int index) { SetItemIndex(index); }

 private:
  std::vector<std::string> items_;
  int item_index_ = -1;
  int item_height_ = 13;
  bool integral_height_ = false;
};

class TProgressBar : public TControl {
 public:
  using TControl::TControl;
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);  // kept within Min..Max

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

// Aligned to the bottom edge of its parent, full width.
class TStatusBar : public TControl {
 public:
  using TControl::TControl;
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool on) { simple_panel_ = on; }
  const std::string& SimpleText() const { return simple_text_; }
  void SetSimpleText(const std::string& text);

 protected:
  void ParentResized(int new_width, int new_height) override;

 private:
  bool simple_panel_ = false;
  std::string simple_text_;
};

}  // namespace ui
