// The stages' arithmetic as pure functions: frame decoding, the zero-time error and its proposed
// correction, the time-measurement error, and the tolerances the verdicts are judged against.
#pragma once

#include <cstdint>

namespace verification {

inline constexpr int kZeroStageTicks = 121;        // one-second ticks the mean is taken over
inline constexpr double kNsPerUnit = 0.390625;     // one time unit of the meter
inline constexpr double kZeroToleranceNs = 1.0;    // |error| <= 1 ns passes
inline constexpr double kNominalInterval = 360.0;  // s between two counter changes
inline constexpr double kTimeTolerancePercent = 1.0;
inline constexpr int kCorrectionLimit = 127;  // a correction beyond ±127 steps cannot be written

// x rounded to an integer, halves away from zero: 2.5 -> 3, -2.5 -> -3, 2.49 -> 2.
double RoundHalfAwayFromZero(double x);

// A 7-byte zero-time frame: its first 24-bit value (bytes 0..2, most significant first) minus
// its second (bytes 3..5).
std::int32_t ZeroFrameDifference(const std::uint8_t* frame);
// A 3-byte counter frame, least significant byte first.
std::uint32_t CounterFrameValue(const std::uint8_t* frame);
// `sum` + `difference` as 32-bit arithmetic wraps.
std::int32_t AddWrapping(std::int32_t sum, std::int32_t difference);

struct ZeroTimeEvaluation {
  double error_ns = 0;
  bool acceptable = false;           // within ±1 ns
  double proposed = 0;               // the correction in the meter's steps, signed
  bool correction_possible = false;  // within ±127 steps
  std::uint32_t proposed_code = 0;   // sign (128) and magnitude, as the meter stores it
};
// The mean of `sum` over the stage's 121 ticks, less the correction `correction_byte` the meter
// already applies (steps of 1 unit in the extended range, else 1/8 unit), in ns; the correction
// that would cancel the mean. A proposal beyond the limit encodes its clamped-free magnitude, as
// the meter's byte would hold it, but is not possible.
ZeroTimeEvaluation EvaluateZeroTime(std::int32_t sum, std::uint32_t correction_byte,
                                    bool extended_range);

// The error in ns of the mean over `frames` frames (a stage that did not get all of them):
// for information only, never judged.
double PartialZeroTimeError(std::int32_t sum, std::int32_t frames, std::uint32_t correction_byte,
                            bool extended_range);

// (elapsed - 360 s) / 3.6: the time-measurement error in percent.
double TimeErrorPercent(double elapsed_seconds);
bool TimeErrorAcceptable(double error_percent);

// The elapsed time between two local clock readings (s since midnight), unless it disagrees by
// more than a second with the monotonic clock's (midnight, a clock change), which is then used.
double ElapsedSeconds(double clock_start, double clock_end, double monotonic_seconds,
                      bool* monotonic_used = nullptr);

}  // namespace verification
