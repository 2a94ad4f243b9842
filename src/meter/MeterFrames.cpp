// SPDX-License-Identifier: GPL-3.0-or-later
#include "meter/MeterFrames.h"

#include <cmath>

namespace meter {
namespace {

constexpr std::int64_t kMillion = 1'000'000;
constexpr rt::Micros kFirstCounterStep = rt::Ms(2500);
// The second value of a zero-time frame wanders a little around the middle of its range, so
// only the difference carries the offset.
constexpr std::int64_t kSecondValueBase = 0x400000;

// k x m / 1e6 rounded half away from zero, without the product overflowing: m = q x 1e6 + r.
std::int64_t RoundedMultiple(std::int64_t m, std::int64_t k) {
  if (m < 0) return -RoundedMultiple(-m, k);
  std::int64_t q = m / kMillion;
  std::int64_t r = m % kMillion;
  return k * q + (k * r + kMillion / 2) / kMillion;
}

}  // namespace

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::int64_t Random::Between(std::int64_t lo, std::int64_t hi) {
  auto span = static_cast<std::uint64_t>(hi - lo) + 1;
  return lo + static_cast<std::int64_t>(Next() % span);
}

std::int64_t OffsetMillionths(double offset) {
  return std::llround(offset * static_cast<double>(kMillion));
}

std::int64_t ZeroTimeDifference(std::int64_t offset_millionths, std::int64_t k) {
  return RoundedMultiple(offset_millionths, k) - RoundedMultiple(offset_millionths, k - 1);
}

std::vector<std::uint8_t> ZeroTimeFrame(std::int64_t k, std::int64_t difference) {
  std::int64_t second = kSecondValueBase + (k % 256) * 0x101;
  std::int64_t first = second + difference;
  auto byte = [](std::int64_t v, int shift) { return static_cast<std::uint8_t>(v >> shift); };
  return {byte(first, 16),
          byte(first, 8),
          byte(first, 0),
          byte(second, 16),
          byte(second, 8),
          byte(second, 0),
          static_cast<std::uint8_t>(k)};
}

std::vector<std::uint8_t> TimeFrame(std::uint32_t counter) {
  return {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
          static_cast<std::uint8_t>(counter >> 16)};
}

std::int64_t CounterSteps(rt::Micros since_end, rt::Micros period) {
  if (since_end < kFirstCounterStep) return 0;
  return 1 + (since_end - kFirstCounterStep) / period;
}

}  // namespace meter
