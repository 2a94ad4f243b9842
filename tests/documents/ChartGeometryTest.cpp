// SPDX-License-Identifier: GPL-3.0-or-later
// Where the charts put their values: the axes, the value-to-point mapping, the tolerance bands,
// and the points of known records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Samples.h"
#include "records/documents/ChartGeometry.h"

namespace {

using records::charts::Axis;
using records::charts::NiceAxis;

// Lays charts out for sample records and compares the points, bands and lines with positions
// worked out by hand or through the plot's own mapping. Axis and mapping are tested first on plain
// numbers, since the zero-time and time chart tests then use Map as their ruler. The layouts share
// one set of bounds and one device scale, so a position depends on the record alone. Device y
// grows downwards: a larger value has a smaller y, which decides the direction of the comparisons.
constexpr double kMm = 10;  // device units per mm: a 10 px/mm device
const QRectF kBounds(50, 30, 1800, 1000);

// The count is a wish for the number of steps, not a promise. For 0 to 121 with count 8 the raw
// step is about 15.1; it goes up to 20, the end moves out to 140, and the axis has 7 steps.
struct AxisCase {
  const char* name;
  double lo, hi;
  int count;
  double min_step;
  double min, max, step;
};

// Both ends move outwards to a multiple of the step: with 0.2, -0.3 becomes -0.4 and 0.7 becomes
// 0.8. Equal bounds have no width to divide, so 5 to 5 is expected as 4 to 6. Swapped bounds count
// as 0 to 370: 370 / 8 = 46.25 goes up to 50, and the end to 400.
const AxisCase kAxisCases[] = {
    {"ZeroStageFrames", 0, 121, 8, 0, 0, 140, 20},
    {"SymmetricAroundZero", -1.08, 1.08, 6, 0, -1.5, 1.5, 0.5},
    {"WholeCounterSteps", 0, 2.5, 4, 1, 0, 3, 1},
    {"EmptyRangeWidened", 5, 5, 4, 0, 4, 6, 0.5},
    {"NegativeLowEnd", -0.3, 0.7, 5, 0, -0.4, 0.8, 0.2},
    {"ReversedBounds", 370, 0, 8, 0, 0, 400, 50},
};

class NiceAxes : public testing::TestWithParam<AxisCase> {};

TEST_P(NiceAxes, CoverTheRangeInWholeSteps) {
  const AxisCase& c = GetParam();
  const Axis a = NiceAxis(c.lo, c.hi, c.count, c.min_step);
  EXPECT_NEAR(a.min, c.min, 1e-9);
  EXPECT_NEAR(a.max, c.max, 1e-9);
  EXPECT_NEAR(a.step, c.step, 1e-12);
  // Both ends carry a tick, hence the extra one: 140 / 20 + 1 = 8. The quotient is rounded because
  // 1.2 / 0.2 need not come out as exactly 6, and a cast alone would cut it. The assertion stops
  // the test before the loop compares a wrong number of ticks.
  ASSERT_EQ(a.ticks.size(), static_cast<std::size_t>(std::lround((c.max - c.min) / c.step)) + 1);
  for (std::size_t i = 0; i < a.ticks.size(); ++i)
    EXPECT_NEAR(a.ticks[i], c.min + static_cast<double>(i) * c.step, 1e-9);
}

// GoogleTest builds the test's name from this text, so the names in a table must be unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Ranges, NiceAxes, testing::ValuesIn(kAxisCases),
                         [](const auto& p) { return std::string(p.param.name); });

void ExpectAt(const QPointF& actual, const QPointF& expected, const char* what) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
}

// Worked for the last point: 35 of 140 is a quarter of the width 400, so x = 100 + 100; 0.75 lies
// a quarter below the top value 1.5 on a span of 3, so y = 200 + 75.
TEST(PlotMapping, AxisEndsLandOnTheAreaCorners) {
  records::charts::Plot p;
  p.area = QRectF(100, 200, 400, 300);
  p.x = NiceAxis(0, 140, 7);
  p.y = NiceAxis(-1.5, 1.5, 6);
  ExpectAt(p.Map(0, -1.5), QPointF(100, 500), "bottom left");
  ExpectAt(p.Map(140, 1.5), QPointF(500, 200), "top right");
  ExpectAt(p.Map(70, 0), QPointF(300, 350), "centre");
  ExpectAt(p.Map(35, 0.75), QPointF(200, 275), "a quarter in, a quarter down");
}

// n frames of `high` and `low` units; the mean is what a test wants it to be.
std::vector<std::int32_t> Mixed(int high_count, std::int32_t high, int low_count,
                                std::int32_t low) {
  // The high frames come first; the checks on single frames below rely on that order.
  std::vector<std::int32_t> d(static_cast<std::size_t>(high_count), high);
  d.insert(d.end(), static_cast<std::size_t>(low_count), low);
  return d;
}

TEST(ZeroTimeChart, TheBandSpansPlusAndMinusOneNanosecondAcrossTheArea) {
  // Without any frame the band and the zero line must still be laid out.
  const auto c = records::charts::LayoutZeroTimeChart(samples::Zero({}), kBounds, kMm);
  EXPECT_TRUE(c.differences.empty());
  EXPECT_NEAR(c.band.top(), c.plot.Map(0, 1.0).y(), 1e-6);
  EXPECT_NEAR(c.band.bottom(), c.plot.Map(0, -1.0).y(), 1e-6);
  EXPECT_NEAR(c.band.left(), c.plot.area.left(), 1e-6);
  EXPECT_NEAR(c.band.right(), c.plot.area.right(), 1e-6);
  EXPECT_NEAR(c.zero.y1(), (c.band.top() + c.band.bottom()) / 2, 1e-6);
  EXPECT_TRUE(kBounds.contains(c.plot.area));
}

// 25 frames averaging 2,56 units: exactly 1 ns, the band's edge.
TEST(ZeroTimeChart, AMeanOfExactlyOneNanosecondEndsOnTheBandsEdge) {
  // 14 × 3 + 11 × 2 = 64 units over 25 frames give the 2.56.
  auto up = records::charts::LayoutZeroTimeChart(samples::Zero(Mixed(14, 3, 11, 2)), kBounds, kMm);
  ASSERT_EQ(up.running_mean.size(), 25u);
  EXPECT_NEAR(up.running_mean.back().y(), up.band.top(), 1e-6);
  auto down =
      records::charts::LayoutZeroTimeChart(samples::Zero(Mixed(14, -3, 11, -2)), kBounds, kMm);
  EXPECT_NEAR(down.running_mean.back().y(), down.band.bottom(), 1e-6);
  // The first mean is the first frame; frames of equal value share a height.
  EXPECT_NEAR(up.running_mean.front().y(), up.differences.front().y(), 1e-6);
  // Indices 0 to 13 hold the 14 frames of 3 units; index 14 is the first frame of 2.
  EXPECT_NEAR(up.differences[0].y(), up.differences[13].y(), 1e-6);
  EXPECT_LT(up.differences[0].y(), up.differences[14].y());  // 3 units is above 2 units
}

TEST(ZeroTimeChart, FrameKSitsAtKOnTheFrameAxis) {
  const auto c = records::charts::LayoutZeroTimeChart(samples::Zero(samples::Differences(1, 41)),
                                                      kBounds, kMm);
  ASSERT_EQ(c.differences.size(), 121u);
  // The expected x counts from the area's left edge, so it also requires the frame axis to begin
  // at 0. Index k is frame k + 1: the first frame stands one step in, not on the edge.
  const double per_frame = c.plot.area.width() / (c.plot.x.max - c.plot.x.min);
  for (std::size_t k = 0; k < c.differences.size(); ++k)
    EXPECT_NEAR(c.differences[k].x(), c.plot.area.left() + static_cast<double>(k + 1) * per_frame,
                1e-6);
  // The expected mean is 162 units / 121 frames / 2.56 units per ns.
  EXPECT_NEAR(c.running_mean.back().y(), c.plot.Map(0, 0.5229855371900827).y(), 1e-6);
}

// The byte's top bit is the sign and the rest the size: whole units when extended, eighths of a
// unit otherwise. So 128 + 3 takes away -3 units when extended, and 128 + 16 takes away -16 / 8 =
// -2 when not.
struct CorrectionCase {
  const char* name;
  std::int32_t difference;
  std::uint8_t correction;
  bool extended;
};

// A frame whose difference is exactly what the meter's correction byte takes away shows 0 ns.
const CorrectionCase kCorrections[] = {
    {"NoCorrection", 0, 0, true},
    {"ExtendedPositive", 3, 3, true},
    {"ExtendedNegative", -3, 128 + 3, true},
    {"EighthStepsPositive", 1, 8, false},
    {"EighthStepsNegative", -2, 128 + 16, false},
};

class ZeroTimeCorrection : public testing::TestWithParam<CorrectionCase> {};

TEST_P(ZeroTimeCorrection, IsTakenOffEveryFrame) {
  const CorrectionCase& c = GetParam();
  const auto chart = records::charts::LayoutZeroTimeChart(
      samples::Zero({c.difference}, c.correction, c.extended), kBounds, kMm);
  ASSERT_EQ(chart.differences.size(), 1u);
  EXPECT_NEAR(chart.differences[0].y(), chart.zero.y1(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ZeroTimeCorrection, testing::ValuesIn(kCorrections),
                         [](const auto& p) { return std::string(p.param.name); });

struct TimeCase {
  const char* name;
  double start;  // PC clock at the first frame, s since midnight
};

// From 86395 the first change, 10 s later, falls 5 s past midnight (86400). Both starts must give
// the same chart, as its axis runs in seconds since the first frame.
const TimeCase kTimeCases[] = {{"Morning", 36000}, {"AcrossMidnight", 86395}};

class TimeChartLayout : public testing::TestWithParam<TimeCase> {};

// Steps at 10 s and 371 s after the first frame: a 361 s interval, 0,278 % slow.
TEST_P(TimeChartLayout, StepsAtTheClockOfEachChangeAndTheIntervalAgainstItsBand) {
  const auto c =
      records::charts::LayoutTimeChart(samples::Time(GetParam().start, 10, 361), kBounds, kMm);
  const auto& s = c.steps;
  // Each change adds two corners, one at the old count and one at the new, so the line runs level
  // and then straight up.
  const std::vector<QPointF> corners = {s.Map(0, 0), s.Map(10, 0), s.Map(10, 1), s.Map(371, 1),
                                        s.Map(371, 2)};
  ASSERT_EQ(c.staircase.size(), corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) ExpectAt(c.staircase[i], corners[i], "corner");
  ASSERT_EQ(c.changes.size(), 2u);
  EXPECT_NEAR(c.changes[0], s.Map(10, 0).x(), 1e-6);
  EXPECT_NEAR(c.changes[1], s.Map(371, 0).x(), 1e-6);
  ASSERT_TRUE(c.nominal_end.has_value());
  // The nominal interval is counted from the first change: 10 + 360 s.
  EXPECT_NEAR(*c.nominal_end, s.Map(370, 0).x(), 1e-6);

  // The strip: the band is 360 s ± 1 %, the nominal in its middle, the measured 361 s a 3,6th of
  // the way from the nominal to the band's right edge.
  const auto& strip = c.interval;
  EXPECT_NEAR(c.band.left(), strip.Map(356.4, 0).x(), 1e-6);
  EXPECT_NEAR(c.band.right(), strip.Map(363.6, 0).x(), 1e-6);
  EXPECT_NEAR(c.band.width() / strip.area.width(), 7.2 / (strip.x.max - strip.x.min), 1e-9);
  EXPECT_NEAR(c.nominal_x, c.band.center().x(), 1e-6);
  ASSERT_TRUE(c.measured_x.has_value());
  EXPECT_NEAR((*c.measured_x - c.nominal_x) / (c.band.right() - c.nominal_x), 1 / 3.6, 1e-9);
  EXPECT_LT(s.area.bottom(), strip.area.top());
  EXPECT_TRUE(kBounds.contains(strip.area));
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeChartLayout, testing::ValuesIn(kTimeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// 380 s lies far beyond the band's end at 363.6 s, so the strip's axis has to stretch to keep the
// mark inside.
TEST(TimeChartScale, AnIntervalFarOutsideTheBandStaysInsideTheStrip) {
  const auto c = records::charts::LayoutTimeChart(samples::Time(36000, 10, 380), kBounds, kMm);
  ASSERT_TRUE(c.measured_x.has_value());
  EXPECT_GT(*c.measured_x, c.band.right());
  EXPECT_LT(*c.measured_x, c.interval.area.right());
}

// An interval needs two changes. With one, the measured mark is absent, while the band and its
// nominal stay.
TEST(TimeChartScale, AStageWithOneChangeHasNoMeasuredInterval) {
  const auto c =
      records::charts::LayoutTimeChart(samples::Time(36000, 10, 361, false), kBounds, kMm);
  EXPECT_EQ(c.changes.size(), 1u);
  EXPECT_FALSE(c.measured_x.has_value());
  EXPECT_NEAR(c.nominal_x, c.band.center().x(), 1e-6);
}

}  // namespace
