// SPDX-License-Identifier: GPL-3.0-or-later
// A flow of text blocks down A4 pages of a PDF writer: headings, paragraphs, label/value fields
// and ruled tables, each moved whole to the next page when it does not fit. Used by the
// protocol only; one instance paints one document on the calling thread.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <functional>
#include <vector>

namespace records {

class ProtocolSheet {
 public:
  // Sets up `writer` (A4, no margins of its own) and begins painting on it. `footer` draws the
  // foot of a page given its number and the rectangle below the content.
  ProtocolSheet(QPdfWriter& writer, std::function<void(QPainter&, int, const QRectF&)> footer);
  ~ProtocolSheet();
  ProtocolSheet(const ProtocolSheet&) = delete;
  ProtocolSheet& operator=(const ProtocolSheet&) = delete;

  double mm() const { return mm_; }
  QPainter& painter() { return painter_; }
  double Width() const { return content_.width(); }
  // What is left of the current page below the flow.
  double Remaining() const { return content_.bottom() - y_; }

  static QFont Font(double points, bool bold = false);

  void Space(double millimetres) { y_ += millimetres * mm_; }
  void Paragraph(const QString& text, const QFont& font, int align = Qt::AlignLeft);
  void Heading(const QString& text);
  // Label in a column of its own, value beside it, both wrapped. A continued field (another
  // line of the one before) follows it without a gap.
  void Field(const QString& label, const QString& value, bool continued = false);
  // A ruled table: a bold header row and the body rows; `widths` in mm.
  void Table(const std::vector<double>& widths, const std::vector<QStringList>& rows);
  // A signature: role, a line to sign on with "подпись" under it, the name (wrapped under
  // itself), `before_mm` below what came before.
  void Signature(const QString& role, const QString& name, double before_mm = 8);
  // A square of `size_mm` at the right edge from the flow's position, on a new page when less
  // than `height_mm` is left there; returns it for the caller to paint. Paragraphs and signatures
  // keep left of it until EndAside, which moves the flow below the square when it reaches lower.
  QRectF BeginAside(double size_mm, double height_mm);
  void EndAside();
  // A block of `height_mm` at the flow's position (on a new page when it does not fit); returns
  // its rectangle for the caller to paint.
  QRectF Block(double height_mm);
  void NewPage();
  // Ends the last page; the writer holds the whole document afterwards.
  void Finish();

 private:
  double TextHeight(const QString& text, const QFont& font, double width, int align);
  // Where paragraphs and signatures end on the right: left of an aside.
  double FlowRight() const { return content_.right() - aside_width_; }
  void EnsureRoom(double height);

  QPdfWriter& writer_;
  QPainter painter_;
  std::function<void(QPainter&, int, const QRectF&)> footer_;
  double mm_ = 1;
  QRectF content_;
  double y_ = 0;
  double aside_width_ = 0, aside_bottom_ = 0;  // the aside with its gap; none when 0
  int page_ = 1;
  bool finished_ = false;
};

}  // namespace records
