// SPDX-License-Identifier: GPL-3.0-or-later
// The modem lines and the driver's line counters of a tty (TIOCMGET, TIOCGICOUNT), read by
// sampling: Linux offers no wake-up for them that a poll() could wait on. A driver without them
// (a pty answers ENOTTY or EINVAL) makes the monitor report nothing and cost nothing.
//
// Not thread-safe: the device calls it under its own lock. No call blocks.
#pragma once

#include <linux/serial.h>

#include <cstdint>

namespace serial::posix {

class PosixLineMonitor {
 public:
  // Probes what the driver offers and takes the first readings as baselines.
  explicit PosixLineMonitor(int fd);

  bool HasLines() const { return has_lines_; }
  bool HasCounters() const { return has_counters_; }
  // The events sampling can find: a mask of kEvCts, kEvDsr, kEvRlsd, kEvRing, kEvErr, kEvBreak
  // (0 on a pty). A waiter that wants none of them need not sample.
  std::uint32_t Sampled() const;

  // Events since the last Sample: a line that changed level or pulsed (when the driver counts
  // transitions), a line error, a break. False when the device is gone.
  bool Sample(std::uint32_t* events);
  // The line error flags (kCeFrame, kCeRxParity, kCeOverrun, kCeRxOver, kCeBreak) since the last
  // call; 0 without counters. False when the device is gone.
  bool TakeErrors(std::uint32_t* errors);
  // The modem status bits; false with the device API's code in *error when the driver has no
  // modem lines (kErrorNotSupported) or is gone.
  bool Status(std::uint32_t* status, std::uint32_t* error);

 private:
  bool ReadLines(int* lines);
  bool ReadCounters(serial_icounter_struct* counters);

  int fd_;
  bool has_lines_ = false;
  bool has_counters_ = false;
  bool gone_ = false;
  int lines_ = 0;                     // at the last Sample
  serial_icounter_struct seen_{};     // at the last Sample
  serial_icounter_struct cleared_{};  // at the last TakeErrors
};

}  // namespace serial::posix
