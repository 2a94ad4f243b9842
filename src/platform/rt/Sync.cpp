// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/Sync.h"

namespace rt {

// After construction, an Event's flag is touched only in callbacks handed to Notify and Wait,
// under the runtime lock; CriticalSection reports each entry and exit to the runtime.
Event::Event(std::string name, Mode mode, bool initiallySet)
    : name_(std::move(name)), mode_(mode), set_(initiallySet) {}

void Event::Set() { Current().Notify(queue_, [this] { set_ = true; }); }

void Event::Reset() { Current().Notify(queue_, [this] { set_ = false; }); }

bool Event::IsSet() {
  bool set = false;
  // Changes nothing; Notify serves to read the flag under the lock.
  Current().Notify(queue_, [&] { set = set_; });
  return set;
}

void Event::Wait() { WaitUntil(kForever); }

bool Event::WaitFor(Micros timeout) {
  Runtime& r = Current();
  // kForever goes through unchanged, as adding the clock would make it another deadline.
  return WaitUntil(timeout == kForever ? kForever : r.Now() + timeout);
}

bool Event::WaitUntil(Micros deadline) {
  return Current().Wait(
      queue_,
      [this] {
        if (!set_) return false;
        // Cleared within the predicate, so one Set lets one waiter through.
        if (mode_ == Mode::Auto) set_ = false;
        return true;
      },
      deadline, name_);
}

void CriticalSection::Enter() {
  mutex_.lock();
  Runtime::NoteLockEntered();
}

void CriticalSection::Leave() {
  Runtime::NoteLockLeft();
  mutex_.unlock();
}

}  // namespace rt
