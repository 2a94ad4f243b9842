// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov-meter as a child process of the test, with its standard output and error on pipes, and
// the small pieces of plumbing the tests around it share. Every wait here is bounded, only so
// that a fault fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace meter_pty {

using Bytes = std::vector<std::uint8_t>;

class MeterProcess {
 public:
  // Starts ZRPOV_METER_BINARY with `args` in the current directory.
  explicit MeterProcess(const std::vector<std::string>& args);
  // Kills the process if it is still running.
  ~MeterProcess();
  MeterProcess(const MeterProcess&) = delete;
  MeterProcess& operator=(const MeterProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The first line of standard output (of standard error), without its newline; empty when none
  // came within 5 s.
  std::string FirstLine() { return FirstLineOf(out_fd_, &out_); }
  std::string FirstErrorLine() { return FirstLineOf(err_fd_, &err_); }
  // Sends `signal` (0: none), waits up to 10 s for the end and returns the exit status: -1 when
  // it ended by a signal, or did not end (then it is killed).
  int Stop(int signal);
  int Wait() { return Stop(0); }
  // Everything it wrote, once it has ended.
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  // User and system CPU time it has used so far, in seconds.
  double CpuSeconds() const;

 private:
  std::string FirstLineOf(int fd, std::string* text);
  void Collect();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  int status_ = -1;
  std::string out_, err_;
};

// A working directory of its own for the duration of a test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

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
