// SPDX-License-Identifier: GPL-3.0-or-later
// TWriteThread: drains TCommPort's output ring into the device. Woken by FWriteWanted (PutBlock,
// the comm-event thread when CTS comes back under ccHard, closing). Asked to stop, it still hands
// every queued byte to the device before it ends, unless CTS holds them back under ccHard.
#pragma once

#include <memory>

#include "platform/rt/Thread.h"
#include "platform/serial/Device.h"

class TCommPort;

class TWriteThread : public rt::TThread {
 public:
  // Runs once constructed (through rt::TThread::Create). The port must have a device open.
  explicit TWriteThread(TCommPort* port);
  ~TWriteThread() override;

 protected:
  void Execute() override;

 private:
  friend class TCommPort;  // closing resets FOverlapped's event

  // Hands the queued bytes to the device until the ring is empty; false when a failed transfer
  // after the stop request ended it early.
  void Drain();

  TCommPort* FPort;
  serial::Device* FComHandle;
  serial::Overlapped FOverlapped{"TWriteThread overlapped"};
  // The run being handed to the device, copied out of the ring under its lock: a FlushOutBuffer
  // may empty the ring meanwhile and PutBlock refill it, and the device may still be reading the
  // bytes of a pending write. Allocated with the thread, when the port opens.
  std::unique_ptr<std::uint8_t[]> FStaging;
};
