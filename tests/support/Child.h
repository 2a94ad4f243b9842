// SPDX-License-Identifier: GPL-3.0-or-later
// Another program as a child process of the test, started without a shell: each argument reaches
// it as it is, whatever spaces or quotes a path holds. The test reads its standard output and
// error while it runs (a pty's path it prints, a transcript line it waits for) or once it has
// ended. Every wait is bounded, only so that a fault fails the test instead of hanging it.
//
// A Child belongs to the thread that made it; nothing here is for two threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// How a child starts. The defaults: the test's working directory and environment, standard input
// from /dev/null, standard output and error on pipes the Child reads into Out() and Err(). Every
// member has an initializer, so that a designated initializer may name only some.
struct ChildOptions {
  // "NAME=VALUE" each, replacing a variable of that name in the test's environment, or added;
  // "NAME" alone: the child has no NAME.
  std::vector<std::string> env{};
  // The child's environment is `env` and nothing else.
  bool only_env = false;
  // Its working directory; empty: the test's.
  std::string dir{};
  // Standard input is a pipe that Write feeds (closed with the Child), not /dev/null.
  bool input = false;
  // Standard output: "" a pipe read into Out(); "-" closed; otherwise this file, created or
  // emptied (a relative name is in `dir`). Likewise standard error into Err().
  std::string out_file{};
  std::string err_file{};
};

class Child {
 public:
  using Limit = std::chrono::milliseconds;
  // For a wait that only the test's own time-out bounds.
  static constexpr Limit kNoLimit = Limit::max();

  // Starts `argv`; argv[0] is looked up in PATH unless it holds a slash. Started() tells whether
  // it runs.
  explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Kills it if it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }

  // Writes `text` to its standard input (ChildOptions::input); false unless all of it went.
  bool Write(const std::string& text);

  // Reads standard output until a whole line satisfies `wanted` (true), or the output ends or
  // `limit` passes (false). Each line is offered once, in order.
  bool WaitForLine(const std::function<bool(const std::string&)>& wanted, Limit limit);
  // Likewise for the next line of standard output (of standard error) that starts with `prefix`:
  // that line without its newline, or empty when none came.
  std::string AwaitOutputLine(const std::string& prefix, Limit limit);
  std::string AwaitErrorLine(const std::string& prefix, Limit limit);
  // The first line of standard output (of standard error) without its newline, once it came
  // within 5 s; empty otherwise. The lines the waits above offer are not affected.
  std::string FirstLine();
  std::string FirstErrorLine();

  // Sends `signal` to it while it runs.
  void Signal(int signal);
  // Sends `signal` (0: none), waits up to `limit` for its end, reading its output meanwhile, and
  // kills it at the limit. Returns its exit status: -1 when a signal ended it, or it was killed,
  // or it never started. Once it has ended, the status again at once.
  int Stop(int signal, Limit limit = std::chrono::seconds(10));
  int Wait(Limit limit = std::chrono::seconds(10)) { return Stop(0, limit); }
  // SIGKILL now; returns once it is gone.
  void Kill();
  // The last Stop or Wait found it still running at its limit, and killed it.
  bool TimedOut() const { return timed_out_; }
  // The signal that ended it; 0 while it runs or when it exited.
  int EndSignal() const { return end_signal_; }

  // The test stops reading standard output: the child's next write to it fails (SIGPIPE).
  void CloseOut();

  // User and system CPU time it has used so far, in seconds; 0 once it has ended.
  double CpuSeconds() const;

  // What it wrote to the pipes so far; all of it once Stop or Wait returned.
  const std::string& Out() const { return text_[kOut]; }
  const std::string& Err() const { return text_[kErr]; }

 private:
  enum Stream { kOut, kErr };

  // Offers the lines of `stream` not yet offered to `wanted`, reading more until one satisfies
  // it; nullopt when the stream ends or `limit` passes first.
  std::optional<std::string> NextLine(Stream stream,
                                      const std::function<bool(const std::string&)>& wanted,
                                      Limit limit);
  std::string FirstLineOf(Stream stream);
  // Reads what the pipes hold, waiting up to `millis` for something to happen (output, or the
  // child's end, which is then collected). False once nothing more can happen.
  bool Pump(int millis);
  // Reads `stream`'s pipe until it is empty for now; closes it at its end.
  void Drain(Stream stream);
  // Collects the child's end: at once (false while it runs), or once it comes with `block`.
  bool Reap(bool block);

  pid_t pid_ = -1;
  bool running_ = false;
  int pidfd_ = -1;  // readable once the child has ended; -1 where the kernel has none
  int in_fd_ = -1;
  int fd_[2] = {-1, -1};
  std::string text_[2];
  std::size_t offered_[2] = {0, 0};  // text_ up to here went through NextLine
  int status_ = -1;
  int end_signal_ = 0;
  bool timed_out_ = false;
};

}  // namespace test
