// SPDX-License-Identifier: GPL-3.0-or-later
#include "commport/EvRead.h"

#include "commport/CommPort.h"

TReadEventThread::TReadEventThread(TCommPort* port) : TThread("TReadEventThread"), FPort(port) {}

TReadEventThread::~TReadEventThread() {
  WaitFor();
}

void TReadEventThread::Execute() {
  // The stop request is tested only here, so a thread released by closing still hands over once.
  // An exception from the handler comes back out of Synchronize and ends the thread.
  while (!Terminated()) {
    FPort->FDataArrived.Wait();
    Synchronize([this] { NotifyDataReceived(); });
  }
}

void TReadEventThread::NotifyDataReceived() {
  // A copy: the handler may reassign OnDataReceived while it runs.
  TDataReceivedEvent handler = FPort->OnDataReceived;
  if (handler) handler(FPort, FPort->FInCount.load());
}
