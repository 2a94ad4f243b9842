// SIGINT and SIGTERM end the program the way closing the window does: the meter is released
// first. The first signal is handed to `on_signal` on the main thread (through its message
// queue); a second one ends the process at once with 128 + its number.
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

  // The first signal's number, 0 before any. Main thread.
  const int& Received() const { return received_; }

 private:
  void Watch();

  std::function<void(int)> on_signal_;
  rt::MessageQueue* main_;
  int received_ = 0;
  std::atomic<int> count_{0};
  std::thread thread_;
};
