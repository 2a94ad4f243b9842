// SPDX-License-Identifier: GPL-3.0-or-later
// Where the charts of a record put their values: the axes, the value-to-point mapping and the
// points of every series, for a chart of given bounds on a device of given resolution. Drawing
// (ChartPainter) only strokes what this computes, so the screen and the PDF show the same
// geometry and a test can check it. Pure functions on plain values; any thread.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "verification/VerificationRecord.h"

namespace records::charts {

// A value range and its tick values.
struct Axis {
  double min = 0, max = 1;
  double step = 1;
  std::vector<double> ticks;  // min, min + step, ..., max
};
// An axis that covers [lo, hi] in about `count` steps of 1, 2 or 5 times a power of ten (never
// less than `min_step` when that is positive), its ends widened to whole steps. An empty range
// is widened around its value.
Axis NiceAxis(double lo, double hi, int count, double min_step = 0);

// A plotting area and its two value axes.
struct Plot {
  QRectF area;
  Axis x, y;
  // Linear: x.min at the area's left edge, x.max at its right, y.min at its bottom, y.max at
  // its top.
  QPointF Map(double x, double y) const;
};

// The zero-time chart: each frame's difference against its frame number, their running mean,
// and the tolerance band.
struct ZeroTimeChart {
  Plot plot;
  // Frame k (1..n) at x = k: its difference less the correction the meter already applied, in ns.
  std::vector<QPointF> differences;
  // Frame k: the mean over frames 1..k, in ns. With all 121 frames the last is the stage's error.
  std::vector<QPointF> running_mean;
  QRectF band;  // across the area, +1 ns at its top edge and -1 ns at its bottom edge
  QLineF zero;  // 0 ns
};

// The time chart: the counter's steps against the PC clock, and below them the interval they
// measured against its nominal 360 s with the ±1 % band.
struct TimeChart {
  Plot steps;  // x: s of the PC clock since the first frame; y: counter increments since then
  std::vector<QPointF> staircase;     // the corners of a step line through every frame
  std::vector<double> changes;        // device x of each counter change
  std::optional<double> nominal_end;  // device x of the first change + 360 s
  Plot interval;                      // x: s; y: 0..1 across the strip
  QRectF band;                        // 356,4 s to 363,6 s across the strip
  double nominal_x = 0;               // device x of 360 s in the strip
  std::optional<double> measured_x;   // device x of the measured interval, when there is one
};

// `bounds` in device units; `mm` device units per millimetre (the margins for titles and labels
// are fixed in millimetres).
ZeroTimeChart LayoutZeroTimeChart(const verification::ZeroTimeResult& zero, const QRectF& bounds,
                                  double mm);
TimeChart LayoutTimeChart(const verification::TimeResult& time, const QRectF& bounds, double mm);

// The PC clock readings of the frames as seconds since the first frame, counting on past
// midnight (a reading more than 12 h below the one before it is on the next day).
std::vector<double> ClockSinceFirst(const std::vector<verification::CounterFrame>& frames);

}  // namespace records::charts
