// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtLoop.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <stdexcept>

#include "platform/rt/MessageQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace ui {
namespace {

void ShowEscaped(const std::exception& e) {
  if (Application != nullptr)
    Application->ShowException(e);
  else
    MessageBox(e.what(), "zrpov", kMbOk | 0x10);
}

}  // namespace

QtLoop::QtLoop() : runtime_(rt::Current()), context_(std::make_unique<QObject>()) {
  if (!runtime_.IsMainThread()) rt::Fatal("QtLoop must be created on the main thread");
  runtime_.Main().SetWakeHook([this] { RequestServe(); });
  TTimer::SetHost(this);
  // Entries that were posted before the loop existed.
  if (!runtime_.Main().Empty()) RequestServe();
}

QtLoop::~QtLoop() {
  TTimer::SetHost(nullptr);
  runtime_.Main().SetWakeHook(nullptr);
  timers_.clear();
  context_.reset();  // also drops the queued calls addressed to it
}

void QtLoop::Post(std::function<void()> message) {
  runtime_.Main().Post(rt::MessageQueue::Kind::Message, std::move(message));
}

void QtLoop::Run() {
  if (busy_) rt::Fatal("QtLoop::Run inside a handler would run handlers nested");
  QEventLoop loop;
  running_ = &loop;
  loop.exec();
  running_ = nullptr;
}

void QtLoop::Quit() {
  if (running_ != nullptr) running_->exit(0);
}

void QtLoop::RequestServe() {
  // One queued call at a time is enough: it serves everything waiting when it runs, and a post
  // that comes after the flag was cleared requests the next one.
  if (serve_requested_.exchange(true)) return;
  QMetaObject::invokeMethod(
      context_.get(),
      [this] {
        serve_requested_.store(false);
        Offer(Kept{Kind::Serve, nullptr, {}});
      },
      Qt::QueuedConnection);
}

void QtLoop::Deliver(std::function<void()> handler) {
  Offer(Kept{Kind::Handler, nullptr, std::move(handler)});
}

void QtLoop::Offer(Kept item) {
  if (!busy_ && kept_.empty()) {
    RunNow(item);
    return;
  }
  // A modal box's loop (or the kept entries' turn) is running: keep it. Ticks and serves are
  // idempotent, so one of each kind waits at most.
  if (item.kind != Kind::Handler) {
    for (const Kept& k : kept_)
      if (k.kind == item.kind && k.timer == item.timer) return;
  }
  kept_.push_back(std::move(item));
  ScheduleDrain();
}

void QtLoop::RunNow(const Kept& item) {
  busy_ = true;
  try {
    switch (item.kind) {
      case Kind::Handler:
        item.fn();
        break;
      case Kind::Tick:
        firing_ = item.timer;
        item.timer->Fire();
        break;
      case Kind::Serve:
        runtime_.Main().Serve(true);
        break;
    }
  } catch (const std::exception& e) {
    // Still busy: what arrives while the box is up waits like during any other handler.
    firing_ = nullptr;
    ShowEscaped(e);
  } catch (...) {
    firing_ = nullptr;
    ShowEscaped(std::runtime_error("unknown exception"));
  }
  firing_ = nullptr;
  busy_ = false;
  // A posted message that threw stopped the serve with entries still waiting.
  if (item.kind == Kind::Serve && !runtime_.Main().Empty()) RequestServe();
  if (!kept_.empty()) ScheduleDrain();
}

void QtLoop::ScheduleDrain() {
  // The kept entries run from the loop itself, one per turn, so that painting and the other
  // events go on between them.
  if (busy_ || drain_scheduled_) return;
  drain_scheduled_ = true;
  QMetaObject::invokeMethod(
      context_.get(), [this] { DrainOne(); }, Qt::QueuedConnection);
}

void QtLoop::DrainOne() {
  drain_scheduled_ = false;
  if (busy_) return;  // reached from a modal box's loop: the handler's end reschedules
  if (kept_.empty()) return;
  Kept item = std::move(kept_.front());
  kept_.pop_front();
  RunNow(item);
}

void QtLoop::TimerChanged(TTimer& timer) {
  // Any change starts the period afresh, and a tick kept from before no longer counts.
  std::erase_if(kept_, [&](const Kept& k) { return k.kind == Kind::Tick && k.timer == &timer; });
  auto it = timers_.find(&timer);
  if (!timer.Active()) {
    if (it != timers_.end()) it->second->stop();
    return;
  }
  QTimer* q = nullptr;
  if (it != timers_.end()) {
    q = it->second;
  } else {
    q = new QTimer(context_.get());
    q->setTimerType(Qt::PreciseTimer);
    TTimer* t = &timer;
    QObject::connect(q, &QTimer::timeout, context_.get(), [this, t] {
      Offer(Kept{Kind::Tick, t, {}});
    });
    timers_.emplace(&timer, q);
  }
  q->start(static_cast<int>(timer.Interval()));
}

void QtLoop::TimerGone(TTimer& timer) {
  std::erase_if(kept_, [&](const Kept& k) { return k.kind == Kind::Tick && k.timer == &timer; });
  auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  QTimer* q = it->second;
  timers_.erase(it);
  q->stop();
  q->disconnect();
  // A timer destroyed by its own tick handler is still inside its timeout signal.
  if (firing_ == &timer)
    q->deleteLater();
  else
    delete q;
}

}  // namespace ui
