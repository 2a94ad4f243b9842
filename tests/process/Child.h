// SPDX-License-Identifier: GPL-3.0-or-later
// A program run by a test as a child process, in real time, whose standard output the test reads
// while it runs: zrpov-meter printing its pty's path, zrpov printing its transcript. Every wait
// here is bounded, only so that a fault fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

class Child {
 public:
  // Starts `argv` (argv[0] a path) in the current directory, standard input from /dev/null,
  // standard error kept apart.
  explicit Child(const std::vector<std::string>& argv);
  // Kills the process if it is still running.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads standard output until a whole line satisfies `wanted` (true), the output ends or
  // `seconds` pass (false). Lines are looked at once each, in order.
  bool WaitForLine(const std::function<bool(const std::string&)>& wanted, double seconds);
  // The first line of standard output, once it came (within 5 s); empty otherwise.
  std::string FirstLine();
  // Sends `signal` (0: none), waits up to `seconds` for the end (then kills it) and returns the
  // exit status, -1 when it ended by a signal. Reads all output meanwhile.
  int Stop(int signal, double seconds = 10);
  int Wait(double seconds) { return Stop(0, seconds); }
  // User and system CPU time it has used so far, in seconds.
  double CpuSeconds() const;

  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads what both pipes hold, waiting at most `millis` for something; false once both ended.
  bool Pump(int millis);

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  int status_ = -1;
  std::string out_, err_;
  std::size_t looked_at_ = 0;  // out_ up to here was offered to WaitForLine
};

}  // namespace test
