// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/ChartPainter.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <string>

#include "platform/format/FloatToStr.h"
#include "platform/qt_text/QtText.h"
#include "records/documents/ChartGeometry.h"
#include "records/documents/DocumentText.h"

namespace records::charts {
namespace {

// Strokes the charts of a record from geometry worked out beforehand. Each chart function first
// asks the layout code for points, areas and bands in device units, then saves the painter, paints
// from the back to the front and restores it. Fills come before grids, grids before frames and
// labels, and the measured lines last, so a later stroke covers an earlier one. The small helpers
// set the pen or font they need and leave it set, so the order of calls matters inside a chart.
// Lengths are millimetres times `mm`, while font sizes are in points.
const QColor kInk(0x20, 0x20, 0x20);
const QColor kGrid(0xdd, 0xdd, 0xdd);
const QColor kBandFill(0xdc, 0xf2, 0xdc);
const QColor kBandEdge(0x2e, 0x7d, 0x32);
const QColor kSeries(0x8f, 0xa8, 0xc8);
const QColor kMain(0x0d, 0x47, 0xa1);
const QColor kNominal(0xc6, 0x28, 0x28);

using qt_text::Q;

// The family is named instead of taken from the application's default font. The size is in points,
// so it follows the device's resolution just as the millimetre distances do.
QFont ChartFont(double points, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// A tick value with as many decimals as its axis step needs.
std::string TickText(double value, double step) {
  // The step must be positive. A step of 0.5 gives ceil(0.30) = 1 decimal, 0.05 gives 2, and 20
  // gives a negative count that is raised to 0. The 1e-9 keeps a step such as 0.1 at 1 decimal
  // when its logarithm comes out a hair beyond -1.
  const int digits = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  return format::FloatToStrF(value, format::ffFixed, 15, digits);
}

// Flat caps end a stroke exactly at its end point; Qt's default square cap would carry lines half
// a pen width past the plotting area and lengthen the dashes.
QPen Pen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(color, width, style);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// With `y_labels` false the horizontal grid lines go too, not just the labels: the interval
// strip's y axis has no meaning to read off.
void DrawAxes(QPainter& p, const Plot& plot, double mm, bool y_labels = true) {
  const QRectF& a = plot.area;
  p.setFont(ChartFont(6.5));
  p.setPen(Pen(kGrid, 0.15 * mm));
  if (y_labels)
    for (double v : plot.y.ticks) {
      // Only y is wanted here, so any x on the axis would do; the vertical lines below do the same
      // with y.min.
      const double y = plot.Map(plot.x.min, v).y();
      p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    }
  for (double v : plot.x.ticks) {
    const double x = plot.Map(v, plot.y.min).x();
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
  }
  p.setPen(Pen(kInk, 0.2 * mm));
  p.setBrush(Qt::NoBrush);
  p.drawRect(a);
  if (y_labels)
    for (double v : plot.y.ticks) {
      const double y = plot.Map(plot.x.min, v).y();
      // The box runs from 15 mm to 1 mm left of the area, so the layout's left margin must hold at
      // least 15 mm.
      p.drawText(QRectF(a.left() - 15 * mm, y - 2 * mm, 14 * mm, 4 * mm),
                 Qt::AlignRight | Qt::AlignVCenter, Q(TickText(v, plot.y.step)));
    }
  for (double v : plot.x.ticks) {
    const double x = plot.Map(v, plot.y.min).x();
    p.drawText(QRectF(x - 8 * mm, a.bottom() + 0.8 * mm, 16 * mm, 4 * mm), Qt::AlignCenter,
               Q(TickText(v, plot.x.step)));
  }
}

void Title(QPainter& p, const QRectF& area, double mm, const std::string& text) {
  p.setFont(ChartFont(7.5, true));
  p.setPen(kInk);
  // Starts at the left edge of the y label column and ends at the area's right edge, 6.5 to 1.5 mm
  // above the area.
  p.drawText(QRectF(area.left() - 15 * mm, area.top() - 6.5 * mm, area.width() + 15 * mm, 5 * mm),
             Qt::AlignLeft | Qt::AlignVCenter, Q(text));
}

void AxisNote(QPainter& p, const QRectF& area, double mm, const std::string& text) {
  p.setFont(ChartFont(6.5));
  p.setPen(kInk);
  p.drawText(QRectF(area.left(), area.bottom() + 4.5 * mm, area.width(), 4 * mm),
             Qt::AlignRight | Qt::AlignVCenter, Q(text));
}

void NoData(QPainter& p, const QRectF& area) {
  p.setFont(ChartFont(9));
  p.setPen(kInk);
  p.drawText(area, Qt::AlignCenter, QStringLiteral("нет данных"));
}

void Polyline(QPainter& p, const std::vector<QPointF>& points) {
  // A single point makes no line; in the zero-time chart its dot still shows it.
  if (points.size() > 1) p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

}  // namespace

double MillimetresOf(const QPaintDevice& device) {
  // An inch is 25.4 mm, so 96 dots per inch give about 3.78 units per millimetre.
  return device.logicalDpiY() / 25.4;
}

void DrawZeroTimeChart(QPainter& p, const verification::ZeroTimeResult& zero, const QRectF& bounds,
                       double mm) {
  const ZeroTimeChart c = LayoutZeroTimeChart(zero, bounds, mm);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Filled before the axes, or the band would hide the grid lines inside it.
  p.fillRect(c.band, kBandFill);
  DrawAxes(p, c.plot, mm);
  p.setPen(Pen(kBandEdge, 0.3 * mm, Qt::DashLine));
  p.drawLine(c.band.topLeft(), c.band.topRight());
  p.drawLine(c.band.bottomLeft(), c.band.bottomRight());
  p.setPen(Pen(kInk, 0.2 * mm));
  p.drawLine(c.zero);
  Title(p, c.plot.area, mm,
        "Погрешность временного нуля по кадрам, нс: разности (точки), скользящее среднее "
        "(линия), допуск ±1 нс");
  AxisNote(p, c.plot.area, mm, "номер кадра");
  if (c.differences.empty()) {
    NoData(p, c.plot.area);
  } else {
    // Set only after titles and labels, which lie outside the area. From here, points beyond the
    // axis range are cut at the frame.
    p.setClipRect(c.plot.area);
    p.setPen(Pen(kSeries, 0.15 * mm));
    Polyline(p, c.differences);
    p.setPen(Qt::NoPen);
    p.setBrush(kSeries);
    for (const QPointF& point : c.differences) p.drawEllipse(point, 0.45 * mm, 0.45 * mm);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kMain, 0.5 * mm));
    Polyline(p, c.running_mean);
  }
  // Also lifts the clip; otherwise the time chart, drawn next on the same painter in the lower
  // half, would be cut away.
  p.restore();
}

void DrawTimeChart(QPainter& p, const verification::TimeResult& time, const QRectF& bounds,
                   double mm) {
  const TimeChart c = LayoutTimeChart(time, bounds, mm);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawAxes(p, c.steps, mm);
  Title(p, c.steps.area, mm, "Измерение времени: изменения счётчика прибора по часам ПК");
  AxisNote(p, c.steps.area, mm, "с от первого кадра");
  if (c.staircase.empty()) NoData(p, c.steps.area);
  // NoData leaves its 9-point font set, so the size for the label below is set again.
  p.setFont(ChartFont(6.5));
  for (std::size_t i = 0; i < c.changes.size(); ++i) {
    p.setPen(Pen(kMain, 0.15 * mm, Qt::DotLine));
    p.drawLine(QPointF(c.changes[i], c.steps.area.top()),
               QPointF(c.changes[i], c.steps.area.bottom()));
  }
  if (c.nominal_end) {
    p.setPen(Pen(kNominal, 0.3 * mm, Qt::DashLine));
    p.drawLine(QPointF(*c.nominal_end, c.steps.area.top()),
               QPointF(*c.nominal_end, c.steps.area.bottom()));
    p.setPen(kNominal);
    // The label ends 1 mm left of the line it names, so the two do not cross.
    p.drawText(QRectF(*c.nominal_end - 21 * mm, c.steps.area.top() + 0.5 * mm, 20 * mm, 4 * mm),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("начало + 360 с"));
  }
  // Drawn after the vertical markers so that the steps stay on top of them.
  p.setPen(Pen(kMain, 0.5 * mm));
  Polyline(p, c.staircase);

  p.fillRect(c.band, kBandFill);
  DrawAxes(p, c.interval, mm, false);
  p.setPen(Pen(kBandEdge, 0.3 * mm, Qt::DashLine));
  p.drawLine(c.band.topLeft(), c.band.bottomLeft());
  p.drawLine(c.band.topRight(), c.band.bottomRight());
  p.setPen(Pen(kNominal, 0.3 * mm));
  p.drawLine(QPointF(c.nominal_x, c.interval.area.top()),
             QPointF(c.nominal_x, c.interval.area.bottom()));
  std::string strip = "Интервал между изменениями счётчика, с: номинал 360 с, допуск ±1 %";
  // Without a measured interval there is no marker, and the caption says so instead of printing
  // `elapsed`.
  if (c.measured_x) {
    p.setPen(Pen(kMain, 0.8 * mm));
    p.drawLine(QPointF(*c.measured_x, c.interval.area.top()),
               QPointF(*c.measured_x, c.interval.area.bottom()));
    strip += "; измерено " + format::FloatToStrF(time.elapsed, format::ffFixed, 8, 2) +
             " с, погрешность " + TimeErrorText(time.error_percent);
  } else {
    strip += "; интервал не измерен";
  }
  p.setFont(ChartFont(6.5, true));
  p.setPen(kInk);
  p.drawText(QRectF(c.interval.area.left(), c.interval.area.top() - 5 * mm, c.interval.area.width(),
                    4.5 * mm),
             Qt::AlignLeft | Qt::AlignVCenter, Q(strip));
  p.restore();
}

void DrawRecordCharts(QPainter& painter, const verification::VerificationRecord& record,
                      const QRectF& bounds, double mm) {
  const double half = bounds.height() / 2;
  DrawZeroTimeChart(painter, record.zero, QRectF(bounds.left(), bounds.top(), bounds.width(), half),
                    mm);
  DrawTimeChart(painter, record.time,
                QRectF(bounds.left(), bounds.top() + half, bounds.width(), half), mm);
}

}  // namespace records::charts
