// SPDX-License-Identifier: GPL-3.0-or-later
// Another program as a child of the test, started without a shell, with its standard input,
// output and error on pipes. Every wait is bounded, only so that a fault fails the test instead
// of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace records_test {

class Child {
 public:
  // Starts `argv` (argv[0] a path) in the current directory with this process's environment
  // plus `env` ("NAME=VALUE", replacing a variable of that name).
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  // Kills the child if it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // Writes `text` to its standard input.
  bool Write(const std::string& text);
  // Reads standard error (standard output) until a line that starts with `prefix` has come;
  // that line without its newline, or empty after `limit` or at the end.
  std::string AwaitErrorLine(const std::string& prefix, std::chrono::seconds limit);
  std::string AwaitOutputLine(const std::string& prefix, std::chrono::seconds limit);
  // SIGKILL, then reaped.
  void Kill();
  // Waits up to `limit` for the end (collecting what it writes); its exit status, or -1 when it
  // was killed or did not end (then it is killed).
  int Wait(std::chrono::seconds limit);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  std::string AwaitLine(int which, const std::string& prefix, std::chrono::seconds limit);
  // Reads what is there on both pipes within `ms`; false when both have ended.
  bool Pump(int ms);

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::size_t seen_[2] = {0, 0};  // how far AwaitLine has looked in out_, err_
  int status_ = -1;
  bool reaped_ = false;
};

}  // namespace records_test
