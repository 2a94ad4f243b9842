// SPDX-License-Identifier: GPL-3.0-or-later
// One overlapped transfer of the simulated device (private to the simulated device), and the
// lock that guards the simulated cable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rt/Runtime.h"
#include "platform/rt/Sync.h"

namespace serial {

// Runs `fn` under the runtime lock. All state of the simulated cable is guarded by it: a
// runtime Wait predicate then reads that state consistently, and ScheduleAt/Cancel may be
// called inside. `fn` must not block, wait, call a FarEnd, or set an rt::Event (their Notify
// would take the lock again).
inline void SimLocked(rt::FunctionRef<void()> fn) {
  static rt::WaitQueue nobody;  // Notify as a plain lock: nobody waits here
  rt::Current().Notify(nobody, fn);
}

// A read, write or event wait, shared by the Overlapped record (its `state`) and the port while
// it is pending. Fields are written under SimLocked until `done`; after that they are final.
struct SimTransfer {
  enum class Kind { Read, Write, Wait };
  SimTransfer(Kind k, rt::Event* ev, std::string name)
      : kind(k), event(ev), what(std::move(name)) {}

  Kind kind;
  rt::Event* event;  // the Overlapped's event: set on completion
  std::string what;  // names the wait in deadlock reports
  rt::WaitQueue queue;

  bool done = false;  // completed: Result reports it
  bool told = false;  // and its event has been set: nothing touches the Overlapped any more
  bool ok = false;
  std::uint32_t error = 0;
  std::uint32_t moved = 0;

  std::uint32_t* events = nullptr;  // Wait: where the mask goes on completion
  std::vector<std::uint8_t> data;   // Write: the bytes, and how many the queue has taken
  std::size_t taken = 0;
};

using SimTransfers = std::vector<std::shared_ptr<SimTransfer>>;

// Under the lock: completes `t` and notes it for SimSignal.
inline void SimFinish(const std::shared_ptr<SimTransfer>& t, bool ok, std::uint32_t error,
                      SimTransfers& finished) {
  t->done = true;
  t->ok = ok;
  t->error = error;
  finished.push_back(t);
}

// After the lock: sets each finished transfer's event, then marks it told. A set event thus
// always means a completed transfer.
inline void SimSignal(const SimTransfers& finished) {
  for (const auto& t : finished) {
    t->event->Set();
    rt::Current().Notify(t->queue, [&t] { t->told = true; });
  }
}

// Whether `t` has completed. A completion whose event set is under way on another thread (real
// time only: in virtual time it is told before that thread yields) is waited for, so that the
// caller's next transfer on the same Overlapped cannot be hit by that late set.
inline bool SimCompleted(const std::shared_ptr<SimTransfer>& t) {
  bool done = false, told = false;
  SimLocked([&] {
    done = t->done;
    told = t->told;
  });
  if (done && !told)
    rt::Current().Wait(
        t->queue, [&t] { return t->told; }, rt::kForever, t->what);
  return done;
}

}  // namespace serial
