// SPDX-License-Identifier: GPL-3.0-or-later
#include "Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>

namespace meter_pty {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down; a passed deadline gives 0, with which poll still reports input
// that is already waiting.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Terminal::Terminal(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

Terminal::~Terminal() {
  Close();
}

void Terminal::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the descriptor as given up, so the destructor after an explicit Close does not close a
  // number that may have been reused.
  fd_ = -1;
}

Bytes Terminal::Ask(const Bytes& request, std::size_t count) {
  Bytes got;
  if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return got;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  // One deadline covers the whole answer, however many pieces it comes in. The result can be
  // shorter than `count` on timeout or hang-up, or longer, as one read takes up to 64 bytes.
  while (got.size() < count) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    std::uint8_t buffer[64];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

bool OpenPty(int* master, int* slave, std::string* slave_path) {
  char name[128];
  if (::openpty(master, slave, name, nullptr, nullptr) != 0) return false;
  ::fcntl(*master, F_SETFD, FD_CLOEXEC);
  ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
  *slave_path = name;
  return true;
}

}  // namespace meter_pty
