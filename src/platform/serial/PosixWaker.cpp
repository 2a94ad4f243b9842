// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/PosixWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace serial::posix {

PosixWaker::PosixWaker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PosixWaker::~PosixWaker() {
  if (fd_ >= 0) ::close(fd_);
}

void PosixWaker::Ring() {
  std::uint64_t one = 1;
  // Only fails when the counter is saturated, and then the doorbell is ringing anyway.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void PosixWaker::Drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

}  // namespace serial::posix
