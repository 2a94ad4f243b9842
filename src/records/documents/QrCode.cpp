// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/QrCode.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace records {

// The size goes to libqrencode explicitly, so the text is taken as bytes and needs no terminator.
// Version 0 lets the library pick the smallest symbol that fits.
QrModules EncodeQr(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  QrModules m;
  // A null code leaves the size 0, which PaintQr shows as a plain white square.
  if (!code) return m;
  m.size = code->width;
  m.dark.resize(static_cast<std::size_t>(m.size) * static_cast<std::size_t>(m.size));
  // The lowest bit of each byte is the module's colour; the others say what it is part of.
  for (std::size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
  return m;
}

void PaintQr(QPainter& painter, const QrModules& modules, const QRectF& where) {
  constexpr int kQuiet = 4;
  painter.save();
  painter.fillRect(where, Qt::white);
  if (modules.size > 0) {
    // The quiet zone counts on both sides: a code of 21 modules divides the width by 29, and its
    // first dark module starts 4 modules in.
    const double module = where.width() / (modules.size + 2 * kQuiet);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < modules.size; ++y)
      for (int x = 0; x < modules.size; ++x)
        if (modules.At(x, y))
          painter.drawRect(QRectF(where.left() + (x + kQuiet) * module,
                                  where.top() + (y + kQuiet) * module, module, module));
  }
  painter.restore();
}

}  // namespace records
