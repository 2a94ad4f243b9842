// SPDX-License-Identifier: GPL-3.0-or-later
// TThread: a thread object that starts once fully constructed, runs Execute(), can be asked to
// stop (Terminate/Terminated) and waited for (WaitFor), and hands methods over to the main
// thread (Synchronize).
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/rt/Runtime.h"

namespace rt {

class TThread {
 public:
  // Constructs T and starts it: the thread runs only once construction has completed.
  template <class T, class... Args>
  static std::unique_ptr<T> Create(Args&&... args) {
    auto thread = std::make_unique<T>(std::forward<Args>(args)...);
    thread->Start();
    return thread;
  }

  // Destruction after the thread has ended; a thread still running is waited for first.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Any thread. Sets the stop request that Execute reads as Terminated(); does not wait.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Blocks until the thread has ended. On a thread with a message queue (the main thread, a
  // session) it serves that queue's waiting hand-overs meanwhile (nothing else: no posted
  // messages, no timer ticks). Returns at once for a thread that has already ended.
  void WaitFor();

  bool Finished() const;
  const std::string& Name() const { return name_; }
  // The exception that escaped Execute, if any.
  std::exception_ptr FatalException() const { return fatal_; }

 protected:
  explicit TThread(std::string name);
  virtual void Execute() = 0;

  // Runs `method` on the creating thread (when it serves its queue) and blocks until it has run
  // there; an exception that escaped it is re-raised here. Called from that thread it runs
  // `method` directly.
  void Synchronize(const std::function<void()>& method);

 private:
  void Start();
  void Body();

  std::string name_;
  std::string synchronize_what_;  // names Synchronize's wait, made once
  std::atomic<bool> terminated_{false};
  std::exception_ptr fatal_;
  Runtime* runtime_;
  MessageQueue* target_;  // the creating thread's queue; the main queue if it had none
  std::unique_ptr<OsThread> os_;
};

}  // namespace rt
