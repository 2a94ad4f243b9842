/*
 * Turns raw meter bytes and clock readings into the figures the stages are judged by, keeping no
 * state between calls. Zero-time frames are decoded to differences, which the session sums with
 * wrap-around and hands to EvaluateZeroTime(), or to PartialZeroTimeError() when frames are
 * missing. For the time stage, ElapsedSeconds() picks the interval, TimeErrorPercent() scales it
 * and TimeErrorAcceptable() judges it.
 */
#include "verification/StageMath.h"

#include <cmath>

namespace verification {
namespace {
constexpr long double kOneOver121 = 1.0L / 121.0L;
constexpr long double kOneOver3_6 = 1.0L / 3.6L;
}  // namespace

double RoundHalfAwayFromZero(double x) {
  double a = std::fabs(x);
  // Truncated to a 32-bit integer; beyond that range every double is already an integer.
  double t = a < 2147483647.0 ? static_cast<double>(static_cast<std::int32_t>(a)) : std::trunc(a);
  // Comparing the fraction avoids adding 0.5 first, which would carry 0.49999999999999994 up to 1.
  double r = a - t >= 0.5 ? t + 1 : t;
  return x < 0 ? -r : r;
}

std::int32_t ZeroFrameDifference(const std::uint8_t* b) {
  std::int32_t first = b[0] * 65536 + b[1] * 256 + b[2];
  std::int32_t second = b[3] * 65536 + b[4] * 256 + b[5];
  return first - second;
}

std::uint32_t CounterFrameValue(const std::uint8_t* b) {
  return b[0] + b[1] * 256u + b[2] * 65536u;
}

std::int32_t AddWrapping(std::int32_t sum, std::int32_t difference) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                   static_cast<std::uint32_t>(difference));
}

ZeroTimeEvaluation EvaluateZeroTime(std::int32_t sum, std::uint32_t z, bool extended) {
  ZeroTimeEvaluation e;
  const long double m = sum * kOneOver121;
  const long double step = extended ? 1.0L : 0.125L;
  const long double applied = z < 128 ? z * step : -static_cast<long double>(z - 128) * step;
  e.error_ns = static_cast<double>((m - applied) * kNsPerUnit);
  e.acceptable = e.error_ns >= -kZeroToleranceNs && e.error_ns <= kZeroToleranceNs;
  // The proposal comes from the mean alone, so it replaces the applied correction instead of
  // adding to it: sum 242 gives m = 2, hence 16 steps of 1/8.
  double v = RoundHalfAwayFromZero(static_cast<double>(extended ? m : m * 8));
  e.proposed = v;
  e.correction_possible = !(v < -kCorrectionLimit || v > kCorrectionLimit);
  // -16 becomes 144; e.proposed has already kept the signed value.
  if (v < 0) v = 128 - v;
  e.proposed_code = static_cast<std::uint32_t>(v);
  return e;
}

// `frames` must not be 0; FinishZeroTimeStage() handles that case before it gets here.
double PartialZeroTimeError(std::int32_t sum, std::int32_t frames, std::uint32_t z, bool extended) {
  const long double m = static_cast<long double>(sum) / frames;
  const long double step = extended ? 1.0L : 0.125L;
  const long double applied = z < 128 ? z * step : -static_cast<long double>(z - 128) * step;
  return static_cast<double>((m - applied) * kNsPerUnit);
}

double TimeErrorPercent(double elapsed) {
  return static_cast<double>((elapsed - kNominalInterval) * kOneOver3_6);
}

bool TimeErrorAcceptable(double x) {
  return x >= -kTimeTolerancePercent && x <= kTimeTolerancePercent;
}

// Across midnight, 86390 to 350 gives -86040 against a steady 360, so 360 is returned.
double ElapsedSeconds(double clock_start, double clock_end, double steady, bool* monotonic_used) {
  double elapsed = clock_end - clock_start;
  const bool jumped = std::fabs(elapsed - steady) > 1.0;
  if (monotonic_used != nullptr) *monotonic_used = jumped;
  return jumped ? steady : elapsed;
}

}  // namespace verification
