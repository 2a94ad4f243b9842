// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a tty's rate as the kernel keeps it (termios2), which <termios.h> cannot show for rates
// outside its table.
#pragma once

#include <cstdint>

namespace serial_test {

struct RateProbe {
  bool ok = false;
  std::uint32_t output = 0;
  std::uint32_t input = 0;
  bool free_rate = false;  // set as a number (BOTHER), not by a standard rate code
};

RateProbe ProbeRate(int fd);

}  // namespace serial_test
