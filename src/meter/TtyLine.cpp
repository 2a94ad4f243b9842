// SPDX-License-Identifier: GPL-3.0-or-later
#include "meter/TtyLine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/rt/Runtime.h"

namespace meter {
namespace {

constexpr rt::Micros kLineSample = rt::Ms(20);
// A hung-up pty master stays readable: while the slave is closed the master is looked at this
// often instead of being waited for.
constexpr rt::Micros kHungUpRecheck = rt::Ms(100);
constexpr std::int64_t kBaud = 9600;
constexpr std::int64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr std::size_t kChunk = 256;

// The wire time of `bytes` bytes back to back, from the exact fraction, so that a long train
// does not drift (1042, 2083, 3125 us, ...).
rt::Micros TrainTime(std::int64_t bytes) {
  return (2 * bytes * kBitsPerByte * 1'000'000 + kBaud) / (2 * kBaud);
}

timespec Timeout(rt::Micros span) {
  span = std::max<rt::Micros>(span, 0);
  return timespec{static_cast<time_t>(span / 1'000'000),
                  static_cast<long>(span % 1'000'000) * 1000};
}

}  // namespace

// The far end as the scheduled callbacks reach it: null once Serve has returned, so a callback
// still queued then does nothing. Its lock is held across each far-end call.
struct TtyLine::Relay {
  std::mutex mutex;
  serial::FarEnd* far_end = nullptr;
};

TtyLine::TtyLine(int fd, Kind kind)
    : fd_(fd), kind_(kind), open_(kind == Kind::kDevice), relay_(std::make_shared<Relay>()) {
  int bits = 0;
  has_lines_ = kind == Kind::kDevice && ::ioctl(fd, TIOCMGET, &bits) == 0;
}

TtyLine::~TtyLine() {
  std::lock_guard<std::mutex> lock(relay_->mutex);
  relay_->far_end = nullptr;
}

rt::Micros TtyLine::ByteTime() const {
  return TrainTime(1);
}

void TtyLine::Deliver(std::function<void(serial::FarEnd&)> call) {
  rt::Current().ScheduleAt(rt::Now(), [relay = relay_, call = std::move(call)] {
    std::lock_guard<std::mutex> lock(relay->mutex);
    if (relay->far_end != nullptr) call(*relay->far_end);
  });
}

void TtyLine::Send(std::uint8_t byte) {
  std::lock_guard<std::mutex> lock(tx_mutex_);
  if (!open_) return;
  rt::Micros now = rt::Now();
  // A byte sent once the last one is off the wire starts a new train.
  if (now >= train_start_ + TrainTime(train_bytes_)) {
    train_start_ = now;
    train_bytes_ = 0;
  }
  bool was_idle = tx_.empty();
  tx_.push_back(Pending{train_start_ + TrainTime(train_bytes_++), byte});
  if (was_idle) waker_.Ring();
}

void TtyLine::SetOwnLine(int line, bool on) {
  if (has_lines_) ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

// A null-modem cable: this end's RTS is the program's CTS, its DTR the program's DSR.
void TtyLine::SetCts(bool on) {
  SetOwnLine(TIOCM_RTS, on);
}
void TtyLine::SetDsr(bool on) {
  SetOwnLine(TIOCM_DTR, on);
}

bool TtyLine::Receive(int* error) {
  for (;;) {
    std::uint8_t buffer[kChunk];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      Deliver([this, bytes = std::vector<std::uint8_t>(buffer, buffer + n)](serial::FarEnd& far) {
        for (std::uint8_t b : bytes) far.ByteArrived(*this, b);
      });
      continue;
    }
    // A raw terminal (VMIN = VTIME = 0) reads 0 bytes when it holds none: a hang-up shows
    // in poll() or as EIO instead.
    if (n == 0 || errno == EAGAIN) return true;
    if (errno == EINTR) continue;
    *error = errno;
    return false;
  }
}

bool TtyLine::Transmit(int* error) {
  std::lock_guard<std::mutex> lock(tx_mutex_);
  if (blocked_) return true;
  rt::Micros now = rt::Now();
  std::uint8_t due[kChunk];
  std::size_t count = 0;
  for (const Pending& p : tx_) {
    if (p.due > now || count == kChunk) break;
    due[count++] = p.byte;
  }
  if (count == 0) return true;
  ssize_t n = ::write(fd_, due, count);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) n = 0;
  if (n < 0) {
    *error = errno;
    return false;
  }
  tx_.erase(tx_.begin(), tx_.begin() + n);
  // The driver is full: wait until it takes more rather than trying again at once.
  blocked_ = static_cast<std::size_t>(n) < count;
  return true;
}

bool TtyLine::SampleLines(int* error) {
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    *error = errno;
    return false;
  }
  bool dtr = (bits & TIOCM_DSR) != 0, rts = (bits & TIOCM_CTS) != 0;
  if (dtr != dtr_ || rts != rts_) {
    dtr_ = dtr;
    rts_ = rts;
    Deliver([this, dtr, rts](serial::FarEnd& far) { far.LinesChanged(*this, dtr, rts); });
  }
  return true;
}

bool TtyLine::HungUp() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

void TtyLine::SetOpen(bool open) {
  if (open_ == open) return;
  {
    std::lock_guard<std::mutex> lock(tx_mutex_);
    open_ = open;
    if (!open) {
      tx_.clear();
      blocked_ = false;
    }
  }
  if (open) {
    Deliver([this](serial::FarEnd& far) { far.Opened(*this); });
  } else {
    Deliver([this](serial::FarEnd& far) { far.Closed(*this); });
  }
}

TtyLine::Outcome TtyLine::Serve(serial::FarEnd& far_end, int stop_fd, int* error) {
  *error = 0;
  {
    std::lock_guard<std::mutex> lock(relay_->mutex);
    relay_->far_end = &far_end;
  }
  Outcome outcome = Loop(stop_fd, error);
  std::lock_guard<std::mutex> lock(relay_->mutex);
  relay_->far_end = nullptr;
  return outcome;
}

TtyLine::Outcome TtyLine::Loop(int stop_fd, int* error) {
  const bool pty = kind_ == Kind::kPtyMaster;
  // A device that hangs up or fails is gone; a pty's master that hangs up waits for the reopen.
  auto lost = [&](bool ok) {
    if (ok) return false;
    if (!pty) return true;
    SetOpen(false);
    *error = 0;
    return false;
  };
  if (pty) SetOpen(!HungUp());
  if (has_lines_ && !SampleLines(error)) return Outcome::kDeviceLost;
  rt::Micros next_sample = rt::Now() + kLineSample;
  for (;;) {
    if (open_ && lost(Transmit(error))) return Outcome::kDeviceLost;

    rt::Micros now = rt::Now();
    rt::Micros deadline = rt::kForever;
    short events = POLLIN;
    if (open_) {
      std::lock_guard<std::mutex> lock(tx_mutex_);
      if (blocked_) {
        events |= POLLOUT;
      } else if (!tx_.empty()) {
        deadline = tx_.front().due;
      }
    } else {
      deadline = now + kHungUpRecheck;
    }
    if (has_lines_) deadline = std::min(deadline, next_sample);

    // A hung-up master is left out of the set: its hang-up would make every poll return.
    pollfd fds[3] = {{stop_fd, POLLIN, 0}, {waker_.Fd(), POLLIN, 0}, {fd_, events, 0}};
    timespec timeout = Timeout(deadline - now);
    int n = ::ppoll(fds, open_ ? 3 : 2, deadline == rt::kForever ? nullptr : &timeout, nullptr);
    if (n < 0 && errno != EINTR) {
      *error = errno;
      return Outcome::kDeviceLost;
    }
    if (n > 0 && fds[0].revents != 0) return Outcome::kStopped;
    if (n > 0 && fds[1].revents != 0) waker_.Drain();
    if (n > 0 && open_ && fds[2].revents != 0) {
      const short got = fds[2].revents;
      if (got & POLLOUT) {
        std::lock_guard<std::mutex> lock(tx_mutex_);
        blocked_ = false;
      }
      if (got & (POLLIN | POLLHUP | POLLERR)) {
        // What arrived before a hang-up is still read and delivered.
        bool ok = Receive(error);
        if (ok && (got & (POLLHUP | POLLERR))) {
          ok = false;
          *error = EIO;
        }
        if (lost(ok)) return Outcome::kDeviceLost;
      }
    }
    if (pty && !open_ && !HungUp()) SetOpen(true);
    if (has_lines_ && rt::Now() >= next_sample) {
      if (!SampleLines(error)) return Outcome::kDeviceLost;
      next_sample = rt::Now() + kLineSample;
    }
  }
}

}  // namespace meter
