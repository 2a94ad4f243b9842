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

namespace rt {

class Fiber {
 public:
  using Entry = void (*)(void* arg);

  // The calling OS thread's own stack, as the fiber that others switch back to.
  Fiber();
  // A new stack of `stack_bytes` (rounded up to whole pages) above an inaccessible guard area,
  // on which `entry(arg)` starts at the first switch to this fiber. `entry` must not return: it
  // ends with SwitchForGood. Throws std::system_error when the memory cannot be mapped.
  Fiber(std::size_t stack_bytes, Entry entry, void* arg);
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
