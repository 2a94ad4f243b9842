#include "commport/ThWrite.h"

#include <cstdint>
#include <cstring>

#include "commport/CommPort.h"
#include "platform/rt/Sync.h"

namespace {
// A device that keeps refusing bytes (a removed adapter) is asked again at this pace rather than
// in a tight loop.
constexpr std::uint32_t kRetryPauseMs = 50;
}  // namespace

TWriteThread::TWriteThread(TCommPort* port)
    : TThread("TWriteThread"),
      FPort(port),
      FComHandle(port->FComHandle.get()),
      FStaging(std::make_unique<std::uint8_t[]>(port->FOutSize)) {}

TWriteThread::~TWriteThread() {
  WaitFor();
}

void TWriteThread::Execute() {
  TCommPort& port = *FPort;
  while (!Terminated()) {
    port.FWriteWanted.Wait();
    {
      // Tested and reset under the lock: a PutBlock that raises the count and then sets the
      // event cannot fall between the two.
      rt::Locked lock(port.FOutLock);
      if (port.FOutCount.load() == 0) {
        port.FWriteWanted.Reset();
        continue;
      }
    }
    if (port.FControl.load() == ccHard && !port.FCTS.load()) {
      // CTS holds the bytes back. The event is manual-reset, so left set it would keep waking
      // this thread until CTS returns; the comm-event thread sets it again when it sees CTS high
      // with bytes queued. CTS is looked at once more after the reset, so a rise seen by the
      // comm-event thread in between is not lost.
      port.FWriteWanted.Reset();
      if (!port.FCTS.load()) continue;
    }
    std::uint32_t errors = 0;
    serial::ComStat stat;
    FComHandle->ClearErrors(&errors, &stat);
    Drain();
  }
}

void TWriteThread::Drain() {
  TCommPort& port = *FPort;
  const auto size = static_cast<std::uint32_t>(port.FOutSize);
  const auto* storage = reinterpret_cast<const std::uint8_t*>(port.FOutBuffer.get());
  while (port.FOutCount.load() > 0) {
    std::uint32_t head = 0, used = 0, flushes = 0, run = 0;
    {
      rt::Locked lock(port.FOutLock);
      head = port.FOutHead;
      used = port.FOutCount.load();
      flushes = port.FOutFlushes;
      run = head + used < size ? used : size - head;
      std::memcpy(FStaging.get(), storage + head, run);
    }
    if (used == 0) continue;  // flushed since the loop test
    std::uint32_t written = 0;
    serial::Io io = FComHandle->Write(FStaging.get(), run, &written, FOverlapped);
    bool ok = io == serial::Io::Done;
    if (io == serial::Io::Pending) {
      ok = FComHandle->Result(FOverlapped, &written, true);
      if (ok) FOverlapped.event.Reset();
    }
    bool flushed = false;
    if (ok) {
      rt::Locked lock(port.FOutLock);
      // A flush since the head was read has emptied the ring; these bytes are no longer in it,
      // and what is queued now was queued after the flush.
      flushed = flushes != port.FOutFlushes;
      if (!flushed && written > 0) {
        if (written > used) written = used;
        port.FOutCount.fetch_sub(written);
        port.FOutHead += written;
        if (port.FOutHead >= size) port.FOutHead -= size;
        continue;
      }
    } else {
      port.NoteFailedTransfer();
      rt::Locked lock(port.FOutLock);
      flushed = flushes != port.FOutFlushes;
    }
    if (flushed) continue;  // the flush aborted the write: go on with what came after it
    if (Terminated()) return;
    rt::Sleep(kRetryPauseMs);
  }
}
