// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop class library's fonts and colours look on Linux. Main thread only (QFont and
// QColor need the running QApplication for font matching).
#pragma once

#include <QColor>
#include <QFont>

#include "platform/ui/Controls.h"

namespace ui {

// "MS Sans Serif" does not exist here: it becomes a sans-serif face with Cyrillic (DejaVu Sans
// first), semi-condensed, at the same character height, which Qt calls the pixel size. Other
// names are asked for as they stand, with a sans-serif fallback.
QFont QtFontFor(const TFont& font);

QColor QtColorOf(TColor color);

// The colours that show the parent's background (a control in its normal state).
bool IsNeutralColor(TColor color);

}  // namespace ui
