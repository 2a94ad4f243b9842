// SPDX-License-Identifier: GPL-3.0-or-later
// The record's charts in a widget come from the same drawing as the protocol's: the band lies
// where the geometry puts it for the widget's size and resolution.
#include <gtest/gtest.h>

#include <QImage>

#include "FormatScope.h"
#include "Samples.h"
#include "records/documents/ChartGeometry.h"
#include "records/documents/ChartPainter.h"
#include "shell/journal/RecordChartsWidget.h"

namespace {

const QColor kBandFill(0xdc, 0xf2, 0xdc);

TEST(RecordChartsWidget, PaintsTheZeroTimeBandWhereTheGeometryPutsIt) {
  const test::FormatScope russian(format::RussianSettings());  // the axes' numbers
  records::RecordChartsWidget widget;
  verification::VerificationRecord record = samples::Passed();
  record.zero.differences.clear();  // no points over the band
  widget.SetRecord(record);
  widget.resize(800, 800);
  const QImage image = widget.grab().toImage();
  const double mm = records::charts::MillimetresOf(widget);
  const auto chart = records::charts::LayoutZeroTimeChart(
      record.zero, QRectF(0, 0, widget.width(), widget.height() / 2.0), mm);

  const int x = static_cast<int>(chart.plot.area.center().x()) + 7;  // off the grid lines
  const int inside_top = static_cast<int>(chart.band.top()) + 3;
  const int inside_bottom = static_cast<int>(chart.band.bottom()) - 3;
  const int above = static_cast<int>(chart.band.top()) - 3;
  const int below = static_cast<int>(chart.band.bottom()) + 3;
  EXPECT_EQ(image.pixelColor(x, inside_top), kBandFill);
  EXPECT_EQ(image.pixelColor(x, inside_bottom), kBandFill);
  EXPECT_NE(image.pixelColor(x, above), kBandFill);
  EXPECT_NE(image.pixelColor(x, below), kBandFill);
}

}  // namespace
