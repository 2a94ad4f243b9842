// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/SimDevice.h"

namespace serial {
namespace {

// A failed call reports through the calling thread's last error, a good one leaves it alone.
bool Report(std::uint32_t error) {
  if (error == 0) return true;
  SetLastError(error);
  return false;
}

}  // namespace

// `gen` is the number this open got from SimPort::Open; it goes with each call to the port, so
// that a handle from an earlier open can be told apart. The name is built from port_ because the
// parameter has been moved from by then, which relies on port_ being declared before name_.
SimDevice::SimDevice(std::shared_ptr<SimPort> port, std::uint64_t gen)
    : port_(std::move(port)), gen_(gen), name_("COM" + std::to_string(port_->Number())) {}

SimDevice::~SimDevice() {
  port_->Close(gen_);
}

bool SimDevice::SetupQueues(std::uint32_t in_size, std::uint32_t out_size) {
  return Report(port_->SetupQueues(gen_, in_size, out_size));
}

// Reads never wait whatever the time-outs say; the program uses zero time-outs only.
bool SimDevice::SetTimeouts(const Timeouts&) {
  return Report(port_->Check(gen_));
}

bool SimDevice::GetControlBlock(ControlBlock& block) {
  return Report(port_->GetControlBlock(gen_, &block));
}

bool SimDevice::SetControlBlock(const ControlBlock& block) {
  return Report(port_->SetControlBlock(gen_, block));
}

bool SimDevice::SetEventMask(std::uint32_t mask) {
  return Report(port_->SetEventMask(gen_, mask));
}

// Common start of the three overlapped calls. The event is reset and the transfer stored in `ov`
// before start() runs, because the port may finish the transfer inside it or on another thread
// right after; a later reset could wipe out that completion.
template <class Start>
Io SimDevice::Begin(Overlapped& ov, const std::shared_ptr<SimTransfer>& t, std::uint32_t* moved,
                    Start start) {
  ov.event.Reset();
  if (moved != nullptr) *moved = 0;
  ov.state = t;
  if (std::uint32_t error = start(); error != 0) {
    // After a failed start nobody else will finish the transfer, so it is marked here; a later
    // Result on the same `ov` then gives the error instead of waiting forever.
    SimLocked([&] {
      t->done = t->told = true;
      t->error = error;
    });
    SetLastError(error);
    return Io::Failed;
  }
  // Already completed inside start() when, for instance, a short write fitted in the transmit
  // queue.
  if (!SimCompleted(t)) return Io::Pending;
  if (moved != nullptr) *moved = t->moved;
  return Io::Done;
}

Io SimDevice::WaitEvent(std::uint32_t* events, Overlapped& ov) {
  auto t = std::make_shared<SimTransfer>(SimTransfer::Kind::Wait, &ov.event, name_ + " event wait");
  // The port stores the event bits through this pointer on completion, so it must stay valid until
  // the wait has ended.
  t->events = events;
  return Begin(ov, t, nullptr, [&] { return port_->WaitEvent(gen_, t); });
}

Io SimDevice::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved,
                   Overlapped& ov) {
  auto t = std::make_shared<SimTransfer>(SimTransfer::Kind::Read, &ov.event, name_ + " read");
  // The port hands over what is queued at once, so the transfer is finished right here, even with
  // 0 bytes.
  return Begin(ov, t, moved, [&] {
    std::uint32_t n = 0;
    std::uint32_t error = port_->Read(gen_, buffer, count, &n);
    if (error == 0) {
      SimTransfers finished;
      SimLocked([&] {
        t->moved = n;
        SimFinish(t, true, 0, finished);
      });
      SimSignal(finished);
    }
    return error;
  });
}

Io SimDevice::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
                    Overlapped& ov) {
  auto t = std::make_shared<SimTransfer>(SimTransfer::Kind::Write, &ov.event, name_ + " write");
  t->data.assign(data, data + count);  // the caller's buffer is free once Write returns
  return Begin(ov, t, moved, [&] { return port_->Write(gen_, t); });
}

bool SimDevice::Result(Overlapped& ov, std::uint32_t* moved, bool wait) {
  // This copy keeps the transfer alive during the wait, even if `ov` is given another one.
  auto t = std::static_pointer_cast<SimTransfer>(ov.state);
  if (!t) return Report(kErrorInvalidParameter);
  if (wait) {
    rt::Current().Wait(
        t->queue, [&t] { return t->told; }, rt::kForever, t->what);
  } else if (!SimCompleted(t)) {
    return Report(kErrorIoIncomplete);
  }
  // Final once done (and that was read under the lock).
  if (moved != nullptr) *moved = t->moved;
  // `moved` was set before the outcome is looked at, so a failed transfer reports its count as
  // well.
  return t->ok || Report(t->error);
}

bool SimDevice::ClearErrors(std::uint32_t* errors, ComStat* stat) {
  return Report(port_->ClearErrors(gen_, errors, stat));
}

bool SimDevice::Purge(std::uint32_t flags) {
  return Report(port_->Purge(gen_, flags));
}

bool SimDevice::EscapeFunction(Escape function) {
  return Report(port_->EscapeLine(gen_, function));
}

bool SimDevice::ModemStatus(std::uint32_t* status) {
  return Report(port_->ModemStatus(gen_, status));
}

}  // namespace serial
