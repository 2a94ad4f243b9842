// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE end the program the way closing the
// window does: the meter is released first. The first signal is handed to `on_signal` on the
// main thread (through its message queue); a second one ends the process at once with 128 + its
// number.
//
// A write to a pipe whose reader has gone raises SIGPIPE in the writing thread, where nobody
// waits for it: the write fails with EPIPE instead, and whoever notices that (the transcript of
// standard output) calls Raise(SIGPIPE), which counts as the first signal.
//
// Call Block() first thing in main, before any thread is started, so that every thread inherits
// the blocked signals; then construct the watch on the main thread after the runtime.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace rt {
class MessageQueue;
}

class SignalWatch {
 public:
  static void Block();

  explicit SignalWatch(std::function<void(int)> on_signal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Takes `signal` as received, unless a signal came before. Any thread; returns at once.
  void Raise(int signal);

  // The first signal's number, 0 before any. Main thread.
  const int& Received() const { return received_; }

 private:
  void Watch();
  void Deliver(int signal);

  std::function<void(int)> on_signal_;
  rt::MessageQueue* main_;
  int received_ = 0;
  std::atomic<int> count_{0};
  std::thread thread_;
};
