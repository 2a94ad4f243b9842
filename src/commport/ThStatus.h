// SPDX-License-Identifier: GPL-3.0-or-later
// TStatusThread: waits for the device's comm events, keeps CTS/DSR/DCD/Ring current, wakes the
// receive thread on evRxChar and the transmit thread when CTS comes back under ccHard, and wakes
// TStatusEventThread after every completed wait. Closing ends it by setting the event mask to 0,
// which completes its pending wait with mask 0.
#pragma once

#include <cstdint>

#include "commport/CommPort.h"
#include "platform/rt/Thread.h"
#include "platform/serial/Device.h"

class TStatusThread : public rt::TThread {
 public:
  // Runs on the opening thread: selects the events of `events` on the device before the thread
  // runs. The port must have a device open.
  TStatusThread(TCommPort* port, TEventStates events);
  ~TStatusThread() override;

 protected:
  void Execute() override;

 private:
  friend class TCommPort;  // closing resets FOverlapped's event

  // Reads the modem status into the port's line flags; false when the device did not answer.
  bool ReadModemLines();

  TCommPort* FPort;
  serial::Device* FComHandle;
  serial::Overlapped FOverlapped{"TStatusThread overlapped"};
};
