// SPDX-License-Identifier: GPL-3.0-or-later
// A serial backend in front of another that tells when an open device went away: a transfer or
// a wait failed with kErrorDeviceRemoved (an adapter pulled out, a pseudo-terminal's far end
// closed). Everything else passes through untouched, so the bytes on the wire stay the same.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/serial/Device.h"

class LossWatch final : public serial::Backend {
 public:
  // `inner` must outlive the watch and every device opened through it.
  explicit LossWatch(serial::Backend& inner) : inner_(inner) {}

  // `on_lost` gets the port number, once per opened device, on whichever thread saw the
  // removal (a port thread); it must not block. Null: nobody is told. Any thread.
  void SetOnLost(std::function<void(int number)> on_lost);

  std::unique_ptr<serial::Device> Open(int number) override;

 private:
  class WatchedDevice;
  void Lost(int number);

  serial::Backend& inner_;
  std::mutex mutex_;  // guards on_lost_; held while it runs, so it is never called once replaced
  std::function<void(int)> on_lost_;
};
