// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/ChartGeometry.h"

#include <algorithm>
#include <cmath>

#include "verification/StageMath.h"

namespace records::charts {
namespace {

// Room around the plotting areas, in mm: a title above, tick labels left and below.
constexpr double kTitle = 7, kLeft = 16, kRight = 4, kBelow = 9;
// The interval strip under the steps: its title, its height, its labels.
constexpr double kStripTitle = 6, kStrip = 9, kStripBelow = 6;

constexpr double kSecondsPerDay = 86400;

// `mm` is the length of one millimetre in the units of `bounds`; `top` and `bottom` are in
// millimetres.
QRectF Inset(const QRectF& bounds, double mm, double top, double bottom) {
  return QRectF(QPointF(bounds.left() + kLeft * mm, bounds.top() + top * mm),
                QPointF(bounds.right() - kRight * mm, bounds.bottom() - bottom * mm));
}

}  // namespace

// Picks the smallest step of 1, 2 or 5 times a power of ten that needs about `count` steps, then
// widens both ends to whole steps. For 0 to 37 with a count of 8, the raw step 4.625 becomes 5 and
// the axis runs from 0 to 40 with 9 ticks.
Axis NiceAxis(double lo, double hi, int count, double min_step) {
  if (hi < lo) std::swap(lo, hi);
  // An empty range would give a step of zero and no logarithm. It is widened by a tenth of its
  // value, at least 1: 50 to 50 becomes 45 to 55.
  if (hi - lo < 1e-12) {
    const double pad = std::max(std::fabs(lo) * 0.1, 1.0);
    lo -= pad;
    hi += pad;
  }
  const double raw = (hi - lo) / std::max(count, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Stands when the raw step is above 5 times the power: 7.3 gives 10.
  double step = 10 * power;
  for (double f : {1.0, 2.0, 5.0})
    if (raw <= f * power * (1 + 1e-9)) {
      step = f * power;
      break;
    }
  if (min_step > 0) step = std::max(step, min_step);
  Axis a;
  a.step = step;
  // A tolerance keeps a bound that is already a whole step (1.0 after rounding noise) where it is.
  a.min = std::floor(lo / step + 1e-9) * step;
  a.max = std::ceil(hi / step - 1e-9) * step;
  const long n = std::lround((a.max - a.min) / step);
  // Each tick is computed from the minimum, so rounding errors do not add up along the axis.
  for (long i = 0; i <= n; ++i) a.ticks.push_back(a.min + static_cast<double>(i) * step);
  return a;
}

// The vertical axis is turned over because page coordinates grow downwards. Both axes need a range
// other than zero; values outside it land outside `area`.
QPointF Plot::Map(double vx, double vy) const {
  const double fx = (vx - x.min) / (x.max - x.min);
  const double fy = (vy - y.min) / (y.max - y.min);
  return QPointF(area.left() + fx * area.width(), area.bottom() - fy * area.height());
}

ZeroTimeChart LayoutZeroTimeChart(const verification::ZeroTimeResult& zero, const QRectF& bounds,
                                  double mm) {
  using verification::PartialZeroTimeError;
  std::vector<double> values, means;
  std::int32_t sum = 0;
  for (std::size_t k = 0; k < zero.differences.size(); ++k) {
    const std::int32_t d = zero.differences[k];
    // The stage's own arithmetic: one frame alone, and the wrapped sum of the first k + 1.
    values.push_back(PartialZeroTimeError(d, 1, zero.correction_read, zero.extended_range));
    sum = verification::AddWrapping(sum, d);
    means.push_back(PartialZeroTimeError(sum, static_cast<std::int32_t>(k + 1),
                                         zero.correction_read, zero.extended_range));
  }
  const double tolerance = verification::kZeroToleranceNs;
  // Starting from the tolerance keeps the whole band in view even when the differences are tiny.
  double lo = -tolerance, hi = tolerance;
  for (double v : values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const double pad = (hi - lo) * 0.08;

  ZeroTimeChart c;
  c.plot.area = Inset(bounds, mm, kTitle, kBelow);
  // The axis spans the planned number of ticks even when fewer frames arrived. Points start at 1,
  // since each stands for the number of frames so far.
  c.plot.x = NiceAxis(
      0, std::max<double>(verification::kZeroStageTicks, static_cast<double>(values.size())), 8);
  c.plot.y = NiceAxis(lo - pad, hi + pad, 6);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double x = static_cast<double>(k + 1);
    c.differences.push_back(c.plot.Map(x, values[k]));
    c.running_mean.push_back(c.plot.Map(x, means[k]));
  }
  const Plot& p = c.plot;
  c.band = QRectF(p.Map(p.x.min, tolerance), p.Map(p.x.max, -tolerance));
  c.zero = QLineF(p.Map(p.x.min, 0), p.Map(p.x.max, 0));
  return c;
}

// Turns clock readings in seconds of the day into seconds since the first frame. A drop of more
// than half a day counts as midnight: 86390 followed by 5 gives 0 and 15. A smaller step back is
// kept as it is.
std::vector<double> ClockSinceFirst(const std::vector<verification::CounterFrame>& frames) {
  std::vector<double> seconds;
  double day = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0 && frames[i].clock < frames[i - 1].clock - kSecondsPerDay / 2) day += kSecondsPerDay;
    seconds.push_back(frames[i].clock + day - frames.front().clock);
  }
  return seconds;
}

TimeChart LayoutTimeChart(const verification::TimeResult& time, const QRectF& bounds, double mm) {
  const std::vector<double> x = ClockSinceFirst(time.frames);
  // Levels as the stage counts changes: the first frame is the reference.
  std::vector<double> levels;
  std::vector<double> change_seconds;
  double level = 0;
  for (std::size_t i = 0; i < time.frames.size(); ++i) {
    // A change counts as one level whatever its size.
    if (i > 0 && time.frames[i].counter != time.frames[i - 1].counter) {
      level += 1;
      change_seconds.push_back(x[i]);
    }
    levels.push_back(level);
  }
  std::optional<double> nominal_end;
  // The nominal interval runs from the first counter change, not from the first frame.
  if (!change_seconds.empty())
    nominal_end = change_seconds.front() + verification::kNominalInterval;

  TimeChart c;
  const double below_steps = kBelow + kStripTitle + kStrip + kStripBelow;
  c.steps.area = Inset(bounds, mm, kTitle, below_steps);
  double x_end = x.empty() ? verification::kNominalInterval : x.back();
  if (nominal_end) x_end = std::max(x_end, *nominal_end);
  c.steps.x = NiceAxis(0, x_end, 8);
  // Whole increments, with room below the first level so that it stands clear of the frame.
  const double top_level = std::max(2.0, level);
  // Set directly, as NiceAxis() would round the ends to whole steps. With no change at all it
  // still runs from -0.3 to 2.5, with ticks at 0, 1 and 2.
  c.steps.y = Axis{-0.3, top_level + 0.5, 1, {}};
  for (double v = 0; v <= top_level; v += 1) c.steps.y.ticks.push_back(v);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i == 0 || levels[i] != levels[i - 1]) {
      // Two points at the same x draw the vertical riser; flat stretches need no points between
      // changes.
      if (i > 0) c.staircase.push_back(c.steps.Map(x[i], levels[i - 1]));
      c.staircase.push_back(c.steps.Map(x[i], levels[i]));
    }
  }
  // Carries the last level on to the last frame. If that frame was itself a change, the loop has
  // already ended the line there.
  if (x.size() > 1 && levels.back() == levels[levels.size() - 2])
    c.staircase.push_back(c.steps.Map(x.back(), levels.back()));
  for (double s : change_seconds) c.changes.push_back(c.steps.Map(s, 0).x());
  if (nominal_end) c.nominal_end = c.steps.Map(*nominal_end, 0).x();

  const double nominal = verification::kNominalInterval;
  const double tolerance = nominal * verification::kTimeTolerancePercent / 100;
  double half = tolerance * 1.5;
  // Widens the strip so that the measured mark stays inside. With a tolerance of 2 and a deviation
  // of 5, the half width is 6 instead of 3.
  if (time.evaluated) half = std::max(half, std::fabs(time.elapsed - nominal) * 1.2);
  const double strip_top = c.steps.area.bottom() + (kBelow + kStripTitle) * mm;
  c.interval.area = QRectF(QPointF(c.steps.area.left(), strip_top),
                           QPointF(c.steps.area.right(), strip_top + kStrip * mm));
  c.interval.x = NiceAxis(nominal - half, nominal + half, 8);
  // A unit height lets the band be mapped from 1 to 0 and fill the strip from top to bottom.
  c.interval.y = Axis{0, 1, 1, {0, 1}};
  c.band = QRectF(c.interval.Map(nominal - tolerance, 1), c.interval.Map(nominal + tolerance, 0));
  c.nominal_x = c.interval.Map(nominal, 0).x();
  if (time.evaluated) c.measured_x = c.interval.Map(time.elapsed, 0).x();
  return c;
}

}  // namespace records::charts
