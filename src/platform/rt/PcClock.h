// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the PC clock as the kernel's clock discipline reports it (adjtimex): whether a
// time service keeps it in step, and its estimated and maximum error. Any thread; never blocks
// (one system call that only reads).
#pragma once

#include <cstdint>

namespace rt {

struct ClockDiscipline {
  bool synchronised = false;  // STA_UNSYNC clear and the kernel reports no clock error
  std::int64_t esterror_us = 0;
  std::int64_t maxerror_us = 0;
};

// The PC clock now. In virtual time (SimRuntime installed) a fixed state, synchronised with no
// error, so that simulated runs record the same thing every time; a failed call reads as not
// synchronised.
ClockDiscipline PcClockDiscipline();

}  // namespace rt
