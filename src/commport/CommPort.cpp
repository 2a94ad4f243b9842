// SPDX-License-Identifier: GPL-3.0-or-later
#include "commport/CommPort.h"

#include <algorithm>
#include <cstring>

#include "commport/EvRead.h"
#include "commport/EvStatus.h"
#include "commport/ThRead.h"
#include "commport/ThStatus.h"
#include "commport/ThWrite.h"
#include "platform/rt/Runtime.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                          19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr int kRateCount = static_cast<int>(sizeof kRates / sizeof kRates[0]);

// Flag words by TComControl: binary only; XON/XOFF both ways with DTR and RTS enabled; CTS and
// DSR output flow with DTR and RTS handshake. Parity checking is off in every mode.
constexpr std::uint32_t kControlFlags[] = {
    serial::kBinary,
    serial::kBinary | serial::kDtrControlEnable | serial::kOutX | serial::kInX |
        serial::kRtsControlEnable,
    serial::kBinary | serial::kOutxCtsFlow | serial::kOutxDsrFlow | serial::kDtrControlHandshake |
        serial::kRtsControlHandshake,
};

// Above this the driver's XoffLim is limited by its 16-bit field rather than by InSize.
constexpr unsigned long kXoffCapLimit = 65353;
constexpr unsigned short kXoffMax = 65535;

constexpr unsigned kBreakTickMs = 55;

constexpr std::uint32_t kModemBits[] = {0, serial::kMsCtsOn, serial::kMsDsrOn, serial::kMsRingOn,
                                        serial::kMsRlsdOn};

}  // namespace

TCommPort::TCommPort(ui::TComponent* owner) : ui::TComponent(owner) {}

TCommPort::~TCommPort() {
  ClosePort();
}

// --- Opening and closing ---------------------------------------------------------------------

void TCommPort::SetOpen(bool value) {
  if (value == FOpen) return;
  if (value)
    OpenPort();
  else
    ClosePort();
}

void TCommPort::SetComNumber(int value) {
  SetOpen(false);
  FComNumber = value;
}

void TCommPort::SetIBuffSize(unsigned long value) {
  bool was_open = FOpen;
  SetOpen(false);
  FInSize = value;
  SetOpen(was_open);
}

void TCommPort::SetOBuffSize(unsigned long value) {
  bool was_open = FOpen;
  SetOpen(false);
  FOutSize = value;
  SetOpen(was_open);
}

void TCommPort::NoteFailedTransfer() {
  if (serial::LastError() == serial::kErrorDeviceRemoved) FDeviceLost.store(true);
}

void TCommPort::OpenPort() {
  if (FOpen) return;
  FDeviceLost.store(false);
  FInCount.store(0);
  FOutCount.store(0);
  FInHead = 0;
  FOutHead = 0;
  FOutBuffer = std::make_unique<char[]>(FOutSize);
  FInBuffer = std::make_unique<char[]>(FInSize);
  serial::SetLastError(0);
  FComHandle = serial::OpenPort(FComNumber);
  if (!FComHandle) {
    // Closed as before; the reason is not kept.
    FOutBuffer.reset();
    FInBuffer.reset();
    return;
  }
  FComHandle->SetupQueues(static_cast<std::uint32_t>(FInSize),
                          static_cast<std::uint32_t>(FOutSize));
  FComHandle->SetTimeouts(serial::Timeouts{});

  // Each setting by its own setter, so the combination check and the XoffLim cap run again.
  SetComControl(FControl.load());
  SetBaudRate(FBaudRate);
  SetParity(FParity);
  SetStopBits(FStopBits);
  SetDataBits(FDataBits);
  SetXonLim(FXonLim);
  SetXoffLim(FXoffLim);
  SetXonChar(FXonChar);
  SetXoffChar(FXoffChar);
  SetEventChar(FEventChar);

  FStatusThread = rt::TThread::Create<TStatusThread>(this, FMonitorEvents);
  FReadWanted.Reset();
  FReadThread = rt::TThread::Create<TReadThread>(this);
  FWriteWanted.Reset();
  FWriteThread = rt::TThread::Create<TWriteThread>(this);
  FDataArrived.Reset();
  FReadEventThread = rt::TThread::Create<TReadEventThread>(this);
  FStatusChanged.Reset();
  FStatusEventThread = rt::TThread::Create<TStatusEventThread>(this);

  FOpen = true;
  SetDTR(FDTR);
  SetRTS(FRTS);
  if (OnOpen) OnOpen(this, static_cast<int>(serial::LastError()));
}

void TCommPort::ClosePort() {
  if (!FOpen) return;
  // Every WaitFor below runs on the using thread and serves the notifiers' hand-overs.

  // A mask of 0 completes the comm-event thread's pending wait.
  FStatusThread->Terminate();
  FStatusThread->FOverlapped.event.Reset();
  FComHandle->SetEventMask(0);
  FStatusThread->WaitFor();
  FStatusThread.reset();
  FCTS.store(false);
  FDSR.store(false);
  FDCD.store(false);
  FRing.store(false);

  // Released, the receive thread first collects what the driver holds.
  FReadThread->Terminate();
  FReadThread->FOverlapped.event.Reset();
  FReadWanted.Set();
  FReadThread->WaitFor();
  FReadThread.reset();

  // Released, the transmit thread first hands every queued byte to the device.
  FWriteThread->Terminate();
  FWriteThread->FOverlapped.event.Reset();
  if (FControl.load() == ccHard && FlowHoldsTransmitter()) {
    // A write the driver holds by flow control would keep the transmit thread, and so this
    // close, waiting for as long as the far end holds the line. What flow control holds back
    // is discarded at close anyway.
    FComHandle->Purge(serial::kPurgeTxAbort | serial::kPurgeTxClear);
  }
  FWriteWanted.Set();
  FWriteThread->WaitFor();
  FWriteThread.reset();

  // Each notifier performs one last hand-over before it sees the stop request: the last
  // OnDataReceived reports what the receive thread collected above.
  FReadEventThread->Terminate();
  FDataArrived.Set();
  FReadEventThread->WaitFor();
  FReadEventThread.reset();

  FStatusEventThread->Terminate();
  FStatusChanged.Set();
  FStatusEventThread->WaitFor();
  FStatusEventThread.reset();

  FComHandle.reset();
  {
    rt::Locked lock(FInLock);
    FInBuffer.reset();
    FInHead = 0;
    FInCount.store(0);
  }
  {
    rt::Locked lock(FOutLock);
    FOutBuffer.reset();
    FOutHead = 0;
    FOutCount.store(0);
  }
  FOpen = false;
  if (OnClose) OnClose(this);
}

bool TCommPort::FlowHoldsTransmitter() {
  std::uint32_t status = 0;
  if (!FComHandle->ModemStatus(&status)) return false;
  return (status & serial::kMsCtsOn) == 0 || (status & serial::kMsDsrOn) == 0;
}

// --- Counts ----------------------------------------------------------------------------------

unsigned long TCommPort::InBuffFree() {
  rt::Locked lock(FInLock);
  return FInSize - FInCount.load();
}

unsigned long TCommPort::OutBuffFree() {
  rt::Locked lock(FOutLock);
  return FOutSize - FOutCount.load();
}

int TCommPort::OutQueCount() {
  if (!IsEnabled()) return 0;
  std::uint32_t errors = 0;
  serial::ComStat stat;
  FComHandle->ClearErrors(&errors, &stat);
  return static_cast<int>(stat.OutQue);
}

// --- Line settings ---------------------------------------------------------------------------

void TCommPort::ApplySetting(const std::function<void(serial::ControlBlock&)>& change) {
  if (!IsEnabled()) return;
  // A value the driver rejects stays in the property and is not reported.
  FComHandle->GetControlBlock(FCommState);
  change(FCommState);
  FComHandle->SetControlBlock(FCommState);
}

int TCommPort::Baud() const {
  int ordinal = FBaudRate;
  return ordinal >= 0 && ordinal < kRateCount ? kRates[ordinal] : 0;
}

void TCommPort::SetBaud(int value) {
  for (int i = 0; i < kRateCount; ++i) {
    if (kRates[i] == value) {
      SetBaudRate(static_cast<TBaudRate>(i));
      return;
    }
  }
}

void TCommPort::SetBaudRate(TBaudRate value) {
  FBaudRate = value;
  int rate = Baud();
  if (rate == 0) return;  // not a member: nothing the device could take
  ApplySetting([rate](serial::ControlBlock& b) { b.BaudRate = static_cast<std::uint32_t>(rate); });
}

void TCommPort::SetComControl(TComControl value) {
  FControl.store(value);
  if (value > ccHard) return;
  std::uint32_t flags = kControlFlags[value];
  ApplySetting([flags](serial::ControlBlock& b) { b.Flags = flags; });
}

void TCommPort::SetParity(TParity value) {
  FParity = value;
  ApplySetting([value](serial::ControlBlock& b) { b.Parity = static_cast<std::uint8_t>(value); });
}

void TCommPort::SetStopBits(TStopBits value) {
  FStopBits = value;
  ApplySetting([value](serial::ControlBlock& b) { b.StopBits = static_cast<std::uint8_t>(value); });
  BitsWarning();
}

void TCommPort::SetDataBits(unsigned short value) {
  if (value < 5 || value > 8) value = 8;
  FDataBits = value;
  ApplySetting([value](serial::ControlBlock& b) { b.ByteSize = static_cast<std::uint8_t>(value); });
  BitsWarning();
}

void TCommPort::SetXonLim(unsigned short value) {
  FXonLim = value;
  ApplySetting([value](serial::ControlBlock& b) { b.XonLim = value; });
}

void TCommPort::SetXoffLim(unsigned short value) {
  unsigned long cap = FInSize <= kXoffCapLimit ? FInSize : kXoffMax;
  value = static_cast<unsigned short>(std::min<unsigned long>(value, cap));
  FXoffLim = value;
  ApplySetting([value](serial::ControlBlock& b) { b.XoffLim = value; });
}

void TCommPort::SetXonChar(unsigned char value) {
  FXonChar = value;
  ApplySetting([value](serial::ControlBlock& b) { b.XonChar = value; });
}

void TCommPort::SetXoffChar(unsigned char value) {
  FXoffChar = value;
  ApplySetting([value](serial::ControlBlock& b) { b.XoffChar = value; });
}

void TCommPort::SetEventChar(unsigned char value) {
  FEventChar = value;
  ApplySetting([value](serial::ControlBlock& b) { b.EvtChar = value; });
}

void TCommPort::BitsWarning() {
  const char* text = nullptr;
  if (FDataBits == 5) {
    if (FStopBits == sb2_0) text = "Invalid combination (5 data bits with 2 stop bits)";
  } else if (FStopBits == sb1_5) {
    text = "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)";
  }
  if (text != nullptr) ui::MessageBox(text, "COM port warning", ui::kMbOk | ui::kMbIconWarning);
}

// --- Byte input and output -------------------------------------------------------------------

unsigned long TCommPort::PutBlock(const char* data, unsigned long count) {
  if (!IsEnabled()) return 0;
  const auto size = static_cast<std::uint32_t>(FOutSize);
  std::uint32_t head = 0, used = 0;
  {
    rt::Locked lock(FOutLock);
    head = FOutHead;
    used = FOutCount.load();
  }
  auto n = static_cast<std::uint32_t>(std::min<unsigned long>(count, size - used));
  // Only the free region is written, outside the lock; the transmit thread sees the bytes once
  // the count covers them.
  std::uint32_t write = head + used;
  if (write >= size) write -= size;
  std::uint32_t first = std::min(n, size - write);
  if (n > 0) {
    std::memcpy(FOutBuffer.get() + write, data, first);
    std::memcpy(FOutBuffer.get(), data + first, n - first);
  }
  {
    rt::Locked lock(FOutLock);
    FOutCount.fetch_add(n);
  }
  if (n > 0) FWriteWanted.Set();
  return n;
}

unsigned long TCommPort::PutChar(char c) {
  return PutBlock(&c, 1);
}

unsigned long TCommPort::PutString(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  return PutBlock(text, std::strlen(text));
}

unsigned long TCommPort::GetBlock(char* buffer, unsigned long count) {
  if (!IsEnabled() || FInCount.load() == 0) return 0;
  const auto size = static_cast<std::uint32_t>(FInSize);
  std::uint32_t head = 0, used = 0;
  {
    rt::Locked lock(FInLock);
    head = FInHead;
    used = FInCount.load();
  }
  auto n = static_cast<std::uint32_t>(std::min<unsigned long>(count, used));
  std::uint32_t first = std::min(n, size - head);
  if (n > 0) {
    std::memcpy(buffer, FInBuffer.get() + head, first);
    std::memcpy(buffer + first, FInBuffer.get(), n - first);
  }
  {
    rt::Locked lock(FInLock);
    FInCount.fetch_sub(n);
    FInHead += n;
    if (FInHead >= size) FInHead -= size;
  }
  // A receive thread that stopped on a full ring goes on.
  FReadWanted.Set();
  return n;
}

char TCommPort::GetChar() {
  char c = 0;
  GetBlock(&c, 1);
  return c;
}

// The bytes are read straight into the ring's free region, outside FInLock, so that GetBlock is
// never held up by a device call; FCollectLock keeps a second producer (and a flush) out of that
// region until the count covers it.
TCommPort::Collected TCommPort::CollectOnce(serial::Overlapped& overlapped, std::uint32_t* moved) {
  *moved = 0;
  rt::Locked collect(FCollectLock);
  std::uint32_t errors = 0;
  serial::ComStat stat;
  FComHandle->ClearErrors(&errors, &stat);
  const auto size = static_cast<std::uint32_t>(FInSize);
  std::uint32_t head = 0, used = 0;
  {
    rt::Locked lock(FInLock);
    head = FInHead;
    used = FInCount.load();
  }
  // The free region starts at the write position; a region that wraps is filled in two reads,
  // the part up to the end of the storage first.
  const std::uint32_t write = head + used;
  const std::uint32_t start = write < size ? write : write - size;
  const std::uint32_t run = write < size ? size - write : size - used;
  const std::uint32_t wanted = std::min(run, stat.InQue);
  if (wanted == 0) return Collected::kNothing;
  auto* storage = reinterpret_cast<std::uint8_t*>(FInBuffer.get());
  std::uint32_t got = 0;
  // With zero time-outs a read completes at once (Device.h): the lock is never held across a
  // wait.
  if (FComHandle->Read(storage + start, wanted, &got, overlapped) != serial::Io::Done) {
    NoteFailedTransfer();
    return Collected::kFailed;
  }
  if (got == 0) return Collected::kFailed;
  got = std::min(got, wanted);
  {
    rt::Locked lock(FInLock);
    FInCount.fetch_add(got);
  }
  *moved = got;
  return Collected::kMoved;
}

unsigned long TCommPort::CollectReceived() {
  if (!IsEnabled()) return 0;
  unsigned long total = 0;
  std::uint32_t moved = 0;
  while (CollectOnce(FCollectOverlapped, &moved) == Collected::kMoved) total += moved;
  if (total > 0) FDataArrived.Set();
  return total;
}

void TCommPort::FlushInBuffer() {
  rt::Locked collect(FCollectLock);
  if (IsEnabled()) FComHandle->Purge(serial::kPurgeRxAbort | serial::kPurgeRxClear);
  // The head moves to the write position, so the next bytes delivered are ones stored after
  // the flush.
  rt::Locked lock(FInLock);
  std::uint32_t write = FInHead + FInCount.load();
  if (write >= FInSize) write -= static_cast<std::uint32_t>(FInSize);
  FInHead = write;
  FInCount.store(0);
}

void TCommPort::FlushOutBuffer() {
  if (IsEnabled()) FComHandle->Purge(serial::kPurgeTxAbort | serial::kPurgeTxClear);
  rt::Locked lock(FOutLock);
  FWriteWanted.Reset();
  std::uint32_t write = FOutHead + FOutCount.load();
  if (write >= FOutSize) write -= static_cast<std::uint32_t>(FOutSize);
  FOutHead = write;
  FOutCount.store(0);
  ++FOutFlushes;
}

// --- Modem lines and break -------------------------------------------------------------------

void TCommPort::SetDTR(bool value) {
  if (!FOpen) {
    FDTR = value;
    return;
  }
  if (FComHandle->EscapeFunction(value ? serial::Escape::SetDtr : serial::Escape::ClrDtr))
    FDTR = value;
}

void TCommPort::SetRTS(bool value) {
  if (!FOpen) {
    FRTS = value;
    return;
  }
  if (FComHandle->EscapeFunction(value ? serial::Escape::SetRts : serial::Escape::ClrRts))
    FRTS = value;
}

namespace {
// A line change on whatever device is there, as the platform call would fail on a closed handle.
bool Escape(serial::Device* device, serial::Escape function) {
  if (device == nullptr) {
    serial::SetLastError(serial::kErrorInvalidHandle);
    return false;
  }
  return device->EscapeFunction(function);
}
}  // namespace

bool TCommPort::PowerOn() {
  bool dtr = Escape(FComHandle.get(), serial::Escape::SetDtr);
  bool rts = Escape(FComHandle.get(), serial::Escape::SetRts);
  FRTS = true;
  FDTR = true;
  return dtr && rts;
}

bool TCommPort::PowerOff() {
  bool dtr = Escape(FComHandle.get(), serial::Escape::ClrDtr);
  bool rts = Escape(FComHandle.get(), serial::Escape::ClrRts);
  FRTS = false;
  FDTR = false;
  return dtr && rts;
}

bool TCommPort::SetBreak(bool on) {
  if (!FOpen) return false;
  return FComHandle->EscapeFunction(on ? serial::Escape::SetBreak : serial::Escape::ClrBreak);
}

bool TCommPort::SendBreak(unsigned short ticks) {
  bool set = IsEnabled() && SetBreak(true);
  rt::Sleep(static_cast<std::uint32_t>(ticks) * kBreakTickMs);
  bool cleared = IsEnabled() && SetBreak(false);
  return set && cleared;
}

bool TCommPort::GetModemState(int line) {
  if (line < 1 || line > 4 || !IsEnabled()) return false;
  std::uint32_t status = 0;
  if (!FComHandle->ModemStatus(&status)) return false;
  return (status & kModemBits[line]) != 0;
}
