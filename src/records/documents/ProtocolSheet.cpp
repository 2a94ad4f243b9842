// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/ProtocolSheet.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <algorithm>

namespace records {
namespace {

// Page margins in mm: the left one leaves room for binding, as protocols are filed.
constexpr double kLeft = 20, kRight = 10, kTop = 15, kBottom = 18;
// In mm. Field and Signature share it, so signature lines start where the field values do.
constexpr double kLabelColumn = 50;
constexpr double kCellPad = 1.4;
constexpr int kResolution = 300;

}  // namespace

ProtocolSheet::ProtocolSheet(QPdfWriter& writer,
                             std::function<void(QPainter&, int, const QRectF&)> footer)
    : writer_(writer), footer_(std::move(footer)) {
  writer_.setResolution(kResolution);
  // Zero page margins put the origin at the paper's corner. content_ then applies the margins
  // itself, which leaves the bottom margin open for the footer. Resolution and layout are set
  // before begin() so that the first page already has them.
  writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  painter_.begin(&writer_);
  // Device units per millimetre: 300 / 25.4 is about 11.81, so the 210 mm page is about 2480 units
  // wide. Positions and sizes held by the sheet are in these units; parameters ending in _mm are
  // multiplied by mm_.
  mm_ = kResolution / 25.4;
  const double page_width = 210 * mm_, page_height = 297 * mm_;
  content_ = QRectF(QPointF(kLeft * mm_, kTop * mm_),
                    QPointF(page_width - kRight * mm_, page_height - kBottom * mm_));
  y_ = content_.top();
}

ProtocolSheet::~ProtocolSheet() {
  Finish();
}

QFont ProtocolSheet::Font(double points, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

double ProtocolSheet::TextHeight(const QString& text, const QFont& font, double width, int align) {
  // Measuring depends on the painter's font, and this call leaves it changed, so callers set their
  // font again before drawing. The 1e6 height lets only the width limit the text.
  painter_.setFont(font);
  return painter_.boundingRect(QRectF(0, 0, width, 1e6), align | Qt::TextWordWrap, text).height();
}

void ProtocolSheet::EnsureRoom(double height) {
  // The second condition stops a block taller than a page from leaving a blank page behind: at the
  // top of a page it is drawn where it stands.
  if (y_ + height > content_.bottom() && y_ > content_.top()) NewPage();
}

void ProtocolSheet::Paragraph(const QString& text, const QFont& font, int align) {
  double width = FlowRight() - content_.left();
  // Measured at the width before a possible page break. If the break ends an aside, the text gets
  // wider and needs no more than this height.
  const double height = TextHeight(text, font, width, align);
  EnsureRoom(height);
  width = FlowRight() - content_.left();  // a new page has no aside
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  painter_.drawText(QRectF(content_.left(), y_, width, height), align | Qt::TextWordWrap, text);
  y_ += height;
}

void ProtocolSheet::Heading(const QString& text) {
  // A heading never ends a page: keep room for a line after it.
  EnsureRoom(14 * mm_);
  Space(2.5);
  Paragraph(text, Font(10.5, true));
  Space(1);
}

void ProtocolSheet::Field(const QString& label, const QString& value, bool continued) {
  const QFont font = Font(9.5);
  const double label_width = kLabelColumn * mm_;
  // Rows span the full content width and take no account of an aside, unlike Paragraph and
  // Signature.
  const double value_width = content_.width() - label_width;
  // The taller of label and value sets the row's height, so whichever wraps more still fits.
  const double height = std::max(TextHeight(label, font, label_width - 2 * mm_, Qt::AlignLeft),
                                 TextHeight(value, font, value_width, Qt::AlignLeft));
  // Takes back the 0.8 mm gap the previous row left below itself. This comes before EnsureRoom so
  // that the room test uses the real position.
  if (continued) y_ -= 0.8 * mm_;
  EnsureRoom(height);
  painter_.setFont(font);
  painter_.setPen(QColor(0x44, 0x44, 0x44));
  painter_.drawText(QRectF(content_.left(), y_, label_width - 2 * mm_, height),
                    Qt::AlignLeft | Qt::TextWordWrap, label);
  painter_.setPen(Qt::black);
  painter_.drawText(QRectF(content_.left() + label_width, y_, value_width, height),
                    Qt::AlignLeft | Qt::TextWordWrap, value);
  y_ += height + 0.8 * mm_;
}

void ProtocolSheet::Table(const std::vector<double>& widths, const std::vector<QStringList>& rows) {
  const double pad = kCellPad * mm_;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const QFont font = Font(9, r == 0);
    double height = 0;
    // Cells beyond the widths are ignored; a row with fewer cells still gets empty frames for the
    // rest in the drawing loop.
    for (std::size_t c = 0; c < widths.size() && c < static_cast<std::size_t>(rows[r].size()); ++c)
      height = std::max(height, TextHeight(rows[r][static_cast<int>(c)], font,
                                           widths[c] * mm_ - 2 * pad, Qt::AlignLeft));
    // Padding is taken off the width when measuring and added to the height here, matching the
    // adjusted() rectangle the text is drawn in. An 18 mm column leaves 15.2 mm for text.
    height += 2 * pad;
    // Room is checked row by row: a table may run over several pages, but a row that fits on one
    // is not split. The heading row is not repeated.
    EnsureRoom(height);
    double x = content_.left();
    painter_.setFont(font);
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const QRectF cell(x, y_, widths[c] * mm_, height);
      // The fill goes first, or it would cover the frame and the text.
      if (r == 0) painter_.fillRect(cell, QColor(0xee, 0xee, 0xee));
      painter_.setPen(QPen(Qt::black, 0.2 * mm_));
      painter_.drawRect(cell);
      if (c < static_cast<std::size_t>(rows[r].size()))
        painter_.drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::TextWordWrap,
                          rows[r][static_cast<int>(c)]);
      x += widths[c] * mm_;
    }
    y_ += height;
  }
}

void ProtocolSheet::Signature(const QString& role, const QString& name, double before_mm) {
  const QFont font = Font(9.5);
  const double line_left = content_.left() + kLabelColumn * mm_;
  // The line is cut from 50 to 30 mm beside an aside, to leave the name more width.
  const double line_right = line_left + (aside_width_ > 0 ? 30 : 50) * mm_;
  const double row = 5 * mm_;
  const QRectF name_column(line_right + 4 * mm_, 0, FlowRight() - line_right - 4 * mm_,
                           content_.height());
  // A long name wraps under itself rather than running off the page.
  painter_.setFont(font);
  // At least one 5 mm row, so that a short or empty name still leaves the signature line its
  // place.
  const double name_height = std::max(
      row, painter_.boundingRect(name_column, Qt::AlignLeft | Qt::TextWordWrap, name).height());
  // Reserves the gap, the name and the caption together, so a signature is not parted from its
  // name by a page break.
  EnsureRoom(std::max((before_mm + 8) * mm_, before_mm * mm_ + name_height + 4 * mm_));
  Space(before_mm);
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  painter_.drawText(QRectF(content_.left(), y_, kLabelColumn * mm_, row),
                    Qt::AlignLeft | Qt::AlignBottom, role);
  painter_.setPen(QPen(Qt::black, 0.2 * mm_));
  painter_.drawLine(QPointF(line_left, y_ + row), QPointF(line_right, y_ + row));
  // The name's first line stands on the signature line, as a short name does.
  painter_.drawText(
      QRectF(name_column.left(), y_, name_column.width(), name_height),
      Qt::AlignLeft | (name_height > row ? Qt::AlignTop : Qt::AlignBottom) | Qt::TextWordWrap,
      name);
  painter_.setFont(Font(7));
  painter_.drawText(QRectF(line_left, y_ + row, line_right - line_left, 3.5 * mm_),
                    Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("подпись"));
  // The 4 mm covers the 3.5 mm caption under the line.
  y_ += std::max(row, name_height) + 4 * mm_;
}

QRectF ProtocolSheet::BeginAside(double size_mm, double height_mm) {
  // The room asked for is the larger of the square and the height expected for the text beside it.
  // A later page break would drop the aside and leave the square behind on the old page.
  EnsureRoom(std::max(size_mm, height_mm) * mm_);
  const QRectF square(content_.right() - size_mm * mm_, y_, size_mm * mm_, size_mm * mm_);
  // A 4 mm gutter separates text from the square: a 28 mm square takes 32 mm. y_ stays where it
  // is, so the text starts level with the square's top.
  aside_width_ = (size_mm + 4) * mm_;
  aside_bottom_ = square.bottom();
  return square;
}

void ProtocolSheet::EndAside() {
  // The position only ever moves down here. With no aside open, or after a page break cleared it,
  // y_ is left alone.
  if (aside_width_ > 0) y_ = std::max(y_, aside_bottom_);
  aside_width_ = aside_bottom_ = 0;
}

QRectF ProtocolSheet::Block(double height_mm) {
  // Only reserves the space; the caller draws in the returned rectangle, which is in device units.
  EnsureRoom(height_mm * mm_);
  const QRectF block(content_.left(), y_, content_.width(), height_mm * mm_);
  y_ += block.height();
  return block;
}

void ProtocolSheet::NewPage() {
  // Has to come before newPage(), after which the painter draws on the next page, and before page_
  // is raised, so the number matches. The 12 mm strip starts at the content's bottom edge and fits
  // in the 18 mm bottom margin.
  footer_(painter_, page_, QRectF(content_.left(), content_.bottom(), content_.width(), 12 * mm_));
  writer_.newPage();
  ++page_;
  y_ = content_.top();
  aside_width_ = aside_bottom_ = 0;  // the aside stays on its own page
}

void ProtocolSheet::Finish() {
  // Makes a second call harmless: the footer must not be drawn twice, nor on a painter that has
  // ended.
  if (finished_) return;
  finished_ = true;
  // NewPage draws footers only for pages it leaves, so the last page gets its own here.
  footer_(painter_, page_, QRectF(content_.left(), content_.bottom(), content_.width(), 12 * mm_));
  painter_.end();
}

}  // namespace records
