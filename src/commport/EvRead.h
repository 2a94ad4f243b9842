// SPDX-License-Identifier: GPL-3.0-or-later
// TReadEventThread: raises TCommPort::OnDataReceived on the main thread after the receive thread
// stored bytes (FDataArrived). One hand-over per wake, however many signals came meanwhile; the
// stop request is tested only before each wait, so a thread released by closing performs one
// last hand-over. An exception escaping the handler ends this thread (nothing is shown).
#pragma once

#include "platform/rt/Thread.h"

class TCommPort;

class TReadEventThread : public rt::TThread {
 public:
  explicit TReadEventThread(TCommPort* port);
  ~TReadEventThread() override;

 protected:
  void Execute() override;

 private:
  // Main thread only (handed over).
  void NotifyDataReceived();

  TCommPort* FPort;
};
