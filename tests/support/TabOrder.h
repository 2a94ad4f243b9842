// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which Tab visits a window's fields, and where it leaves the reading order (left
// to right along a row, rows from top to bottom). Qt Widgets; main thread.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// What Tab stops at in `window`, from its first field round to where it wraps: the shown
// widgets that take the focus by Tab, disabled ones too (they take it once enabled). A widget
// that hands its focus to another (a tab widget to its bar, a spin box's edit to its box)
// counts as that other one.
inline std::vector<QWidget*> TabStops(QWidget* window) {
  std::vector<QWidget*> stops;
  for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window;
       w = w->nextInFocusChain()) {
    if (w->focusProxy() == nullptr && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
        w->window() == window)
      stops.push_back(w);
    if (stops.size() > 10000) break;  // a chain that never comes back
  }
  return stops;
}

inline std::string Describe(const QWidget* w) {
  std::string text = w->metaObject()->className();
  if (!w->objectName().isEmpty()) text += " " + w->objectName().toStdString();
  for (const char* property : {"text", "title", "placeholderText"}) {
    const QString value = w->property(property).toString();
    if (!value.isEmpty()) return text + " «" + value.toStdString() + "»";
  }
  return text;
}

// Whether `later` may follow `earlier` in the reading order. The two are compared where their
// branches of the widget tree part: the fields of a group come before those of the group beside
// it or below it, whatever their own places. A field inside another (a list in a table's cell)
// follows it. A widget that starts below the other's bottom is on a later row; one whose rows
// overlap the other's is on the same row and must start right of the other's right edge.
inline bool FollowsInReadingOrder(QWidget* earlier, QWidget* later) {
  if (earlier->isAncestorOf(later)) return true;
  if (later->isAncestorOf(earlier)) return false;
  QWidget* a = earlier;
  while (!a->parentWidget()->isAncestorOf(later)) a = a->parentWidget();
  QWidget* b = later;
  while (b->parentWidget() != a->parentWidget()) b = b->parentWidget();
  const QRect ra = a->geometry();
  const QRect rb = b->geometry();
  // A pixel of slack: frames that touch.
  if (rb.top() >= ra.bottom()) return true;
  const bool same_row = rb.top() <= ra.bottom() && ra.top() <= rb.bottom();
  return same_row && rb.left() >= ra.right();
}

// Empty when each stop follows the one before it in the reading order; else the first place
// where the order jumps, and the whole order.
inline std::string ReadingOrderFault(const std::vector<QWidget*>& stops) {
  std::ostringstream fault;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (!FollowsInReadingOrder(stops[i - 1], stops[i])) {
      fault << "after " << Describe(stops[i - 1]) << " comes " << Describe(stops[i]) << "\n";
      break;
    }
  if (fault.tellp() == 0) return "";
  fault << "the order:";
  for (QWidget* w : stops) fault << "\n  " << Describe(w);
  return fault.str();
}

// Empty when the Tab key, pressed in each enabled stop (of a shown, active window), takes the
// focus to the next enabled stop (the last to the first); else where it went instead. Catches
// the fields that keep Tab for themselves (a table going cell by cell, a text field taking a
// tab character).
inline std::string TabKeyFault(const std::vector<QWidget*>& stops) {
  std::vector<QWidget*> enabled;
  for (QWidget* w : stops)
    if (w->isEnabled()) enabled.push_back(w);
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    QWidget* from = enabled[i];
    QWidget* to = enabled[(i + 1) % enabled.size()];
    from->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != from)
      return Describe(from) + " does not take the focus; it is in " +
             (QApplication::focusWidget() == nullptr ? std::string("nothing")
                                                     : Describe(QApplication::focusWidget())) +
             (from->window()->isActiveWindow() ? "" : " (its window is not active)");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(from, &press);
    QApplication::sendEvent(from, &release);
    QWidget* now = QApplication::focusWidget();
    // A table hands the focus on to the list in its current cell.
    if (now != to && !(now != nullptr && to->isAncestorOf(now)))
      return "Tab in " + Describe(from) + " goes to " +
             (now == nullptr ? std::string("nothing") : Describe(now)) + ", not to " + Describe(to);
  }
  return "";
}

}  // namespace test
