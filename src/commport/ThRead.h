// SPDX-License-Identifier: GPL-3.0-or-later
// TReadThread: moves what the driver has received into TCommPort's input ring. Woken by
// FReadWanted (the comm-event thread on evRxChar, GetBlock, closing); never asks the device for
// bytes that have not arrived. Asked to stop, it still collects what the driver holds. Each read
// goes through TCommPort::CollectOnce, which CollectReceived also uses on the using thread.
#pragma once

#include "platform/rt/Thread.h"
#include "platform/serial/Device.h"

class TCommPort;

class TReadThread : public rt::TThread {
 public:
  // Runs once constructed (through rt::TThread::Create). The port must have a device open.
  explicit TReadThread(TCommPort* port);
  ~TReadThread() override;

 protected:
  void Execute() override;

 private:
  friend class TCommPort;  // closing resets FOverlapped's event

  // Reads until the driver's queue or the ring's free room is exhausted; false when a failed or
  // empty read after the stop request ended it early.
  bool Collect();

  TCommPort* FPort;
  serial::Overlapped FOverlapped{"TReadThread overlapped"};
};
