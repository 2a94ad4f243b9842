// SPDX-License-Identifier: GPL-3.0-or-later
// Wire timing of the simulated cable (private to the simulated device).
#pragma once

#include <cstdint>

#include "platform/rt/Runtime.h"
#include "platform/serial/Device.h"

namespace serial {

// The wire time of one byte as an exact fraction of microseconds: start bit, data bits, parity
// bit and stop bits at the baud rate. Counted in half bits so that 1.5 stop bits stay exact.
struct SimByteTime {
  std::int64_t num = 20'000'000;  // half bits x 1e6
  std::int64_t den = 19'200;      // 2 x baud

  // `block` must be valid (baud > 0, codes in range).
  static SimByteTime Of(const ControlBlock& block) {
    static constexpr std::int64_t kStopHalfBits[] = {2, 3, 4};
    std::int64_t half_bits = 2 * (1 + block.ByteSize + (block.Parity != kNoParity ? 1 : 0)) +
                             kStopHalfBits[block.StopBits];
    return SimByteTime{half_bits * 1'000'000, 2 * static_cast<std::int64_t>(block.BaudRate)};
  }

  // The wire time of `bytes` bytes sent back to back, rounded to the nearest microsecond.
  rt::Micros Of(std::int64_t bytes) const { return (2 * bytes * num + den) / (2 * den); }

  bool operator==(const SimByteTime&) const = default;
};

// Bytes sent back to back. Byte k of a train ends at start + round((k + 1) x byte time), from
// the exact fraction, so rounding never accumulates however long the train runs (a byte at
// 9600 baud is 1041.67 us: three bytes end at 1042, 2083 and 3125 us, not 1042, 2084, 3126).
class SimTrain {
 public:
  // The end of a byte that starts at `at`. `follows`: it starts the instant the previous byte
  // of this train ended, so the train goes on unless the byte time has changed meanwhile.
  rt::Micros Next(rt::Micros at, bool follows, SimByteTime time) {
    if (follows && active_ && time == time_) {
      ++index_;
    } else {
      start_ = at;
      index_ = 0;
      time_ = time;
      active_ = true;
    }
    return start_ + time_.Of(index_ + 1);
  }

  // After a gap (a break): the next byte starts a new train.
  void Reset() { active_ = false; }

 private:
  bool active_ = false;
  rt::Micros start_ = 0;
  std::int64_t index_ = 0;
  SimByteTime time_;
};

}  // namespace serial
