// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated meter's streams carry: the zero-time frame and its differences, the time
// frame and the steps of its counter, and the small generator behind noise and garbage. Pure
// values and functions: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rt/Runtime.h"

namespace meter {

// A repeatable generator (splitmix64): the same seed gives the same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in lo..hi (both included, lo <= hi); the bias of the modulo is below 2^-40 for the
  // ranges the meter asks for.
  std::int64_t Between(std::int64_t lo, std::int64_t hi);
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

 private:
  std::uint64_t state_;
};

inline constexpr std::size_t kZeroTimeFrameSize = 7;
inline constexpr std::size_t kTimeFrameSize = 3;

// A zero-time offset in millionths of a time unit, as the meter keeps it (exact for offsets
// written with up to six decimals).
std::int64_t OffsetMillionths(double offset);

// The difference of the k-th zero-time frame (k = 1, 2, ...) before noise. The first n
// differences sum to n x offset rounded half away from zero, so an offset that is a whole number
// gives that number in every frame.
std::int64_t ZeroTimeDifference(std::int64_t offset_millionths, std::int64_t k);

// Frame k of the zero-time stream: a first and a second 24-bit value, most significant byte
// first, whose difference (first - second) is `difference` (|difference| < 2^22), then a byte
// the program does not use (here the frame's number, modulo 256).
std::vector<std::uint8_t> ZeroTimeFrame(std::int64_t k, std::int64_t difference);

// A time frame: the 24-bit counter, least significant byte first.
std::vector<std::uint8_t> TimeFrame(std::uint32_t counter);

// How many times the time stream's counter has stepped `since_end` after the end byte: the
// first step comes 2.5 s after it, then one every `period` (> 0).
std::int64_t CounterSteps(rt::Micros since_end, rt::Micros period);

}  // namespace meter
