// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt widget peers of the controls: each mirrors its control (the core is the only source of
// every state the widget shows) and hands the user's input back to the control through the loop.
// Main thread only. Internal to the Qt front end.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "platform/ui/Controls.h"

namespace ui {

class QtLoop;

class WidgetPeer : public ControlPeer {
 public:
  WidgetPeer(TControl& control, QWidget* widget);
  void Changed(TControl& control, Aspect aspect) override;
  void Repaint(TControl& control) override;
  // Brings every property of the widget up to date.
  void Sync();
  QWidget* Widget() const { return widget_; }

 protected:
  virtual void Apply(Aspect aspect);
  virtual void ApplyCaption() {}
  virtual void ApplyColor();
  // Where the widget goes within its parent: the core's bounds, unless the control sizes itself.
  virtual QRect Geometry() const;

  TControl& control_;
  QPointer<QWidget> widget_;  // owned by its Qt parent
};

// Creates the widget for `control` as a child of `parent` and its peer (not yet installed on the
// control); null for a control that has no widget of its own (a menu item).
std::unique_ptr<WidgetPeer> MakeWidgetPeer(TControl& control, QWidget* parent, QtLoop& loop);

}  // namespace ui
