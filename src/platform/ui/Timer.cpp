// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Timer.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {
// Tells the responsible loop when a timer changes or goes away; the ticking itself is left to that
// loop, which calls Fire. A timer with its own host reports there, and the others report to g_host
// and are listed in All() so that a host set later learns of them.
TimerHost* g_host = nullptr;
std::vector<TTimer*>& All() {
  static std::vector<TTimer*> timers;
  return timers;
}
}  // namespace

TTimer::TTimer() {
  All().push_back(this);
  Changed();
}

TTimer::TTimer(TimerHost* host) : own_host_(host) {
  Changed();
}

TTimer::~TTimer() {
  if (own_host_ != nullptr) {
    own_host_->TimerGone(*this);
    return;
  }
  auto& all = All();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (g_host != nullptr) g_host->TimerGone(*this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void TTimer::SetInterval(std::uint32_t milliseconds) {
  if (interval_ == milliseconds) return;
  interval_ = milliseconds;
  Changed();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
  on_timer_ = std::move(handler);
  // Reported even when one handler replaces another, so under RtLoop the wait starts again.
  Changed();
}

void TTimer::Fire() {
  if (Active()) on_timer_();
}

void TTimer::Changed() {
  TimerHost* host = own_host_ != nullptr ? own_host_ : g_host;
  if (host != nullptr) host->TimerChanged(*this);
}

void TTimer::SetHost(TimerHost* host) {
  g_host = host;
  if (host != nullptr)
    for (TTimer* t : All()) host->TimerChanged(*t);
}

}  // namespace ui
