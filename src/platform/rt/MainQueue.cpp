/*
 * Passes work from any thread to the main thread through one list guarded by the runtime lock.
 * Post appends an entry and then calls the wake hook; Wait blocks until a suitable entry is there,
 * and Serve takes entries out and runs them. Changes to the list go through Notify on the same
 * wait queue that Wait sleeps on.
 */
#include "platform/rt/MainQueue.h"

namespace rt {

void MainQueue::Post(Kind kind, std::function<void()> fn) {
  runtime_.Notify(queue_, [&] { entries_.push_back(Entry{kind, std::move(fn)}); });
  if (wake_hook_) wake_hook_();
}

bool MainQueue::HasLocked(bool messagesToo) const {
  if (messagesToo) return !entries_.empty();
  for (const Entry& e : entries_)
    if (e.kind == Kind::HandOver) return true;
  return false;
}

int MainQueue::Serve(bool messagesToo) {
  int served = 0;
  for (;;) {
    std::function<void()> fn;
    runtime_.Notify(queue_, [&] {
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (messagesToo || it->kind == Kind::HandOver) {
          fn = std::move(it->fn);
          entries_.erase(it);
          return;
        }
      }
    });
    if (!fn) return served;
    // Runs outside the Notify callback, so the function may itself post.
    fn();
    ++served;
  }
}

bool MainQueue::Wait(bool messagesToo, Micros deadline, const std::function<bool()>& extra,
                     std::string_view what) {
  return runtime_.Wait(
      queue_, [&] { return HasLocked(messagesToo) || (extra && extra()); }, deadline, what);
}

void MainQueue::Kick() { runtime_.Notify(queue_, {}); }

bool MainQueue::Empty() {
  bool empty = true;
  runtime_.Notify(queue_, [&] { empty = entries_.empty(); });
  return empty;
}

}  // namespace rt
