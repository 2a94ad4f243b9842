// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/Thread.h"

#include "platform/rt/MessageQueue.h"
#include "platform/rt/Sync.h"

namespace rt {

// Runs Execute on a runtime thread and carries Synchronize calls to the creator's queue, or to the
// main one. An exception that escapes Execute is kept in fatal_. WaitFor serves the caller's own
// queue while it waits, so a thread blocked in Synchronize on that queue can still end.
TThread::TThread(std::string name)
    : name_(std::move(name)),
      synchronize_what_("Synchronize '" + name_ + "'"),
      runtime_(&Current()) {
  target_ = MessageQueue::Current();
  if (target_ == nullptr) target_ = &runtime_->Main();
}

TThread::~TThread() {
  if (os_) WaitFor();
}

void TThread::Start() {
  os_ = runtime_->Spawn(name_, [this] { Body(); });
}

void TThread::Body() {
  try {
    Execute();
  } catch (...) {
    fatal_ = std::current_exception();
  }
}

bool TThread::Finished() const {
  if (!os_) return false;
  bool finished = false;
  // Nobody waits on this local queue; Notify just runs the read under the runtime lock.
  WaitQueue probe;
  runtime_->Notify(probe, [&] { finished = os_->Finished(); });
  return finished;
}

void TThread::WaitFor() {
  if (!os_) return;
  if (MessageQueue* own = MessageQueue::Current()) {
    // Serve the hand-overs that the thread may be waiting for, and nothing else.
    for (;;) {
      own->Serve(false);
      bool ended = false;
      own->Wait(
          false, kForever, [&] { return ended = os_->Finished(); }, "WaitFor '" + name_ + "'");
      // Still false after the wait means there may be hand-overs to serve, so go round again.
      if (ended) break;
    }
    own->Serve(false);
  }
  runtime_->Join(*os_);
}

void TThread::Synchronize(const std::function<void()>& method) {
  if (target_->OwnedByCallingThread()) {
    method();
    return;
  }
  // The hand-over captures only `call`, which a std::function holds without allocating.
  struct Call {
    Call(const std::function<void()>& m, Runtime* r) : method(m), runtime(r) {}
    const std::function<void()>& method;
    Runtime* runtime;
    bool done = false;
    std::exception_ptr error;
    WaitQueue queue;
  } call(method, runtime_);
  // The lambda refers to this stack frame, which stays alive because the wait below has no
  // deadline and ends only once done is set.
  target_->Post(MessageQueue::Kind::HandOver, [&call] {
    try {
      call.method();
    } catch (...) {
      // Kept for the caller to rethrow, so it doesn't unwind the thread serving the queue.
      call.error = std::current_exception();
    }
    call.runtime->Notify(call.queue, [&call] { call.done = true; });
  });
  runtime_->Wait(
      call.queue, [&call] { return call.done; }, kForever, synchronize_what_);
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace rt
