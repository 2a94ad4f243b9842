// The stages' arithmetic at both sides of every limit.
#include <gtest/gtest.h>

#include <ostream>

#include "verification/StageMath.h"

namespace {

using namespace verification;

struct ZeroCase {
  const char* name;
  std::int32_t sum;  // the differences of 121 ticks summed, in time units
  std::uint32_t correction_byte;
  bool extended;
  bool acceptable;
  double proposed;
  bool possible;
  std::uint32_t code;  // the byte "Коррекция" would write
};

// ±1 ns is a mean of ±2.56 units: 121 × 2.56 = 309.76, so 309 lies inside and 310 outside.
const ZeroCase kZeroCases[] = {
    {"Zero", 0, 0, true, true, 0, true, 0},
    {"JustInsidePlusOneNs", 309, 0, true, true, 3, true, 3},
    {"JustOutsidePlusOneNs", 310, 0, true, false, 3, true, 3},
    {"JustInsideMinusOneNs", -309, 0, true, true, -3, true, 131},
    {"JustOutsideMinusOneNs", -310, 0, true, false, -3, true, 131},
    // The meter's own correction is taken off: +3 steps applied leaves -0.39 ns.
    {"AppliedCorrectionTakenOff", 363, 3, true, true, 3, true, 3},
    {"NegativeAppliedCorrection", -363, 131, true, true, -3, true, 131},
    // In the normal range a step is 1/8 unit: the proposal is eight times the mean.
    {"NormalRangeEighths", 363, 0, false, false, 24, true, 24},
    // The correction range: ±127 steps can be written, ±128 cannot.
    {"CorrectionMinus127", -127 * 121, 0, true, false, -127, true, 255},
    {"CorrectionMinus128", -128 * 121, 0, true, false, -128, false, 256},
    {"CorrectionPlus127", 127 * 121, 0, true, false, 127, true, 127},
    {"CorrectionPlus128", 128 * 121, 0, true, false, 128, false, 128},
};

// Failure messages name the case, not its bytes.
void PrintTo(const ZeroCase& c, std::ostream* os) {
  *os << c.name;
}

class ZeroTime : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroTime, VerdictAndProposedCorrection) {
  const ZeroCase& c = GetParam();
  ZeroTimeEvaluation e = EvaluateZeroTime(c.sum, c.correction_byte, c.extended);
  EXPECT_EQ(e.acceptable, c.acceptable) << e.error_ns;
  EXPECT_EQ(e.proposed, c.proposed);
  EXPECT_EQ(e.correction_possible, c.possible);
  EXPECT_EQ(e.proposed_code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Limits, ZeroTime, ::testing::ValuesIn(kZeroCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ZeroTime, ErrorInNanoseconds) {
  EXPECT_NEAR(EvaluateZeroTime(363, 0, true).error_ns, 3 * 0.390625, 1e-12);
  EXPECT_NEAR(EvaluateZeroTime(-1210, 0, true).error_ns, -10 * 0.390625, 1e-12);
  EXPECT_NEAR(EvaluateZeroTime(121, 8, false).error_ns, 0, 1e-12) << "8 eighths are one unit";
}

struct TimeCase {
  const char* name;
  double period;  // s between the two counter changes
  bool acceptable;
};

const TimeCase kTimeCases[] = {
    {"Nominal", 360.0, true},
    {"JustOutsideMinusOnePercent", 356.3, false},
    {"JustInsideMinusOnePercent", 356.5, true},
    {"JustInsidePlusOnePercent", 363.5, true},
    {"JustOutsidePlusOnePercent", 363.7, false},
};

// Failure messages name the case, not its bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeError : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeError, JudgedAgainstOnePercent) {
  const TimeCase& c = GetParam();
  double x = TimeErrorPercent(c.period);
  EXPECT_NEAR(x, (c.period - 360) / 3.6, 1e-9);
  EXPECT_EQ(TimeErrorAcceptable(x), c.acceptable) << x;
}

INSTANTIATE_TEST_SUITE_P(Limits, TimeError, ::testing::ValuesIn(kTimeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StageMath, FramesAndWrapAround) {
  const std::uint8_t zero[7] = {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x3A};
  EXPECT_EQ(ZeroFrameDifference(zero), 256 - 255);
  const std::uint8_t negative[7] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x3A};
  EXPECT_EQ(ZeroFrameDifference(negative), -16777215);
  const std::uint8_t counter[3] = {0x01, 0x02, 0x03};
  EXPECT_EQ(CounterFrameValue(counter), 0x030201u);
  EXPECT_EQ(AddWrapping(2147483647, 1), -2147483647 - 1);
}

TEST(StageMath, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
  EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
  EXPECT_EQ(RoundHalfAwayFromZero(2.49), 2);
  EXPECT_EQ(RoundHalfAwayFromZero(-0.4), 0);
  EXPECT_EQ(RoundHalfAwayFromZero(1e12), 1e12);
}

TEST(StageMath, ElapsedFallsBackToTheMonotonicClockWhenTheLocalOneJumps) {
  bool monotonic = true;
  EXPECT_EQ(ElapsedSeconds(100, 460, 360.2, &monotonic), 360);
  EXPECT_FALSE(monotonic);
  // Midnight: the local clock restarts.
  EXPECT_EQ(ElapsedSeconds(86300, 260, 360, &monotonic), 360);
  EXPECT_TRUE(monotonic);
}

}  // namespace
