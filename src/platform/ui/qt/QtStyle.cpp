// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtStyle.h"

#include <QStringList>

namespace ui {

QFont QtFontFor(const TFont& font) {
  QFont f;
  const QString name = QString::fromStdString(font.Name);
  if (font.Name == "MS Sans Serif" || font.Name == "MS Shell Dlg" || font.Name.empty()) {
    f.setFamilies({"DejaVu Sans", "Liberation Sans", "Noto Sans"});
    // DejaVu Sans runs about a tenth wider than the face the window was designed with; narrowed
    // a little, the designed captions fit their controls ("Расширенный диапазон" in 145 px).
    f.setStretch(QFont::SemiCondensed);
  } else
    f.setFamilies({name, "DejaVu Sans"});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(font.Height > 0 ? font.Height : 10);
  return f;
}

QColor QtColorOf(TColor color) {
  return QColor(static_cast<QRgb>(ColorRgb(color)));
}

bool IsNeutralColor(TColor color) {
  return color == clBtnFace || color == clMenu || color == clNone;
}

}  // namespace ui
