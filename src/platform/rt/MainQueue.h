// The main thread's queue: hand-overs from other threads (TThread::Synchronize) and posted
// messages (clicks of the headless front end, deferred work), served in arrival order.
#pragma once

#include <deque>
#include <functional>

#include "platform/rt/Runtime.h"

namespace rt {

class MainQueue {
 public:
  enum class Kind { HandOver, Message };

  explicit MainQueue(Runtime& runtime) : runtime_(runtime) {}

  // Any thread. Never blocks. Wakes a main thread waiting in Wait() and calls the wake hook.
  void Post(Kind kind, std::function<void()> fn);

  // Main thread only. Runs the waiting hand-overs (and, with `messagesToo`, the messages) in
  // arrival order, including ones posted while it runs; returns how many ran. Posted messages
  // are left in place when only hand-overs are served.
  int Serve(bool messagesToo);

  // Main thread only. Blocks until an entry is waiting (a hand-over only, unless `messagesToo`),
  // `extra` holds, or `deadline` comes. `extra` runs under the runtime lock. Returns true when
  // something is waiting or `extra` holds.
  bool Wait(bool messagesToo, Micros deadline, const std::function<bool()>& extra,
            std::string_view what);

  // Wakes Wait() so that it re-checks `extra` (a thread ended, a timer was re-armed).
  void Kick();

  // Set by a front end whose loop does not block in Wait() (the Qt loop): called from the
  // posting thread after each Post.
  void SetWakeHook(std::function<void()> hook) { wake_hook_ = std::move(hook); }

  bool Empty();

 private:
  friend class SimRuntime;  // a thread's end wakes the main thread's WaitFor
  struct Entry {
    Kind kind;
    std::function<void()> fn;
  };
  bool HasLocked(bool messagesToo) const;

  Runtime& runtime_;
  WaitQueue queue_;
  std::deque<Entry> entries_;  // under the runtime lock
  std::function<void()> wake_hook_;
};

}  // namespace rt
