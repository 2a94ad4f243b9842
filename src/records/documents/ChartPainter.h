// SPDX-License-Identifier: GPL-3.0-or-later
// The charts of a record drawn with QPainter, on whatever device the painter paints: a widget,
// an image, a PDF page. The geometry comes from ChartGeometry; this adds strokes, labels and
// titles. Called on the thread that owns the painter (QPainter on a PDF or an image may be used
// off the GUI thread; fonts need a QGuiApplication). Only opaque colours: PDF/A-1 forbids
// transparency.
#pragma once

#include <QPainter>
#include <QRectF>

#include "verification/VerificationRecord.h"

namespace records::charts {

// Device units per millimetre of the painter's device.
double MillimetresOf(const QPaintDevice& device);

void DrawZeroTimeChart(QPainter& painter, const verification::ZeroTimeResult& zero,
                       const QRectF& bounds, double mm);
void DrawTimeChart(QPainter& painter, const verification::TimeResult& time, const QRectF& bounds,
                   double mm);

// Both charts, the zero-time chart above the time chart, each half of `bounds`.
void DrawRecordCharts(QPainter& painter, const verification::VerificationRecord& record,
                      const QRectF& bounds, double mm);

}  // namespace records::charts
