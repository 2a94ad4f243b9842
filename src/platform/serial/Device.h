// SPDX-License-Identifier: GPL-3.0-or-later
// The serial device API: the comm services the serial port component is written against, with
// their semantics and names of our own. A Device is one open, exclusive handle to one port.
//
// Overlapped transfers: Read, Write and WaitEvent either complete at once (Io::Done) or start a
// transfer that completes later (Io::Pending); Result() collects it, blocking when asked to.
// Each thread uses its own Overlapped record. Every blocking call goes through the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rt/Sync.h"

namespace serial {

// Control block flag word (bit-field word of the device control block).
inline constexpr std::uint32_t kBinary = 0x0001;
inline constexpr std::uint32_t kParityCheck = 0x0002;
inline constexpr std::uint32_t kOutxCtsFlow = 0x0004;
inline constexpr std::uint32_t kOutxDsrFlow = 0x0008;
inline constexpr std::uint32_t kDtrControlMask =
    0x0030;  // 0x00 disable, 0x10 enable, 0x20 handshake
inline constexpr std::uint32_t kDtrControlEnable = 0x0010;
inline constexpr std::uint32_t kDtrControlHandshake = 0x0020;
inline constexpr std::uint32_t kOutX = 0x0100;
inline constexpr std::uint32_t kInX = 0x0200;
inline constexpr std::uint32_t kRtsControlMask =
    0x3000;  // 0x0000 disable, 0x1000 enable, 0x2000 handshake
inline constexpr std::uint32_t kRtsControlEnable = 0x1000;
inline constexpr std::uint32_t kRtsControlHandshake = 0x2000;

// Parity codes and stop-bit codes of the control block.
enum : std::uint8_t {
  kNoParity = 0,
  kOddParity = 1,
  kEvenParity = 2,
  kMarkParity = 3,
  kSpaceParity = 4
};
enum : std::uint8_t { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };

struct ControlBlock {
  std::uint32_t BaudRate = 9600;
  std::uint32_t Flags = kBinary;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 8;
  std::uint8_t Parity = kNoParity;
  std::uint8_t StopBits = kOneStopBit;
  std::uint8_t XonChar = 0x11;
  std::uint8_t XoffChar = 0x13;
  std::uint8_t EvtChar = 0;
  bool operator==(const ControlBlock&) const = default;
};

// Comm event mask bits.
inline constexpr std::uint32_t kEvRxChar = 0x0001;
inline constexpr std::uint32_t kEvRxFlag = 0x0002;
inline constexpr std::uint32_t kEvTxEmpty = 0x0004;
inline constexpr std::uint32_t kEvCts = 0x0008;
inline constexpr std::uint32_t kEvDsr = 0x0010;
inline constexpr std::uint32_t kEvRlsd = 0x0020;
inline constexpr std::uint32_t kEvBreak = 0x0040;
inline constexpr std::uint32_t kEvErr = 0x0080;
inline constexpr std::uint32_t kEvRing = 0x0100;

// Modem status bits.
inline constexpr std::uint32_t kMsCtsOn = 0x10;
inline constexpr std::uint32_t kMsDsrOn = 0x20;
inline constexpr std::uint32_t kMsRingOn = 0x40;
inline constexpr std::uint32_t kMsRlsdOn = 0x80;

// Line error bits reported by ClearErrors.
inline constexpr std::uint32_t kCeRxOver = 0x01;
inline constexpr std::uint32_t kCeOverrun = 0x02;
inline constexpr std::uint32_t kCeRxParity = 0x04;
inline constexpr std::uint32_t kCeFrame = 0x08;
inline constexpr std::uint32_t kCeBreak = 0x10;

// Purge flags.
inline constexpr std::uint32_t kPurgeTxAbort = 0x1;
inline constexpr std::uint32_t kPurgeRxAbort = 0x2;
inline constexpr std::uint32_t kPurgeTxClear = 0x4;
inline constexpr std::uint32_t kPurgeRxClear = 0x8;

enum class Escape { SetRts, ClrRts, SetDtr, ClrDtr, SetBreak, ClrBreak };

// Error codes kept per thread (LastError), as the component reads them.
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorIoIncomplete = 996;  // Result(wait = false) on a pending one
inline constexpr std::uint32_t kErrorDeviceRemoved = 1617;

std::uint32_t LastError();
void SetLastError(std::uint32_t code);

struct ComStat {
  std::uint32_t InQue = 0;   // bytes received by the driver, not yet read
  std::uint32_t OutQue = 0;  // bytes not yet sent
};

// Zero time-outs: a read returns at once with what has arrived.
struct Timeouts {
  std::uint32_t ReadInterval = 0, ReadMultiplier = 0, ReadConstant = 0;
  std::uint32_t WriteMultiplier = 0, WriteConstant = 0;
};

class Device;

// One thread's record of its overlapped transfer. Its event (manual-reset) is set when a pending
// transfer completes. The device keeps its own bookkeeping in `state`.
struct Overlapped {
  explicit Overlapped(std::string name) : event(std::move(name), rt::Event::Mode::Manual) {}
  rt::Event event;
  std::shared_ptr<void> state;  // owned by the device while a transfer is pending
};

enum class Io { Done, Pending, Failed };

class Device {
 public:
  virtual ~Device() = default;  // closes the handle; pending transfers fail

  // All calls: any thread; none blocks except Result with wait = true. A false return or
  // Io::Failed sets LastError.
  virtual bool SetupQueues(std::uint32_t in_size, std::uint32_t out_size) = 0;
  virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
  virtual bool GetControlBlock(ControlBlock& block) = 0;
  virtual bool SetControlBlock(const ControlBlock& block) = 0;

  // Selects the events WaitEvent reports. Completes a pending WaitEvent with mask 0.
  virtual bool SetEventMask(std::uint32_t mask) = 0;
  // Completes with the events of the mask that occurred since the last completed wait (at once
  // when some already have), otherwise pends until one occurs. `*events` is written on
  // completion (also for a pending wait, when it completes).
  virtual Io WaitEvent(std::uint32_t* events, Overlapped& ov) = 0;

  // Zero time-outs: moves at most `count` of the bytes already received; may move 0. Completes
  // at once (Done or Failed, never Pending), so a caller may hold a lock of its own across it.
  virtual Io Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved,
                  Overlapped& ov) = 0;
  // Hands bytes to the driver; pends while the transmit queue is full or flow control holds.
  virtual Io Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
                   Overlapped& ov) = 0;
  // Collects a pending transfer: true with the bytes moved when it succeeded. With wait = true
  // blocks until it completes (a purge or closing aborts it: false, kErrorOperationAborted).
  virtual bool Result(Overlapped& ov, std::uint32_t* moved, bool wait) = 0;

  // Returns and clears the line error flags; `stat` gets the queue counts.
  virtual bool ClearErrors(std::uint32_t* errors, ComStat* stat) = 0;
  virtual bool Purge(std::uint32_t flags) = 0;
  virtual bool EscapeFunction(Escape function) = 0;
  virtual bool ModemStatus(std::uint32_t* status) = 0;

  // For traces and messages: "COM1".
  virtual const std::string& Name() const = 0;
};

// Opens port `number` exclusively; null when it cannot be opened (LastError tells why). Which
// backend answers is chosen once per process (or test) with SetBackend.
std::unique_ptr<Device> OpenPort(int number);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<Device> Open(int number) = 0;
};

// Installs the backend that OpenPort uses (the POSIX backend for real devices, SimBackend for
// the simulated ones); with none installed every open fails. Not thread-safe: call before any
// port is opened.
void SetBackend(Backend* backend);

}  // namespace serial
