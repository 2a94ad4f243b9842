// SPDX-License-Identifier: GPL-3.0-or-later
// The terminals the tests of zrpov-meter talk through: the far end of the meter's pty, and a pty
// of the test's own. Every wait here is bounded, only so that a fault fails the test instead of
// hanging it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meter_pty {

using Bytes = std::vector<std::uint8_t>;

// The far end of a terminal the test talks to: opened non-blocking, closed on destruction.
class Terminal {
 public:
  explicit Terminal(const std::string& path);  // Valid() tells whether it opened
  explicit Terminal(int fd) : fd_(fd) {}
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();
  // Writes `request`, then reads until `count` bytes came or 2 s passed.
  Bytes Ask(const Bytes& request, std::size_t count);

 private:
  int fd_ = -1;
};

// A new pseudo-terminal of the test's own, both ends kept from the processes it starts (a
// master that a child inherited would never close). False when there is none.
bool OpenPty(int* master, int* slave, std::string* slave_path);

}  // namespace meter_pty
