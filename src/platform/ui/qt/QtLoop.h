// SPDX-License-Identifier: GPL-3.0-or-later
// The message loop of the window: Qt's event loop, with the rules the program was written for.
// Hand-overs and posted messages (the runtime's MessageQueue) run when the loop is idle, timers
// tick on precise Qt timers, and nothing the program handles ever runs nested inside one of its
// handlers: input, ticks and hand-overs that a modal box's own loop receives while a handler
// waits in it are kept and run, in arrival order, once that handler has returned.
//
// Construct it on the main thread after the runtime (rt::RealRuntime) and the QApplication; it
// hosts every TTimer and installs the MessageQueue's wake hook while it lives. Destroy it only
// after every thread that hands over to the main thread has ended. Main thread only unless noted.
#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/rt/Runtime.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Timer.h"

class QEventLoop;
class QTimer;

namespace ui {

class QtLoop final : public MessageLoop, public TimerHost {
 public:
  QtLoop();
  ~QtLoop() override;
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;

  // Any thread. Runs `message` as a handler once the loop is idle, in arrival order with the
  // hand-overs.
  void Post(std::function<void()> message) override;
  // Runs Qt's event loop until Quit. Must not be called from inside a handler.
  void Run() override;
  // The loop returns once the running handler has returned.
  void Quit() override;

  // Runs `handler` (a click, a selection, a close request: anything that runs program code) at
  // once when no handler is running, else after the running one and the ones kept before it.
  // An exception that escapes it is shown in a message box and the loop goes on.
  void Deliver(std::function<void()> handler);
  // Whether a handler is running (the caller is inside one).
  bool InHandler() const { return busy_; }

  void TimerChanged(TTimer& timer) override;
  void TimerGone(TTimer& timer) override;

 private:
  enum class Kind { Handler, Tick, Serve };
  struct Kept {
    Kind kind;
    TTimer* timer = nullptr;
    std::function<void()> fn;
  };
  void RequestServe();  // any thread
  void Offer(Kept item);
  void RunNow(const Kept& item);
  void ScheduleDrain();
  void DrainOne();

  rt::Runtime& runtime_;
  std::unique_ptr<QObject> context_;   // receives the queued calls; lives on the main thread
  std::map<TTimer*, QTimer*> timers_;  // the QTimers are children of context_
  TTimer* firing_ = nullptr;
  std::deque<Kept> kept_;
  bool busy_ = false;
  bool drain_scheduled_ = false;
  std::atomic<bool> serve_requested_{false};
  QEventLoop* running_ = nullptr;
};

}  // namespace ui
