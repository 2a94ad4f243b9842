// SPDX-License-Identifier: GPL-3.0-or-later
// A thread's message queue: hand-overs from other threads (TThread::Synchronize) and posted
// messages (clicks, commands, deferred work), served in arrival order by the thread that owns
// it. The main thread's queue belongs to the runtime (Runtime::Main()); a thread that runs a
// message loop of its own (a meter session) creates one and binds it to itself.
#pragma once

#include <deque>
#include <functional>

#include "platform/rt/Runtime.h"

namespace rt {

class MessageQueue {
 public:
  enum class Kind { HandOver, Message };

  // Registers with the runtime (a thread that ends wakes every queue's Wait). The queue is
  // owned by the constructing thread until Bind() gives it to another.
  explicit MessageQueue(Runtime& runtime);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // The calling thread's queue: the one it bound, the main queue on the main thread, else null.
  // Threads created by a thread hand over to its queue.
  static MessageQueue* Current();
  // The calling thread becomes the owner and Current() returns this queue on it, until Unbind.
  void Bind();
  void Unbind();
  bool OwnedByCallingThread() const { return ThisThread().id == owner_; }

  // Any thread. Never blocks. Wakes an owner waiting in Wait() and calls the wake hook.
  void Post(Kind kind, std::function<void()> fn);

  // Owner thread only. Runs the waiting hand-overs (and, with `messagesToo`, the messages) in
  // arrival order, including ones posted while it runs; returns how many ran. Posted messages
  // are left in place when only hand-overs are served.
  int Serve(bool messagesToo);

  // Owner thread only. Blocks until an entry is waiting (a hand-over only, unless `messagesToo`),
  // `extra` holds, or `deadline` comes. `extra` runs under the runtime lock. Returns true when
  // something is waiting or `extra` holds.
  bool Wait(bool messagesToo, Micros deadline, const std::function<bool()>& extra,
            std::string_view what);

  // Any thread. Wakes Wait() so that it re-checks `extra` (a thread ended, a timer was re-armed).
  void Kick();

  // Set by a front end whose loop does not block in Wait() (the Qt loop): called from the
  // posting thread after each Post. Set it before other threads post.
  void SetWakeHook(std::function<void()> hook) { wake_hook_ = std::move(hook); }

  bool Empty();

 private:
  friend class SimRuntime;  // a thread's end wakes every queue's WaitFor
  struct Entry {
    Kind kind;
    std::function<void()> fn;
  };
  bool HasLocked(bool messagesToo) const;

  Runtime& runtime_;
  WaitQueue queue_;
  std::deque<Entry> entries_;  // under the runtime lock
  std::function<void()> wake_hook_;
  std::uint64_t owner_;  // ThreadLocals::id of the owning thread
};

}  // namespace rt
