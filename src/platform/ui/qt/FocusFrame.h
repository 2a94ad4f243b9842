// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus on buttons and check boxes as a frame two pixels wide in the palette's
// highlight colour, where the platform's style draws a faint dotted or tinted line (Fusion's is
// hardly seen, and only after a key was pressed). Every other part of the style, its metrics
// included, stays the platform's: no layout changes.
//
// Main thread only, with the QApplication running.
#pragma once

#include <QProxyStyle>

namespace ui {

class FocusFrameStyle final : public QProxyStyle {
 public:
  // Takes `base` (may be null: the platform's default style).
  explicit FocusFrameStyle(QStyle* base);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;

  // The frame's width in device-independent pixels.
  static constexpr int kWidth = 2;
};

// Wraps the application's style (whichever it is) in FocusFrameStyle once; a second call, or an
// application style that is already one, changes nothing.
void InstallFocusFrame();

}  // namespace ui
