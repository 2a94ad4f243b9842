// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the Qt front end's loop for a short while, from the test's main thread and never from
// inside a handler, as the program's own loop runs: until a condition holds, or for a time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/ui/qt/QtLoop.h"

namespace test {

// Runs `loop` until `done` holds (looked at every 5 ms) or `limit_ms` have passed; returns
// done().
inline bool RunUntil(ui::QtLoop& loop, const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= limit_ms) loop.Quit();
  });
  poll.start();
  if (!done()) loop.Run();
  return done();
}

inline void RunFor(ui::QtLoop& loop, int ms) {
  RunUntil(
      loop, [] { return false; }, ms);
}

}  // namespace test
