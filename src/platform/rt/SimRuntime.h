// SPDX-License-Identifier: GPL-3.0-or-later
// Virtual time. One registered thread runs at a time (it holds the baton); a thread that waits
// passes the baton to the oldest ready thread; when none is ready, the clock jumps to the
// earliest deadline (sleep, timed wait or scheduled callback; ties in the order they were
// registered). A notified thread is ready at once, so time never passes a woken thread by. A
// run is therefore repeatable to the microsecond.
//
// Catches: waits from unregistered threads or from scheduled callbacks, waits while holding a
// CriticalSection, deadlocks (every thread blocked, nothing scheduled: reported with each
// thread's name and what it waits on), and stalls (a thread that keeps the baton for longer than
// the watchdog's wall-clock limit, i.e. waits outside the runtime).
//
// How the baton passes (Options::handover): by default every simulated thread is a fiber on the
// OS thread that constructed the runtime, and a hand-over is a switch of stacks in user space.
// The other way, kept to compare against, gives every simulated thread an OS thread of its own
// and wakes the next one through the kernel. Both run the same threads in the same order.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/rt/Runtime.h"

namespace rt {

class FiberStackPool;

class SimRuntime final : public Runtime {
 public:
  enum class Handover {
    Fibers,   // one OS thread; a hand-over switches stacks (no kernel call)
    Threads,  // an OS thread per simulated thread; a hand-over is a notify and a wait
  };

  struct Options {
    Micros start_of_day = Sec(10 * 3600);  // local time of day at virtual instant 0
    Micros watchdog = Sec(10);             // wall time without a wait that counts as a stall; 0 off
    // Called with the report; the default prints it and aborts.
    std::function<void(const std::string&)> on_stall;
    std::function<void(const std::string&)> on_deadlock;
    Handover handover = Handover::Fibers;
    // Fibers: the stack of each spawned thread (the main thread keeps its own). Scheduled
    // callbacks run on the stack of the thread that passes the baton. Memory is taken as it is
    // touched, and a thread that ends leaves its stack to the next one spawned (the memory it
    // touched stays until the runtime goes); an overflow faults in a guard area and is reported
    // with the thread's name.
    std::size_t stack_bytes = 1 << 20;
  };

  SimRuntime();
  explicit SimRuntime(Options options);
  ~SimRuntime() override;

  bool Simulated() const override { return true; }
  Micros Now() override { return now_.load(); }
  TimeOfDay LocalTime() override;
  void SleepUntil(Micros deadline, std::string_view what) override;
  bool Wait(WaitQueue& queue, FunctionRef<bool()> pred, Micros deadline,
            std::string_view what) override;
  void Notify(WaitQueue& queue, FunctionRef<void()> change) override;
  std::unique_ptr<OsThread> Spawn(std::string name, std::function<void()> body) override;
  void Join(OsThread& thread) override;
  CallbackId ScheduleAt(Micros at, std::function<void()> callback) override;
  void Cancel(CallbackId id) override;

  // How many times the baton has changed hands or time has advanced; for the watchdog and tests.
  std::uint64_t Progress() const { return progress_.load(); }

  struct Record;  // a registered thread

 private:
  class Thread;
  class OverflowReport;
  using Key = std::pair<Micros, std::uint64_t>;
  struct Entry {
    Record* thread = nullptr;  // a timed wait or sleep that ends here, or
    std::function<void()> callback;
    CallbackId id = 0;
  };
  using Timeline = std::map<Key, Entry>;

  // The runtime lock. Recursive, since what runs under it (a Notify's change, a scheduled
  // callback) may schedule and notify again. A run of eight meters takes it nearly half a
  // million times, nearly always on the one OS thread of the fibers: a re-entry is a compare
  // and a first entry one plain mutex, where std::recursive_mutex costs half as much again.
  class RuntimeMutex {
   public:
    void lock();
    bool try_lock();
    void unlock();

   private:
    std::mutex mutex_;
    std::atomic<const void*> owner_{nullptr};  // a mark of the holding OS thread, or null
    int depth_ = 0;                            // the holder's entries
  };
  using Lock = std::unique_lock<RuntimeMutex>;

  Record& Self(std::string_view what);
  void Block(Lock& lock);
  void PassBaton(Record* self, Lock& lock);
  Record* Dispatch();
  void MakeReady(Record* r);
  void Unqueue(Record* r);
  void AddDeadline(Record* r, Micros deadline);
  void AddEntry(Key key, Entry entry);
  void Recycle(Timeline::node_type node);
  void ReportDeadlock();
  void WatchdogLoop();
  void NotifyLocked(WaitQueue& queue);
  void ThreadEnded(Thread& t);
  static void FiberMain(void* thread);
  static void EnterFiber(Record* r);

  Options options_;
  // Fibers: the stacks of ended threads, for the next ones. Declared before anything that may
  // hold a fiber, so it goes after them.
  std::unique_ptr<FiberStackPool> stacks_;
  RuntimeMutex mutex_;
  std::atomic<Micros> now_{0};
  std::uint64_t seq_ = 0;
  std::deque<Record*> ready_;
  Timeline timeline_;
  std::unordered_map<CallbackId, Key> callback_keys_;
  // Nodes of entries that have left the timeline, for the next ones: every sleep, timed wait
  // and scheduled callback adds one, and a node from the allocator costs more than the rest of
  // the insertion. As many as the timeline has held at once.
  std::vector<Timeline::node_type> spare_nodes_;
  std::vector<Record*> threads_;  // registered, in creation order
  Record* running_ = nullptr;
  bool in_callback_ = false;
  std::unique_ptr<Record> main_record_;
  std::atomic<std::uint64_t> progress_{0};
  bool fibers_;                                      // options_.handover == Handover::Fibers
  std::unique_ptr<OverflowReport> overflow_report_;  // Fibers

  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_cv_;
  bool watchdog_stop_ = false;
  std::thread watchdog_;
};

}  // namespace rt
