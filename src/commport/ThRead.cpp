#include "commport/ThRead.h"

#include <algorithm>
#include <cstdint>

#include "commport/CommPort.h"
#include "platform/rt/Sync.h"

TReadThread::TReadThread(TCommPort* port)
    : TThread("TReadThread"), FPort(port), FComHandle(port->FComHandle.get()) {}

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
  TCommPort& port = *FPort;
  const auto size = static_cast<std::uint32_t>(port.FInSize);
  auto* storage = reinterpret_cast<std::uint8_t*>(port.FInBuffer.get());
  for (;;) {
    std::uint32_t errors = 0;
    serial::ComStat stat;
    FComHandle->ClearErrors(&errors, &stat);
    std::uint32_t head = 0, used = 0;
    {
      rt::Locked lock(port.FInLock);
      head = port.FInHead;
      used = port.FInCount.load();
    }
    // The free region starts at the write position; a region that wraps is filled in two reads,
    // the part up to the end of the storage first.
    std::uint32_t write = head + used;
    std::uint32_t start = write < size ? write : write - size;
    std::uint32_t run = write < size ? size - write : size - used;
    std::uint32_t wanted = std::min(run, stat.InQue);
    if (wanted == 0) return true;
    std::uint32_t got = 0;
    serial::Io io = FComHandle->Read(storage + start, wanted, &got, FOverlapped);
    bool ok = io == serial::Io::Done;
    if (io == serial::Io::Pending) {
      ok = FComHandle->Result(FOverlapped, &got, true);
      if (ok) FOverlapped.event.Reset();
    }
    if (ok && got > 0) {
      {
        rt::Locked lock(port.FInLock);
        port.FInCount.fetch_add(std::min(got, wanted));
      }
      port.FDataArrived.Set();
    } else {
      if (!ok) port.NoteFailedTransfer();
      if (Terminated()) return false;
    }
  }
}
