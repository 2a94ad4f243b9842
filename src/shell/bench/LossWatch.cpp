// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/bench/LossWatch.h"

#include <atomic>
#include <string>

using serial::ComStat;
using serial::ControlBlock;
using serial::Escape;
using serial::Io;
using serial::Overlapped;
using serial::Timeouts;

// Forwards every call; the first failure with kErrorDeviceRemoved is reported. The error code
// is the calling thread's, read right after the call that set it.
class LossWatch::WatchedDevice final : public serial::Device {
 public:
  WatchedDevice(LossWatch& watch, int number, std::unique_ptr<serial::Device> inner)
      : watch_(watch), number_(number), inner_(std::move(inner)) {}

  bool SetupQueues(std::uint32_t in_size, std::uint32_t out_size) override {
    return Check(inner_->SetupQueues(in_size, out_size));
  }
  bool SetTimeouts(const Timeouts& timeouts) override {
    return Check(inner_->SetTimeouts(timeouts));
  }
  bool GetControlBlock(ControlBlock& block) override {
    return Check(inner_->GetControlBlock(block));
  }
  bool SetControlBlock(const ControlBlock& block) override {
    return Check(inner_->SetControlBlock(block));
  }
  bool SetEventMask(std::uint32_t mask) override { return Check(inner_->SetEventMask(mask)); }
  Io WaitEvent(std::uint32_t* events, Overlapped& ov) override {
    return Check(inner_->WaitEvent(events, ov));
  }
  Io Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved,
          Overlapped& ov) override {
    return Check(inner_->Read(buffer, count, moved, ov));
  }
  Io Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
           Overlapped& ov) override {
    return Check(inner_->Write(data, count, moved, ov));
  }
  // A transfer or wait still under way when its own call returned ends here, so its failure shows
  // in this result.
  bool Result(Overlapped& ov, std::uint32_t* moved, bool wait) override {
    return Check(inner_->Result(ov, moved, wait));
  }
  bool ClearErrors(std::uint32_t* errors, ComStat* stat) override {
    return Check(inner_->ClearErrors(errors, stat));
  }
  bool Purge(std::uint32_t flags) override { return Check(inner_->Purge(flags)); }
  bool EscapeFunction(Escape function) override { return Check(inner_->EscapeFunction(function)); }
  bool ModemStatus(std::uint32_t* status) override { return Check(inner_->ModemStatus(status)); }
  const std::string& Name() const override { return inner_->Name(); }

 private:
  // Failed() runs first, while the thread's last error is still the one the inner call left; the
  // result goes back unchanged.
  bool Check(bool ok) {
    if (!ok) Failed();
    return ok;
  }
  // Any value other than Failed returns without a look at the error code, which may be left from
  // an earlier call.
  Io Check(Io io) {
    if (io == Io::Failed) Failed();
    return io;
  }
  void Failed() {
    // The code is compared first: a failure of another kind must not use up the single report.
    // exchange() lets just one thread through when two calls on the device fail together.
    if (serial::LastError() == serial::kErrorDeviceRemoved && !reported_.exchange(true))
      watch_.Lost(number_);
  }

  LossWatch& watch_;
  int number_;
  std::unique_ptr<serial::Device> inner_;
  // Belongs to one opened device, so a port opened again can report a new loss.
  std::atomic<bool> reported_{false};
};

void LossWatch::SetOnLost(std::function<void(int)> on_lost) {
  // Waits for a callback already running, so once this returns the old one is no longer in use.
  std::lock_guard<std::mutex> lock(mutex_);
  on_lost_ = std::move(on_lost);
}

void LossWatch::Lost(int number) {
  // The callback runs under this lock, so it must not call SetOnLost: that would lock the same
  // non-recursive mutex twice on one thread.
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_lost_) on_lost_(number);
}

std::unique_ptr<serial::Device> LossWatch::Open(int number) {
  std::unique_ptr<serial::Device> device = inner_.Open(number);
  // A port that did not open gets no wrapper and is not reported as lost.
  if (!device) return nullptr;
  return std::make_unique<WatchedDevice>(*this, number, std::move(device));
}
