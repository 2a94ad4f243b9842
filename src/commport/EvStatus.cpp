// SPDX-License-Identifier: GPL-3.0-or-later
#include "commport/EvStatus.h"

#include <cstdint>

#include "commport/CommPort.h"
#include "platform/serial/Device.h"

// Carries line events from the comm-event thread to the main thread, where one hand-over per wake
// runs the port's handlers. The mask travels in FLastEvents, a single value and not a queue, so a
// wait that completes before the hand-over reads it replaces the earlier mask.
TStatusEventThread::TStatusEventThread(TCommPort* port)
    : TThread("TStatusEventThread"), FPort(port) {}

TStatusEventThread::~TStatusEventThread() {
  WaitFor();
}

void TStatusEventThread::Execute() {
  while (!Terminated()) {
    FPort->FStatusChanged.Wait();
    Synchronize([this] { NotifyStatus(); });
  }
}

void TStatusEventThread::NotifyStatus() {
  // The table order, not the bit order, decides who runs first: mask 0x09 (evRxChar, evCTS) calls
  // OnCTSSignal, then OnRxDSignal.
  static constexpr struct {
    std::uint32_t bit;
    TNotifyEvent TCommPort::*handler;
  } kOrder[] = {
      {serial::kEvCts, &TCommPort::OnCTSSignal},
      {serial::kEvRlsd, &TCommPort::OnDCDSignal},
      {serial::kEvDsr, &TCommPort::OnDSRSignal},
      {serial::kEvRing, &TCommPort::OnRingSignal},
      {serial::kEvRxChar, &TCommPort::OnRxDSignal},
      {serial::kEvRxFlag, &TCommPort::OnRxEventSignal},
      {serial::kEvTxEmpty, &TCommPort::OnTxDSignal},
      {serial::kEvBreak, &TCommPort::OnBreakSignal},
  };
  const std::uint32_t events = FPort->FLastEvents.load();
  for (const auto& entry : kOrder) {
    if ((events & entry.bit) == 0) continue;
    // A copy: the handler may reassign itself while it runs.
    TNotifyEvent handler = FPort->*entry.handler;
    if (handler) handler(FPort);
  }
  // Kept out of the table because TErrorEvent also takes an error code.
  if ((events & serial::kEvErr) != 0) {
    TErrorEvent handler = FPort->OnErrorSignal;
    if (handler) handler(FPort, static_cast<int>(serial::LastError()));
  }
}
