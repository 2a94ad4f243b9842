// SPDX-License-Identifier: GPL-3.0-or-later
#include "commport/ThRead.h"

#include <cstdint>

#include "commport/CommPort.h"

// Turns each FReadWanted wake into a run of CollectOnce calls that lasts until nothing more can be
// moved, signalling FDataArrived after every read that stored bytes.
TReadThread::TReadThread(TCommPort* port) : TThread("TReadThread"), FPort(port) {}

TReadThread::~TReadThread() {
  WaitFor();
}

void TReadThread::Execute() {
  while (!Terminated()) {
    FPort->FReadWanted.Wait();
    Collect();
  }
}

bool TReadThread::Collect() {
  for (;;) {
    std::uint32_t moved = 0;
    switch (FPort->CollectOnce(FOverlapped, &moved)) {
      case TCommPort::Collected::kMoved:
        FPort->FDataArrived.Set();
        break;
      case TCommPort::Collected::kNothing:
        return true;
      case TCommPort::Collected::kFailed:
        // Without this test a read that keeps failing would hold up a close, which waits for this
        // thread.
        if (Terminated()) return false;
        break;
    }
  }
}
