// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/MessageQueue.h"

namespace rt {

MessageQueue::MessageQueue(Runtime& runtime) : runtime_(runtime), owner_(ThisThread().id) {
  // Undone in the destructor, so that the runtime does not keep a pointer to a destroyed queue.
  runtime_.RegisterQueue(this);
}

MessageQueue::~MessageQueue() {
  runtime_.UnregisterQueue(this);
  Unbind();
}

MessageQueue* MessageQueue::Current() {
  // A bound queue comes first, so even the main thread gets its own bound queue before the
  // runtime's.
  if (MessageQueue* bound = ThisThread().bound) return bound;
  Runtime* r = CurrentOrNull();
  if (r != nullptr && r->IsMainThread()) return &r->Main();
  return nullptr;
}

void MessageQueue::Bind() {
  ThreadLocals& self = ThisThread();
  owner_ = self.id;
  self.bound = this;
}

void MessageQueue::Unbind() {
  ThreadLocals& self = ThisThread();
  // Clears the binding only if it is this queue's, so destroying an unbound queue leaves the
  // thread's current one in place.
  if (self.bound == this) self.bound = nullptr;
}

void MessageQueue::Post(Kind kind, std::function<void()> fn) {
  runtime_.Notify(queue_, [&] { entries_.push_back(Entry{kind, std::move(fn)}); });
  if (wake_hook_) wake_hook_();
}

bool MessageQueue::HasLocked(bool messagesToo) const {
  if (messagesToo) return !entries_.empty();
  for (const Entry& e : entries_)
    if (e.kind == Kind::HandOver) return true;
  return false;
}

int MessageQueue::Serve(bool messagesToo) {
  int served = 0;
  for (;;) {
    std::function<void()> fn;
    runtime_.Notify(queue_, [&] {
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (messagesToo || it->kind == Kind::HandOver) {
          // Moved out before erase destroys the entry; the return matters because erase
          // invalidates the iterators.
          fn = std::move(it->fn);
          entries_.erase(it);
          return;
        }
      }
    });
    // An empty fn means that the scan found nothing to serve. Each round scans from the front
    // again, which picks up entries posted by the function just run.
    if (!fn) return served;
    fn();
    ++served;
  }
}

bool MessageQueue::Wait(bool messagesToo, Micros deadline, const std::function<bool()>& extra,
                        std::string_view what) {
  return runtime_.Wait(
      queue_, [&] { return HasLocked(messagesToo) || (extra && extra()); }, deadline, what);
}

void MessageQueue::Kick() {
  runtime_.Notify(queue_, {});
}

bool MessageQueue::Empty() {
  bool empty = true;
  // Notify is used here for its lock, with a callback that only reads.
  runtime_.Notify(queue_, [&] { empty = entries_.empty(); });
  return empty;
}

}  // namespace rt
