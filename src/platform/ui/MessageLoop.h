// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's message loop, as the front ends see it: posted messages and hand-overs in
// arrival order, timer ticks when nothing else is waiting, until Quit.
#pragma once

#include <functional>

namespace ui {

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  // Any thread. Runs `message` on the main thread when the loop is idle, after the messages and
  // hand-overs posted before it. Never runs it nested inside a handler.
  virtual void Post(std::function<void()> message) = 0;
  // Main thread. Runs until Quit().
  virtual void Run() = 0;
  // Main thread (or a handler). The loop returns once the current handler has returned.
  virtual void Quit() = 0;
};

}  // namespace ui
