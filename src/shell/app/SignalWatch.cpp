// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/SignalWatch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/rt/MessageQueue.h"

namespace {

// Turns blocked signals into a callback on the main thread: a thread of its own takes them one by
// one with sigwait, and count_, shared with Raise(), decides whether a signal is delivered or ends
// the process.
sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGPIPE);
  // Ends the watch thread when the program is done.
  sigaddset(&set, SIGUSR2);
  return set;
}

}  // namespace

void SignalWatch::Block() {
  sigset_t set = Watched();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatch::SignalWatch(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)), main_(&rt::Current().Main()) {
  thread_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
  // Sent to this thread alone; being blocked, it stays pending until sigwait takes it.
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

void SignalWatch::Watch() {
  sigset_t set = Watched();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGUSR2) return;
    // fetch_add returns the old count, 0 for the first signal; a second signal that is SIGINT (2)
    // exits with 130.
    if (count_.fetch_add(1) > 0) _exit(128 + signal);
    Deliver(signal);
  }
}

void SignalWatch::Raise(int signal) {
  if (count_.fetch_add(1) == 0) Deliver(signal);
}

void SignalWatch::Deliver(int signal) {
  main_->Post(rt::MessageQueue::Kind::Message, [this, signal] {
    received_ = signal;
    on_signal_(signal);
  });
}
