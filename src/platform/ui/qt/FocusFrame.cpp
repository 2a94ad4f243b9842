// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/FocusFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace ui {

namespace {

// The frame just inside `r`, drawn whether the focus came by key or by mouse: the technician at
// the bench looks for it after either.
void DrawFrame(QPainter* painter, const QRect& r, const QPalette& palette) {
  const int w = std::min({FocusFrameStyle::kWidth, r.width() / 2, r.height() / 2});
  if (w <= 0) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  const QColor colour = palette.color(QPalette::Highlight);
  painter->fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
  painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
  painter->fillRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w), colour);
  painter->fillRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), colour);
  painter->restore();
}

}  // namespace

FocusFrameStyle::FocusFrameStyle(QStyle* base) : QProxyStyle(base) {}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
  // The check boxes' (and radio buttons') frame around their label. An item view's current cell
  // keeps the platform's: inside a highlighted row a highlight frame would not be seen.
  if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget) != nullptr)
    DrawFrame(painter, option->rect, option->palette);
  else
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Push and tool buttons: some styles (Fusion) show their focus only in a tinted outline, others
// with a dotted frame of their own. Each is drawn without the focus, then the frame on top.
void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
  if (element != CE_PushButton || !(option->state & State_HasFocus)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  QStyleOptionButton plain = *button;
  plain.state &= ~State_HasFocus;
  QProxyStyle::drawControl(element, &plain, painter, widget);
  // Along the button's edge: the style's focus rectangle lies close around the text.
  DrawFrame(painter, option->rect.adjusted(1, 1, -1, -1), option->palette);
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
  const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
  if (control != CC_ToolButton || tool == nullptr || !(option->state & State_HasFocus)) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  QStyleOptionToolButton plain = *tool;
  plain.state &= ~State_HasFocus;
  QProxyStyle::drawComplexControl(control, &plain, painter, widget);
  // Along the button's edge, clear of its text.
  DrawFrame(painter, option->rect.adjusted(1, 1, -1, -1), option->palette);
}

void InstallFocusFrame() {
  QStyle* current = QApplication::style();
  if (dynamic_cast<FocusFrameStyle*>(current) != nullptr) return;
  // A style of the same kind as the one in use (the platform's, or -style, or QT_STYLE_OVERRIDE):
  // the application deletes its current style when it takes the new one.
  QApplication::setStyle(new FocusFrameStyle(QStyleFactory::create(current->name())));
}

}  // namespace ui
