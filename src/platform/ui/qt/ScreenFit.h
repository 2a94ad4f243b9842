// SPDX-License-Identifier: GPL-3.0-or-later
// Top-level windows that open wholly within the screen's available area (without the task bar),
// at any screen size and scale factor, and that open again where the technician left them.
// Main thread only; nothing here blocks.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QSettings;
class QWidget;

namespace ui {

// The available area of the screen the window is on (the primary screen before it is shown),
// less what the window manager adds around a window (title bar, borders) when it is not known yet.
QRect AvailableArea(const QWidget& window);
// Sizes and places a window before it is shown: the size and place kept under `key` when they
// still fit the available area, else `wanted` shrunk to the area and centred in it. A window whose
// contents need more than the area must scroll (or have a smaller minimum size): the minimum size
// is lowered to the area too.
void PlaceOnScreen(QWidget& window, QSize wanted, QSettings& settings, const QString& key);
// Keeps the window's size and place under `key` for the next PlaceOnScreen().
void KeepPlace(const QWidget& window, QSettings& settings, const QString& key);

}  // namespace ui
