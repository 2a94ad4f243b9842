// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/PosixErrors.h"

#include <cerrno>

#include "platform/serial/Device.h"

namespace serial::posix {

// Turns errno values into the device API's codes through two separate switches, because one errno
// can mean different things at open and later: ENXIO gives kErrorFileNotFound from FromOpenErrno
// but kErrorDeviceRemoved from FromErrno.
bool IsRemoval(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == ESHUTDOWN;
}

std::uint32_t FromErrno(int err) {
  // Tested before the switch, so a removal never falls to default and becomes kErrorGenFailure.
  if (IsRemoval(err)) return kErrorDeviceRemoved;
  switch (err) {
    case ENOTTY:
    case EINVAL:
    case EOPNOTSUPP:
      return kErrorNotSupported;
    case EBADF:
      return kErrorInvalidHandle;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    default:
      return kErrorGenFailure;
  }
}

std::uint32_t FromOpenErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // a device node without hardware behind it
    case ENODEV:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:  // held by another program with TIOCEXCL
      return kErrorAccessDenied;
    default:
      return kErrorGenFailure;
  }
}

}  // namespace serial::posix
