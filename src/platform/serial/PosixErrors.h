// SPDX-License-Identifier: GPL-3.0-or-later
// errno values of the POSIX backend mapped onto the device API's error codes.
#pragma once

#include <cstdint>

namespace serial::posix {

// A transfer or ioctl failed because the device went away: a USB adapter pulled (the tty is hung
// up: EIO), a pty whose master closed (EIO), a driver that unbound (ENODEV, ENXIO).
bool IsRemoval(int err);

// The code for a failed transfer, ioctl or termios call. ENOTTY and EINVAL (the driver lacks the
// call, as ptys lack modem lines) map to kErrorNotSupported.
std::uint32_t FromErrno(int err);

// The code for a failed open(2) of the device path.
std::uint32_t FromOpenErrno(int err);

}  // namespace serial::posix
