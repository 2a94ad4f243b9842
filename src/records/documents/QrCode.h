// SPDX-License-Identifier: GPL-3.0-or-later
// A QR code of a text, for a printed protocol that can be checked against the database. Pure
// values and painting; any thread (painting on the thread that owns the paint device).
#pragma once

#include <QRectF>
#include <string>
#include <vector>

class QPainter;

namespace records {

// The modules of a QR code, row by row from the top left, `size` × `size`; dark is true.
struct QrModules {
  int size = 0;
  std::vector<bool> dark;
  bool At(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

// `text` (UTF-8, as 8-bit data) at error correction level M; size 0 when it does not fit a QR
// code (about 2,300 bytes) or libqrencode fails.
QrModules EncodeQr(const std::string& text);

// Paints the modules black on white into `where` (a square; the quiet zone of four modules is
// inside it).
void PaintQr(QPainter& painter, const QrModules& modules, const QRectF& where);

}  // namespace records
