#include "platform/serial/PosixDevice.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/PosixErrors.h"
#include "platform/serial/PosixTermios.h"

namespace serial::posix {
namespace {
// A waiter that has to sample (a write's drain, modem lines, line counters, bytes that arrived
// while older ones are still queued) looks at the driver this often; otherwise it sleeps in
// poll() until the tty or its doorbell wakes it.
constexpr int kSampleMs = 50;
}  // namespace

struct PosixDevice::Op {
  enum class Kind { Write, Wait };
  Op(Kind k, rt::Event* e) : kind(k), event(e) {}
  const Kind kind;
  rt::Event* const event;  // the owner's Overlapped event
  bool done = false;
  bool ok = false;
  std::uint32_t error = 0;
  std::uint32_t moved = 0;             // write: bytes handed to the driver so far
  const std::uint8_t* data = nullptr;  // write: the caller's bytes, valid while pending
  std::uint32_t count = 0;
  std::uint32_t* events = nullptr;  // wait: where the mask goes
};

std::unique_ptr<PosixDevice> PosixDevice::Create(int fd, std::string name, WireTrace* trace,
                                                 const SavedTermios& original) {
  auto device = std::make_unique<PosixDevice>(fd, std::move(name), trace, original);
  if (!device->write_waker_.Valid() || !device->event_waker_.Valid()) return nullptr;
  device->announced_ = true;
  if (trace != nullptr) trace->Add(rt::Now(), "open " + device->name_);
  return device;
}

PosixDevice::PosixDevice(int fd, std::string name, WireTrace* trace, const SavedTermios& original)
    : fd_(fd), name_(std::move(name)), original_(original), trace_(trace), lines_(fd) {}

PosixDevice::~PosixDevice() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
    if (write_op_) Complete(write_op_, false, kErrorOperationAborted);
    if (wait_op_) Complete(wait_op_, false, kErrorOperationAborted);
    write_waker_.Ring();
    event_waker_.Ring();
  }
  // Normally nobody polls any more (the owner stopped its threads first), and this costs nothing.
  if (pollers_.load() > 0)
    rt::Current().Wait(
        idle_, [this] { return pollers_.load() == 0; }, rt::kForever, "serial device close");
  std::lock_guard<std::mutex> lock(mu_);  // a poller that just woke has let go of the lock
  // A terminal named as a port (a console, a pty a person types in) must not stay raw.
  RestoreTermios(fd_, original_);
  // The exclusive flag would outlive us while someone else still holds the tty open.
  ::ioctl(fd_, TIOCNXCL);
  if (announced_ && trace_ != nullptr) trace_->Add(rt::Now(), "close " + name_);
  ::close(fd_);
}

bool PosixDevice::Fail(int err) {
  if (IsRemoval(err)) MarkRemoved();
  SetLastError(FromErrno(err));
  return false;
}

void PosixDevice::Complete(std::shared_ptr<Op> op, bool ok, std::uint32_t error) {
  op->done = true;
  op->ok = ok;
  op->error = error;
  if (write_op_ == op) write_op_.reset();
  if (wait_op_ == op) wait_op_.reset();
  op->event->Set();
}

void PosixDevice::MarkRemoved() {
  if (removed_) return;
  removed_ = true;
  if (write_op_) write_waker_.Ring();
  if (wait_op_) event_waker_.Ring();
}

bool PosixDevice::HungUp() {
  pollfd p{fd_, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

void PosixDevice::NoteWritten(const std::uint8_t* data, std::uint32_t count) {
  if (trace_ != nullptr) {
    rt::Micros now = rt::Now();
    for (std::uint32_t i = 0; i < count; ++i) trace_->Byte(now, true, data[i]);
  }
  if (!tx_pending_) {
    tx_pending_ = true;
    // A waiter asleep without a time-out has to start watching the transmit queue.
    if (wait_op_ && (mask_ & kEvTxEmpty)) event_waker_.Ring();
  }
}

void PosixDevice::Sample() {
  std::uint32_t events = 0;
  int queued = 0;
  if (::ioctl(fd_, FIONREAD, &queued) == 0) {
    // Bytes count as new when more have arrived in all than at the last report, so bytes that
    // are still queued are reported once, not at every wait.
    std::uint64_t arrived = consumed_ + static_cast<std::uint64_t>(queued);
    if (arrived > rx_seen_) {
      events |= kEvRxChar;
      rx_seen_ = arrived;
    }
    rx_queued_ = queued > 0;
  } else if (IsRemoval(errno)) {
    MarkRemoved();
  }
  if (tx_pending_) {
    int out = 0;
    if (::ioctl(fd_, TIOCOUTQ, &out) == 0 && out == 0) {
      tx_pending_ = false;
      events |= kEvTxEmpty;
    }
  }
  std::uint32_t line_events = 0;
  if (!lines_.Sample(&line_events)) MarkRemoved();
  latched_ |= (events | line_events) & mask_;
}

void PosixDevice::Progress(std::shared_ptr<Op> op) {
  if (op->kind == Op::Kind::Wait) {
    Sample();
    if (latched_ != 0) {
      *op->events = latched_;
      latched_ = 0;
      Complete(op, true, 0);
    } else if (removed_) {
      Complete(op, false, kErrorDeviceRemoved);
    }
    return;
  }
  ssize_t n = ::write(fd_, op->data + op->moved, op->count - op->moved);
  if (n > 0) {
    NoteWritten(op->data + op->moved, static_cast<std::uint32_t>(n));
    op->moved += static_cast<std::uint32_t>(n);
    if (op->moved == op->count) Complete(op, true, 0);
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    int err = errno;
    if (IsRemoval(err)) MarkRemoved();
    Complete(op, false, FromErrno(err));
  } else if (removed_) {
    Complete(op, false, kErrorDeviceRemoved);
  }
}

bool PosixDevice::Result(Overlapped& ov, std::uint32_t* moved, bool wait) {
  std::uint32_t unused = 0;
  if (moved == nullptr) moved = &unused;
  *moved = 0;
  auto op = std::static_pointer_cast<Op>(ov.state);
  if (!op) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (!op->done) Progress(op);
    if (op->done) {
      *moved = op->moved;
      ov.state.reset();
      if (!op->ok) SetLastError(op->error);
      return op->ok;
    }
    if (!wait) {
      SetLastError(kErrorIoIncomplete);
      return false;
    }
    const bool writing = op->kind == Op::Kind::Write;
    PosixWaker& waker = writing ? write_waker_ : event_waker_;
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {waker.Fd(), POLLIN, 0}};
    int timeout = -1;
    if (!writing) {
      // Bytes already reported and still queued keep POLLIN up: watch for new ones by sampling,
      // and have the reader ring once it has drained the queue.
      fds[0].events = rx_queued_ ? 0 : POLLIN;
      rx_watch_ = rx_queued_;
      if (rx_queued_ || (tx_pending_ && (mask_ & kEvTxEmpty)) || (mask_ & lines_.Sampled()))
        timeout = kSampleMs;
    }
    ++pollers_;
    lock.unlock();
    int ready = ::poll(fds, 2, timeout);
    lock.lock();
    --pollers_;
    if (closing_) rt::Current().Notify(idle_, nullptr);
    if (ready > 0 && (fds[1].revents & POLLIN)) waker.Drain();
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) MarkRemoved();
  }
}

bool PosixDevice::SetupQueues(std::uint32_t /*in_size*/, std::uint32_t /*out_size*/) {
  return true;  // a tty's queues have the sizes its driver gives them
}

bool PosixDevice::SetTimeouts(const Timeouts& t) {
  if (t.ReadInterval == 0 && t.ReadMultiplier == 0 && t.ReadConstant == 0 &&
      t.WriteMultiplier == 0 && t.WriteConstant == 0)
    return true;
  SetLastError(kErrorNotSupported);
  return false;
}

bool PosixDevice::GetControlBlock(ControlBlock& block) {
  std::lock_guard<std::mutex> lock(mu_);
  block = block_;
  return true;
}

bool PosixDevice::SetControlBlock(const ControlBlock& block) {
  std::lock_guard<std::mutex> lock(mu_);
  std::uint32_t error = 0;
  if (!ApplyControlBlock(fd_, block, &error)) {
    if (error == kErrorDeviceRemoved) MarkRemoved();
    SetLastError(error);
    return false;
  }
  // A mode that becomes enable (or handshake, which termios cannot do for DTR) raises its line;
  // disable leaves it to the program. Only a change of mode touches the line, so rewriting the
  // block for another setting never undoes a level the program set (an RTS pulse in progress).
  // A tty without modem lines has nothing to raise.
  const std::uint32_t dtr_mode = block.Flags & kDtrControlMask;
  const std::uint32_t rts_mode = block.Flags & kRtsControlMask;
  if (dtr_mode != 0 && dtr_mode != (block_.Flags & kDtrControlMask))
    SetLine(TIOCM_DTR, true, &dtr_, "dtr");
  if (rts_mode != 0 && rts_mode != (block_.Flags & kRtsControlMask))
    SetLine(TIOCM_RTS, true, &rts_, "rts");
  block_ = block;
  return true;
}

int PosixDevice::SetLine(int line, bool on, bool* level, const char* trace_name) {
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) return errno;
  if (*level != on && trace_ != nullptr)
    trace_->Add(rt::Now(), std::string(trace_name) + (on ? " 1" : " 0"));
  *level = on;
  return 0;
}

bool PosixDevice::SetEventMask(std::uint32_t mask) {
  std::lock_guard<std::mutex> lock(mu_);
  mask_ = mask;
  latched_ = 0;
  if (wait_op_) {
    *wait_op_->events = 0;
    Complete(wait_op_, true, 0);
    event_waker_.Ring();
  }
  return true;
}

Io PosixDevice::WaitEvent(std::uint32_t* events, Overlapped& ov) {
  std::lock_guard<std::mutex> lock(mu_);
  if (mask_ == 0 || wait_op_) {
    // With no events selected a wait could never end; the caller retries at its own pace.
    SetLastError(kErrorInvalidParameter);
    return Io::Failed;
  }
  Sample();
  if (latched_ != 0) {
    *events = latched_;
    latched_ = 0;
    return Io::Done;
  }
  if (removed_) {
    SetLastError(kErrorDeviceRemoved);
    return Io::Failed;
  }
  auto op = std::make_shared<Op>(Op::Kind::Wait, &ov.event);
  op->events = events;
  ov.event.Reset();
  wait_op_ = op;
  ov.state = op;
  return Io::Pending;
}

Io PosixDevice::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved,
                     Overlapped& /*ov*/) {
  std::lock_guard<std::mutex> lock(mu_);
  *moved = 0;
  if (count == 0) return Io::Done;
  ssize_t n = ::read(fd_, buffer, count);
  if (n > 0) {
    *moved = static_cast<std::uint32_t>(n);
    consumed_ += *moved;
    if (trace_ != nullptr) {
      rt::Micros now = rt::Now();
      for (std::uint32_t i = 0; i < *moved; ++i) trace_->Byte(now, false, buffer[i]);
    }
    if (rx_watch_) {
      rx_watch_ = false;
      event_waker_.Ring();
    }
    return Io::Done;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Io::Done;
  // With VMIN = VTIME = 0 an empty queue also reads 0; a hung-up tty reads 0 for ever.
  if (n == 0 && !HungUp()) return Io::Done;
  Fail(n < 0 ? errno : EIO);
  return Io::Failed;
}

Io PosixDevice::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
                      Overlapped& ov) {
  std::lock_guard<std::mutex> lock(mu_);
  *moved = 0;
  if (write_op_) {
    SetLastError(kErrorInvalidParameter);
    return Io::Failed;
  }
  if (count == 0) return Io::Done;
  ssize_t n = ::write(fd_, data, count);
  if (n < 0 && errno != EAGAIN && errno != EINTR) {
    Fail(errno);
    return Io::Failed;
  }
  std::uint32_t taken = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  if (taken > 0) NoteWritten(data, taken);
  if (taken == count) {
    *moved = count;
    return Io::Done;
  }
  auto op = std::make_shared<Op>(Op::Kind::Write, &ov.event);
  op->data = data;
  op->count = count;
  op->moved = taken;
  ov.event.Reset();
  write_op_ = op;
  ov.state = op;
  return Io::Pending;
}

bool PosixDevice::ClearErrors(std::uint32_t* errors, ComStat* stat) {
  std::lock_guard<std::mutex> lock(mu_);
  std::uint32_t flags = 0;
  ComStat counts;
  bool ok = lines_.TakeErrors(&flags);
  int in = 0, out = 0;
  if (!ok) {
    MarkRemoved();
    SetLastError(kErrorDeviceRemoved);
  } else if (::ioctl(fd_, FIONREAD, &in) != 0 || ::ioctl(fd_, TIOCOUTQ, &out) != 0) {
    ok = Fail(errno);
  } else {
    counts.InQue = static_cast<std::uint32_t>(in);
    counts.OutQue = static_cast<std::uint32_t>(out);
  }
  if (errors != nullptr) *errors = flags;
  if (stat != nullptr) *stat = counts;
  return ok;
}

bool PosixDevice::Purge(std::uint32_t flags) {
  std::lock_guard<std::mutex> lock(mu_);
  if ((flags & kPurgeTxAbort) && write_op_) {
    Complete(write_op_, false, kErrorOperationAborted);
    write_waker_.Ring();
  }
  // Reads never pend, so kPurgeRxAbort has nothing to abort.
  int err = 0;
  if ((flags & kPurgeTxClear) && ::tcflush(fd_, TCOFLUSH) != 0) err = errno;
  if (flags & kPurgeRxClear) {
    if (::tcflush(fd_, TCIFLUSH) != 0) {
      err = errno;
    } else {
      // The queue is empty now: whatever is in it at the next look has arrived since.
      rx_seen_ = consumed_;
      if (wait_op_) event_waker_.Ring();
    }
  }
  return err == 0 || Fail(err);
}

bool PosixDevice::EscapeFunction(Escape function) {
  std::lock_guard<std::mutex> lock(mu_);
  int err = 0;
  switch (function) {
    case Escape::SetDtr:
    case Escape::ClrDtr:
      err = SetLine(TIOCM_DTR, function == Escape::SetDtr, &dtr_, "dtr");
      break;
    case Escape::SetRts:
    case Escape::ClrRts:
      err = SetLine(TIOCM_RTS, function == Escape::SetRts, &rts_, "rts");
      break;
    case Escape::SetBreak:
    case Escape::ClrBreak: {
      bool on = function == Escape::SetBreak;
      if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) {
        err = errno;
      } else {
        if (break_ != on && trace_ != nullptr) trace_->Add(rt::Now(), on ? "brk 1" : "brk 0");
        break_ = on;
      }
      break;
    }
  }
  return err == 0 || Fail(err);
}

bool PosixDevice::ModemStatus(std::uint32_t* status) {
  std::lock_guard<std::mutex> lock(mu_);
  std::uint32_t error = 0;
  if (lines_.Status(status, &error)) return true;
  if (error == kErrorDeviceRemoved) MarkRemoved();
  SetLastError(error);
  return false;
}

}  // namespace serial::posix
