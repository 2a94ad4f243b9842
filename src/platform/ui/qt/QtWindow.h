// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt window of a form: a QMainWindow with the form's menu bar and, as its central widget, the
// form's client area, on which every control has its widget at the bounds the core computed. The
// core does all layout: a resize of the Qt window resizes the form, and the widgets move to the
// controls' new bounds; the window cannot be made smaller than the form's constraints. Closing it
// (close box, Alt+F4) asks the form (OnCloseQuery, then Close), which alone decides. Main thread
// only. Internal to the Qt front end.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Forms.h"

class QAction;
class QMainWindow;
class QRect;
class QScrollArea;
class QSize;
class QWidget;

namespace ui {

class QtLoop;
class WidgetPeer;

class QtWindow {
 public:
  // Builds the widgets and installs the peers on the form, its controls and its menu items.
  QtWindow(TForm& form, QtLoop& loop);
  // Takes the peers off the controls (which must still exist) and deletes the widgets.
  ~QtWindow();
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  // Shows the window; the first time at the form's position (centred on the desktop for
  // poDesktopCenter), on the screen's available area: a window larger than that area is made as
  // large as the area (its client area then scrolls) and placed at its top left.
  void Show();

  TForm& Form() const { return form_; }
  QMainWindow* Window() const;
  QWidget* ClientArea() const;
  // The widget of a control; for the form, its client area.
  QWidget* WidgetOf(const TControl& control) const;
  QAction* ActionOf(const TMenuItem& item) const;

  // F1 in the window (the front end opens the form's help context).
  std::function<void()> OnHelpKey;

 private:
  class FormPeer;
  void Build(TWinControl& parent, QWidget* parent_widget);
  void ChainTabOrder();
  void ApplyConstraints();
  QSize DesignFrame() const;
  QRect Desk() const;  // the primary screen's available area; invalid without a screen

  TForm& form_;
  QtLoop& loop_;
  std::unique_ptr<QMainWindow> window_;
  QScrollArea* scroll_ = nullptr;  // the central widget; holds the client area
  QWidget* client_ = nullptr;
  std::unique_ptr<FormPeer> form_peer_;
  std::vector<std::unique_ptr<WidgetPeer>> peers_;
  std::vector<std::unique_ptr<ControlPeer>> menu_peers_;
  std::map<const TControl*, QWidget*> widgets_;
  std::map<const TMenuItem*, QAction*> actions_;
  std::vector<TControl*> attached_;  // every control and menu item that has a peer of ours
  bool shown_before_ = false;
};

}  // namespace ui
