// SPDX-License-Identifier: GPL-3.0-or-later
// The Device that SimBackend::Open returns (private to the simulated device): one open handle
// on a SimPort. Destroying it closes the port.
#pragma once

#include <memory>
#include <string>

#include "platform/serial/Device.h"
#include "platform/serial/SimPort.h"

namespace serial {

class SimDevice final : public Device {
 public:
  SimDevice(std::shared_ptr<SimPort> port, std::uint64_t gen);
  ~SimDevice() override;

  bool SetupQueues(std::uint32_t in_size, std::uint32_t out_size) override;
  bool SetTimeouts(const Timeouts& timeouts) override;
  bool GetControlBlock(ControlBlock& block) override;
  bool SetControlBlock(const ControlBlock& block) override;
  bool SetEventMask(std::uint32_t mask) override;
  Io WaitEvent(std::uint32_t* events, Overlapped& ov) override;
  Io Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved, Overlapped& ov) override;
  Io Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
           Overlapped& ov) override;
  // Uses only the transfer, never the device: another thread may close the device meanwhile,
  // which completes the transfer.
  bool Result(Overlapped& ov, std::uint32_t* moved, bool wait) override;
  bool ClearErrors(std::uint32_t* errors, ComStat* stat) override;
  bool Purge(std::uint32_t flags) override;
  bool EscapeFunction(Escape function) override;
  bool ModemStatus(std::uint32_t* status) override;
  const std::string& Name() const override { return name_; }

 private:
  // Starts `t` in `ov` with `start`, which returns 0 or an error code.
  template <class Start>
  Io Begin(Overlapped& ov, const std::shared_ptr<SimTransfer>& t, std::uint32_t* moved,
           Start start);

  std::shared_ptr<SimPort> port_;
  std::uint64_t gen_;
  std::string name_;
};

}  // namespace serial
