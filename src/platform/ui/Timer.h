// SPDX-License-Identifier: GPL-3.0-or-later
// TTimer: a periodic tick on the main thread. Created enabled with interval 1000 ms; an interval
// of 0 leaves it enabled but silent. Ticks come only from the message loop, never nested; at most
// one tick is pending however long the main thread was blocked, and after a late tick the next one
// is due one interval after the missed deadline, or one interval from now if that is past too.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace ui {

class TTimer;

// The loop that runs timers (the runtime's loop or the Qt loop) registers as host.
class TimerHost {
 public:
  virtual ~TimerHost() = default;
  virtual void TimerChanged(TTimer& timer) = 0;  // created, enabled/interval/handler changed
  virtual void TimerGone(TTimer& timer) = 0;     // destroyed
};

class TTimer {
 public:
  // Hosted by the process's main loop (see SetHost).
  TTimer();
  // Hosted by `host` (a session's own loop), which must outlive the timer.
  explicit TTimer(TimerHost* host);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t milliseconds);
  void SetOnTimer(std::function<void()> handler);

  // Whether the timer ticks: enabled, a non-zero interval and a handler.
  bool Active() const { return enabled_ && interval_ > 0 && on_timer_ != nullptr; }
  // Called by the host's loop.
  void Fire();

  // The main loop's host, which every timer created without a host reports to; timers created
  // before a host is set are reported to it when it is set.
  static void SetHost(TimerHost* host);

 private:
  void Changed();
  TimerHost* own_host_ = nullptr;
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  std::function<void()> on_timer_;
};

}  // namespace ui
