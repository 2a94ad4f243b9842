// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime: every wait, sleep, clock reading and thread of the program goes through here, so
// the same code runs in real time (RealRuntime) and in virtual time (SimRuntime).
//
// One runtime is installed per process (or per test) by constructing it; it must outlive every
// object of this layer created under it. The thread that constructs it is the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/FunctionRef.h"

namespace rt {

// Microseconds since the runtime was created: steady time (real) or virtual time (simulated).
using Micros = std::int64_t;
inline constexpr Micros kForever = INT64_MAX;
inline constexpr Micros Ms(std::int64_t ms) {
  return ms * 1000;
}
inline constexpr Micros Sec(std::int64_t s) {
  return s * 1000000;
}

struct TimeOfDay {
  int Hour = 0, Min = 0, Sec = 0, Hundredths = 0;  // hundredths = milliseconds / 10, truncated
  bool operator==(const TimeOfDay&) const = default;
};

// A programming error that must not go unnoticed (a wait from a thread the runtime does not
// know, a wait while holding a component lock, a deadlock): prints and aborts.
[[noreturn]] void Fatal(const std::string& message);

// A set of threads blocked until something they wait for changes. Opaque to users: build
// events and other primitives on Runtime::Wait and Runtime::Notify.
class WaitQueue {
 public:
  WaitQueue() = default;
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;

 private:
  friend class RealRuntime;
  friend class SimRuntime;
  std::condition_variable_any cv_;  // real runtime
  std::vector<void*> waiters_;      // simulated runtime: its thread records, FIFO
};

// A thread started through the runtime. Join() through Runtime::Join.
class OsThread {
 public:
  virtual ~OsThread() = default;
  virtual const std::string& Name() const = 0;
  virtual bool Finished() const = 0;  // under the runtime lock, or after Join
};

using CallbackId = std::uint64_t;

class MessageQueue;

// What the program keeps per thread. In virtual time with fibers every simulated thread runs on
// one OS thread, so this cannot be `thread_local`: each simulated thread has its own, which the
// runtime puts in place whenever that thread gets the baton. Any other thread (real runtime,
// threads the runtime does not know, the thread that made the runtime) has the OS thread's own.
struct ThreadLocals {
  ThreadLocals();  // takes the next identity
  ThreadLocals(const ThreadLocals&) = delete;
  ThreadLocals& operator=(const ThreadLocals&) = delete;

  const std::uint64_t id;         // never 0, never reused within the process
  int locks_held = 0;             // CriticalSections entered and not yet left
  MessageQueue* bound = nullptr;  // the queue that MessageQueue::Bind gave to this thread
  std::uint32_t last_error = 0;   // the serial device API's last error (serial::LastError)
};

// The calling thread's. Any thread; never blocks.
ThreadLocals& ThisThread();

class Runtime {
 public:
  virtual ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  virtual bool Simulated() const = 0;

  // Any thread. Never blocks.
  virtual Micros Now() = 0;
  virtual TimeOfDay LocalTime() = 0;

  // Blocks the calling thread until `deadline`. `what` names the wait in deadlock reports.
  virtual void SleepUntil(Micros deadline, std::string_view what) = 0;

  // Blocks until `pred` holds or `deadline` has come. `pred` runs under the runtime lock, so it
  // may read state that Notify's `change` writes; it must not block or call back into the
  // runtime. Returns the last value of `pred`: true when satisfied, false on time-out. A
  // condition that becomes true at the same instant as the deadline wins if it is set before
  // the waiter resumes. `pred` is called only during this call, on the waiting thread.
  virtual bool Wait(WaitQueue& queue, FunctionRef<bool()> pred, Micros deadline,
                    std::string_view what) = 0;

  // Any thread, scheduled callbacks included. Runs `change` under the runtime lock, then wakes
  // every waiter of `queue` to re-check its condition (`change` may be empty). Never blocks
  // beyond the lock.
  virtual void Notify(WaitQueue& queue, FunctionRef<void()> change) = 0;

  // Starts `body` on a new thread. In the simulated runtime the thread is registered as ready
  // before this returns, so virtual time cannot pass it by.
  virtual std::unique_ptr<OsThread> Spawn(std::string name, std::function<void()> body) = 0;

  // Blocks until the thread has ended. On the main thread this does NOT serve hand-overs (see
  // TThread::WaitFor for that).
  virtual void Join(OsThread& thread) = 0;

  // Runs `callback` at instant `at` (device models, timers of the simulated wire). Callbacks run
  // on a runtime-owned context, one at a time, must not block, and may call Notify and
  // ScheduleAt. Callbacks at the same instant run in the order they were scheduled.
  virtual CallbackId ScheduleAt(Micros at, std::function<void()> callback) = 0;
  virtual void Cancel(CallbackId id) = 0;

  // The main thread's message queue.
  MessageQueue& Main() { return *main_; }
  bool IsMainThread() const;

  // Every message queue registers itself, so that a thread's end wakes whichever thread waits
  // for it in TThread::WaitFor. Any thread.
  void RegisterQueue(MessageQueue* queue);
  void UnregisterQueue(MessageQueue* queue);

  // Called by CriticalSection so that a wait while holding a component lock is caught.
  static void NoteLockEntered();
  static void NoteLockLeft();

 protected:
  Runtime();
  // Every wait checks this first.
  static void CheckNoLocksHeld(std::string_view what);
  // What ThisThread() returns on the calling OS thread from now on; null: the OS thread's own.
  // For a runtime that runs several threads of its own on one OS thread, at each switch.
  static void SwitchThisThread(ThreadLocals* locals);

 protected:
  // Calls `fn` for each registered queue, under the registry's own lock.
  void ForEachQueue(const std::function<void(MessageQueue&)>& fn);

 private:
  std::mutex queues_mutex_;
  std::vector<MessageQueue*> queues_;
  std::unique_ptr<MessageQueue> main_;
  std::uint64_t main_thread_id_;
};

// The installed runtime. Fatal if none is installed.
Runtime& Current();
// The installed runtime, or null.
Runtime* CurrentOrNull();

// Convenience wrappers over Current().
Micros Now();
void Sleep(std::uint32_t milliseconds);
void SleepMicros(Micros duration);
TimeOfDay LocalTime();
bool IsMainThread();

}  // namespace rt
