// SPDX-License-Identifier: GPL-3.0-or-later
// A fiber: a stack and a saved context, switched to and from in user space, without the kernel.
// The simulated runtime runs each of its threads on one (SimRuntime.h); nothing else uses it.
//
// Every fiber that switches to another runs on the same OS thread. A switch carries along what
// the C++ runtime and the C library keep per OS thread and a fiber may hold across a wait: the
// exceptions being handled (a wait inside a catch block) and errno. The sanitizers (ASan, TSan)
// are told of every switch.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace rt {

// Stacks of fibers that have ended, kept for the next fibers of the same size. A new mapping
// costs three system calls and a page fault for every page the fiber touches, and unmapping it
// flushes the TLB; a kept stack has all that behind it. The owner of a set of fibers (the
// simulated runtime) keeps one, which must outlive every fiber that takes from it. Any thread;
// takes and gives under a lock of its own, never blocks otherwise.
class FiberStackPool {
 public:
  FiberStackPool() = default;
  ~FiberStackPool();  // unmaps the stacks it keeps
  FiberStackPool(const FiberStackPool&) = delete;
  FiberStackPool& operator=(const FiberStackPool&) = delete;

  // How many stacks it keeps at most; a stack given back beyond that is unmapped.
  static constexpr std::size_t kKept = 64;

 private:
  friend class Fiber;
  struct Stack {
    char* map = nullptr;
    std::size_t bytes = 0;  // the whole mapping, guard area included
  };
  // A kept mapping of `bytes`, or none (map null).
  Stack Take(std::size_t bytes);
  // False when it keeps enough already: the caller unmaps.
  bool Give(Stack stack);

  std::mutex mutex_;
  std::vector<Stack> stacks_;
};

class Fiber {
 public:
  using Entry = void (*)(void* arg);

  // The calling OS thread's own stack, as the fiber that others switch back to.
  Fiber();
  // A new stack of `stack_bytes` (rounded up to whole pages) above an inaccessible guard area,
  // on which `entry(arg)` starts at the first switch to this fiber. `entry` must not return: it
  // ends with SwitchForGood. Throws std::system_error when the memory cannot be mapped. With a
  // `pool`, the stack comes from it when it keeps one of this size, and goes back to it when
  // the fiber is destroyed.
  Fiber(std::size_t stack_bytes, Entry entry, void* arg, FiberStackPool* pool = nullptr);
  // Never the fiber that runs; one that was started must have ended with SwitchForGood.
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Saves the calling context in `from`, which must be the fiber that runs, and resumes `to`;
  // returns when some fiber switches back to `from`.
  static void Switch(Fiber& from, Fiber& to);
  // The last switch away from a fiber whose entry has done its work: `from` is never resumed,
  // and may be destroyed once `to` runs.
  [[noreturn]] static void SwitchForGood(Fiber& from, Fiber& to);

  // Whether `address` lies in the guard area below this fiber's stack: a fault there is a stack
  // overflow. Safe in a signal handler.
  bool InGuard(const void* address) const;

  static constexpr std::size_t kGuardBytes = 64 * 1024;  // catches frames up to this size too

 private:
  static void Start(Fiber* self);  // the first thing that runs on a new stack
  void Leave(Fiber& to, bool for_good);
  void Arrive();

  void* sp_ = nullptr;   // the saved stack pointer while another fiber runs
  char* map_ = nullptr;  // the mapping: the guard area, then the stack; null: OS stack
  std::size_t map_bytes_ = 0;
  FiberStackPool* pool_ = nullptr;
  Entry entry_ = nullptr;
  void* arg_ = nullptr;

  // The per-thread state of the C++ runtime's exception handling (the Itanium ABI's
  // __cxa_eh_globals: the exceptions caught and not yet finished with, how many are in flight)
  // and errno, while another fiber runs.
  struct EhGlobals {
    void* caught = nullptr;
    unsigned int uncaught = 0;
  } eh_;
  int errno_ = 0;

  // The sanitizers' view of this fiber.
  const void* stack_bottom_ = nullptr;
  std::size_t stack_bytes_ = 0;
  void* asan_fake_stack_ = nullptr;
  void* tsan_fiber_ = nullptr;
};

}  // namespace rt
