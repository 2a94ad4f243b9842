// SPDX-License-Identifier: GPL-3.0-or-later
// Events and critical sections with Win32 semantics, on the runtime's waits.
#pragma once

#include <mutex>
#include <string>

#include "platform/rt/Runtime.h"

namespace rt {

// An event object, auto- or manual-reset. Any thread may Set/Reset; Wait blocks the caller.
// Auto-reset: a Set releases one waiter (or the next one to wait) and the event resets itself.
// Manual-reset: a Set releases every waiter and stays set until Reset.
class Event {
 public:
  enum class Mode { Auto, Manual };
  Event(std::string name, Mode mode, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet();

  void Wait();  // no time-out
  // True when the event was set before the time-out (or deadline); false on time-out.
  bool WaitFor(Micros timeout);
  bool WaitUntil(Micros deadline);

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  Mode mode_;
  bool set_;  // under the runtime lock
  WaitQueue queue_;
};

// A lock around a few words of shared state. Never held across a wait: the runtime catches a wait
// made while holding one (a programming error). Not recursive.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter();
  void Leave();

 private:
  std::mutex mutex_;
};

class Locked {
 public:
  explicit Locked(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~Locked() { cs_.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace rt
