// SPDX-License-Identifier: GPL-3.0-or-later
#include "meter/TtyOpen.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/serial/Device.h"
#include "platform/serial/PosixTermios.h"

namespace meter {
namespace {

// Returns -1 in every case, so a caller can fail in one return statement. The caller's strerror
// text is built before the call, so the close here cannot change the errno it reports.
int Fail(int fd, std::string* error, std::string reason) {
  if (fd >= 0) ::close(fd);
  *error = std::move(reason);
  return -1;
}

// Raw 9600 8N1, no flow control; false with *error.
bool MakeRaw(int fd, std::string* error) {
  std::uint32_t code = 0;
  if (serial::posix::ApplyControlBlock(fd, serial::ControlBlock{}, &code)) return true;
  *error = "cannot set 9600 8N1 (error " + std::to_string(code) + ")";
  return false;
}

}  // namespace

int OpenSerialDevice(const std::string& path, std::string* error) {
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
  // from becoming the process's controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(-1, error, std::strerror(errno));
  if (!::isatty(fd)) return Fail(fd, error, "not a terminal");
  // The lock belongs to the open descriptor, so the close in Fail releases it. LOCK_NB makes a
  // held lock an immediate EWOULDBLOCK instead of a wait.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return Fail(fd, error, errno == EWOULDBLOCK ? "held by another program" : std::strerror(errno));
  }
  ::ioctl(fd, TIOCEXCL);
  // The exclusive mark sits on the terminal, not on this descriptor, so the failure path below
  // clears it before closing.
  std::string reason;
  if (!MakeRaw(fd, &reason)) {
    ::ioctl(fd, TIOCNXCL);
    return Fail(fd, error, reason);
  }
  return fd;
}

int OpenPseudoTerminal(std::string* slave_path, std::string* error) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0)
    return Fail(-1, error, std::string("no pseudo-terminal: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0)
    return Fail(master, error, std::string("no pseudo-terminal: ") + std::strerror(errno));
  // The slave can be opened only after grantpt and unlockpt. The modes set through it outlast its
  // close because the open master keeps the pair alive.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return Fail(master, error, std::string(name) + ": " + std::strerror(errno));
  std::string reason;
  bool raw = MakeRaw(slave, &reason);
  ::close(slave);
  if (!raw) return Fail(master, error, std::string(name) + ": " + reason);
  *slave_path = name;
  return master;
}

}  // namespace meter
