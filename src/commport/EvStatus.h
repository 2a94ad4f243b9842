// SPDX-License-Identifier: GPL-3.0-or-later
// TStatusEventThread: raises TCommPort's line-event handlers on the main thread after each
// completed comm-event wait (FStatusChanged), for the mask of the latest wait only. Same loop and
// failure rule as TReadEventThread.
#pragma once

#include "platform/rt/Thread.h"

class TCommPort;

class TStatusEventThread : public rt::TThread {
 public:
  explicit TStatusEventThread(TCommPort* port);
  ~TStatusEventThread() override;

 protected:
  void Execute() override;

 private:
  // Main thread only (handed over). Reads FLastEvents once and calls each assigned handler whose
  // bit is set: CTS, DCD, DSR, Ring, RxD, RxEvent, TxD, Break, Error; a mask of 0 raises nothing.
  void NotifyStatus();

  TCommPort* FPort;
};
