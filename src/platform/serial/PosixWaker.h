// SPDX-License-Identifier: GPL-3.0-or-later
// A doorbell for a thread blocked in poll(): an eventfd that other threads ring. One thread polls
// it; any thread may ring it.
#pragma once

namespace serial::posix {

class PosixWaker {
 public:
  PosixWaker();  // Valid() tells whether the eventfd could be made
  ~PosixWaker();
  PosixWaker(const PosixWaker&) = delete;
  PosixWaker& operator=(const PosixWaker&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // The descriptor to poll for POLLIN.
  int Fd() const { return fd_; }
  // Any thread; never blocks. The poller wakes (or does not block on its next poll).
  void Ring();
  // The polling thread, after it woke: the doorbell is quiet again.
  void Drain();

 private:
  int fd_;
};

}  // namespace serial::posix
