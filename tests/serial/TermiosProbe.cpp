// SPDX-License-Identifier: GPL-3.0-or-later
#include "TermiosProbe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace serial_test {

// Asks the tty with TCGETS2 and copies both speeds; when the ioctl fails the defaults come back,
// ok still false.
RateProbe ProbeRate(int fd) {
  struct termios2 t {};
  RateProbe probe;
  if (ioctl(fd, TCGETS2, &t) != 0) return probe;
  probe.ok = true;
  probe.output = t.c_ospeed;
  probe.input = t.c_ispeed;
  probe.free_rate = (t.c_cflag & CBAUD) == BOTHER;
  return probe;
}

}  // namespace serial_test
