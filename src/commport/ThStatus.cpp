#include "commport/ThStatus.h"

#include "platform/rt/Sync.h"

namespace {
// A comm-event wait that does not complete at once is collected after this pause (whatever
// arrived meanwhile is handled in one go); a failing wait is retried at this pace.
constexpr std::uint32_t kWaitPauseMs = 50;
// Events after which the modem lines are read again: CTS, DSR, RLSD, ERR, RING.
constexpr std::uint32_t kLineEvents =
    serial::kEvCts | serial::kEvDsr | serial::kEvRlsd | serial::kEvErr | serial::kEvRing;
}  // namespace

TStatusThread::TStatusThread(TCommPort* port, TEventStates events)
    : TThread("TStatusThread"), FPort(port), FComHandle(port->FComHandle.get()) {
  FComHandle->SetEventMask(events.Bits());
}

TStatusThread::~TStatusThread() {
  WaitFor();
}

bool TStatusThread::ReadModemLines() {
  std::uint32_t status = 0;
  if (!FComHandle->ModemStatus(&status)) return false;
  FPort->FCTS.store((status & serial::kMsCtsOn) != 0);
  FPort->FDSR.store((status & serial::kMsDsrOn) != 0);
  FPort->FDCD.store((status & serial::kMsRlsdOn) != 0);
  FPort->FRing.store((status & serial::kMsRingOn) != 0);
  return true;
}

void TStatusThread::Execute() {
  TCommPort& port = *FPort;
  // The first reading raises no event.
  if (port.IsEnabled() && ReadModemLines()) port.FLastEvents.store(0);
  while (!Terminated()) {
    if (!port.IsEnabled()) {
      rt::Sleep(kWaitPauseMs);
      continue;
    }
    std::uint32_t events = 0;
    serial::Io io = FComHandle->WaitEvent(&events, FOverlapped);
    bool ok = io == serial::Io::Done;
    if (!ok) {
      rt::Sleep(kWaitPauseMs);
      if (io == serial::Io::Pending) {
        std::uint32_t unused = 0;
        ok = FComHandle->Result(FOverlapped, &unused, true);
        if (ok) FOverlapped.event.Reset();
      }
    }
    if (!ok) {
      port.NoteFailedTransfer();
      continue;
    }
    port.FLastEvents.store(events);
    if ((events & kLineEvents) != 0 && ReadModemLines()) {
      if (port.FControl.load() == ccHard && port.FCTS.load() && port.FOutCount.load() > 0)
        port.FWriteWanted.Set();
    }
    if ((events & serial::kEvRxChar) != 0) port.FReadWanted.Set();
    port.FStatusChanged.Set();
  }
}
