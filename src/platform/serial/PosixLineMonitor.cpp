// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/PosixLineMonitor.h"

#include <sys/ioctl.h>

#include <cerrno>

#include "platform/serial/Device.h"
#include "platform/serial/PosixErrors.h"

namespace serial::posix {

// Finds line events by comparing fresh driver readings with stored ones. The constructor tries
// both ioctls once, and their success decides which sources the later calls use. Sample and
// TakeErrors keep separate counter baselines, so an error reported by one is still there for the
// other. A reading that fails because the device went away sets gone_, which is never cleared and
// makes that call return false.
PosixLineMonitor::PosixLineMonitor(int fd) : fd_(fd) {
  has_lines_ = ReadLines(&lines_);
  has_counters_ = ReadCounters(&seen_);
  cleared_ = seen_;
}

bool PosixLineMonitor::ReadLines(int* lines) {
  if (::ioctl(fd_, TIOCMGET, lines) == 0) return true;
  if (IsRemoval(errno)) gone_ = true;
  return false;
}

bool PosixLineMonitor::ReadCounters(serial_icounter_struct* counters) {
  if (::ioctl(fd_, TIOCGICOUNT, counters) == 0) return true;
  if (IsRemoval(errno)) gone_ = true;
  return false;
}

std::uint32_t PosixLineMonitor::Sampled() const {
  std::uint32_t events = 0;
  if (has_lines_ || has_counters_) events |= kEvCts | kEvDsr | kEvRlsd | kEvRing;
  if (has_counters_) events |= kEvErr | kEvBreak;
  return events;
}

bool PosixLineMonitor::Sample(std::uint32_t* events) {
  *events = 0;
  if (has_lines_) {
    int lines = 0;
    // A failure other than removal returns true with the baselines unchanged, so the next Sample
    // can still find the change.
    if (!ReadLines(&lines)) return !gone_;
    int changed = lines ^ lines_;
    lines_ = lines;
    if (changed & TIOCM_CTS) *events |= kEvCts;
    if (changed & TIOCM_DSR) *events |= kEvDsr;
    if (changed & TIOCM_CAR) *events |= kEvRlsd;
    if (changed & TIOCM_RNG) *events |= kEvRing;
  }
  if (has_counters_) {
    // The counters also catch pulses shorter than the sampling period.
    serial_icounter_struct c{};
    if (!ReadCounters(&c)) return !gone_;
    // Compared for inequality, so a wrapped counter still counts as changed. A pulse taking cts
    // from 4 to 6 raises kEvCts although the level is back where it was.
    if (c.cts != seen_.cts) *events |= kEvCts;
    if (c.dsr != seen_.dsr) *events |= kEvDsr;
    if (c.dcd != seen_.dcd) *events |= kEvRlsd;
    if (c.rng != seen_.rng) *events |= kEvRing;
    if (c.frame != seen_.frame || c.parity != seen_.parity || c.overrun != seen_.overrun ||
        c.buf_overrun != seen_.buf_overrun)
      *events |= kEvErr;
    if (c.brk != seen_.brk) *events |= kEvBreak;
    seen_ = c;
  }
  return true;
}

bool PosixLineMonitor::TakeErrors(std::uint32_t* errors) {
  *errors = 0;
  if (!has_counters_) return true;
  serial_icounter_struct c{};
  if (!ReadCounters(&c)) return !gone_;
  if (c.frame != cleared_.frame) *errors |= kCeFrame;
  if (c.parity != cleared_.parity) *errors |= kCeRxParity;
  if (c.overrun != cleared_.overrun) *errors |= kCeOverrun;
  if (c.buf_overrun != cleared_.buf_overrun) *errors |= kCeRxOver;
  if (c.brk != cleared_.brk) *errors |= kCeBreak;
  // Errors of one kind collapse into one flag: frame going from 2 to 5 sets kCeFrame once, and the
  // next call compares with 5.
  cleared_ = c;
  return true;
}

bool PosixLineMonitor::Status(std::uint32_t* status, std::uint32_t* error) {
  *status = 0;
  int lines = 0;
  if (!has_lines_) {
    *error = kErrorNotSupported;
    return false;
  }
  // Reads into a local and leaves lines_ alone, so a status query cannot hide a change from the
  // next Sample.
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
    *error = FromErrno(errno);
    return false;
  }
  if (lines & TIOCM_CTS) *status |= kMsCtsOn;
  if (lines & TIOCM_DSR) *status |= kMsDsrOn;
  if (lines & TIOCM_RNG) *status |= kMsRingOn;
  if (lines & TIOCM_CAR) *status |= kMsRlsdOn;
  return true;
}

}  // namespace serial::posix
