// SPDX-License-Identifier: GPL-3.0-or-later
// TCommPort: one serial port of the PC, opened by number, with line settings, flow control and
// modem lines, and non-blocking byte input and output through two rings served by three device
// threads (TWriteThread, TReadThread, TStatusThread). Two notifier threads (TReadEventThread,
// TStatusEventThread) raise the data and line events on the main thread.
//
// Threading contract:
// - Everything here is called from the thread that uses the component (the main thread in this
//   program), except the counts and line flags, which any thread may read.
// - PutBlock, PutChar, PutString, GetBlock, GetChar, the flushes and the getters never wait for
//   the device; they take a ring lock only for a few words. CollectReceived and FlushInBuffer
//   also take the receive lock, which a receive thread's collect holds across a device read
//   that never waits.
// - OpenPort and ClosePort block: closing waits for the five threads to end, and while it waits
//   the main thread runs the notifiers' hand-overs, so OnDataReceived and the line events can run
//   inside a close (before OnClose).
// - SendBreak blocks the caller for ticks x 55 ms. BitsWarning shows a modal box.
// - Handlers (On*) run on the main thread one at a time. A handler may use the byte interface
//   and read the counts; it must not close the port nor write ComNumber, InSize or OutSize
//   (they close it): the close would wait for the notifier that is waiting for the handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/rt/Sync.h"
#include "platform/serial/Device.h"
#include "platform/ui/Component.h"

class TWriteThread;
class TReadThread;
class TStatusThread;
class TReadEventThread;
class TStatusEventThread;

enum TBaudRate : std::uint8_t {
  cbr110,
  cbr300,
  cbr600,
  cbr1200,
  cbr2400,
  cbr4800,
  cbr9600,
  cbr14400,
  cbr19200,
  cbr38400,
  cbr56000,
  cbr57600,
  cbr115200,
  cbr128000,
  cbr256000
};

enum TComControl : std::uint8_t { ccNone, ccSoft, ccHard };

enum TParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };

enum TStopBits : std::uint8_t { sb1_0, sb1_5, sb2_0 };

// Member n stands for comm-mask bit 1 << n.
enum TEventState : std::uint8_t {
  evRxChar,
  evRxEventChar,
  evTxEmpty,
  evCTS,
  evDSR,
  evRlsd,
  evBreak,
  evError,
  evRing
};

// A set of TEventState: nine member bits, bit n for the member of ordinal n, so Bits() is the
// comm mask the set selects.
class TEventStates {
 public:
  static constexpr std::uint16_t kAll = 0x1FF;

  constexpr TEventStates() = default;
  constexpr TEventStates(std::initializer_list<TEventState> members) {
    for (TEventState m : members) bits_ |= Bit(m);
  }
  static constexpr TEventStates FromBits(std::uint16_t bits) {
    TEventStates s;
    s.bits_ = bits & kAll;
    return s;
  }

  constexpr std::uint16_t Bits() const { return bits_; }
  constexpr bool Contains(TEventState m) const { return (bits_ & Bit(m)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TEventStates& Include(TEventState m) {
    bits_ |= Bit(m);
    return *this;
  }
  constexpr TEventStates& Exclude(TEventState m) {
    bits_ &= static_cast<std::uint16_t>(~Bit(m));
    return *this;
  }
  constexpr bool operator==(const TEventStates&) const = default;

 private:
  static constexpr std::uint16_t Bit(TEventState m) {
    return static_cast<std::uint16_t>((1u << m) & kAll);
  }
  std::uint16_t bits_ = 0;
};

using TNotifyEvent = std::function<void(ui::TObject* Sender)>;
using TErrorEvent = std::function<void(ui::TObject* Sender, int Error)>;
using TDataReceivedEvent = std::function<void(ui::TObject* Sender, std::uint32_t Count)>;
using TOpenEvent = std::function<void(ui::TObject* Sender, int Error)>;

class TCommPort : public ui::TComponent {
 public:
  // Sets the initial values; opens nothing.
  explicit TCommPort(ui::TComponent* owner);
  // Closes the port first (raising OnClose if it was open).
  ~TCommPort() override;

  // --- Opening and closing -------------------------------------------------------------------
  int ComNumber() const { return FComNumber; }
  // Closes an open port (OnClose) and stores the number; never reopens.
  void SetComNumber(int value);
  // True only after a successful open.
  bool Open() const { return FOpen; }
  // Runs OpenPort (true) or ClosePort (false) when the value differs from Open.
  void SetOpen(bool value);
  // A port that cannot be opened leaves Open false and raises nothing. OnOpen comes last, with
  // the calling thread's last-error code.
  void OpenPort();
  // Sends what the output ring holds (unless CTS holds it back under ccHard), collects what the
  // driver holds, raises the last OnDataReceived, then OnClose. Blocks until the threads ended.
  void ClosePort();
  // True while a device is open; the byte and device calls test this.
  bool IsEnabled() const { return FComHandle != nullptr; }
  // A transfer on the open device failed because the device went away (a hang-up, an adapter
  // pulled out) since the port was opened. Any thread.
  bool DeviceLost() const { return FDeviceLost.load(); }

  // --- Rings ---------------------------------------------------------------------------------
  unsigned long InSize() const { return FInSize; }
  // On an open port: OnClose, then OnOpen with empty rings of the new size.
  void SetIBuffSize(unsigned long value);
  unsigned long OutSize() const { return FOutSize; }
  void SetOBuffSize(unsigned long value);

  // Any thread. Counts are 0 while closed, so the free values equal the sizes.
  unsigned long InBuffFree();
  unsigned long InBuffUsed() const { return FInCount.load(); }
  unsigned long OutBuffFree();
  unsigned long OutBuffUsed() const { return FOutCount.load(); }
  // Bytes still in the driver's transmit queue (clears the device's error flags); 0 if closed.
  int OutQueCount();
  unsigned long GetInBuffFree() { return InBuffFree(); }
  unsigned long GetInBuffUsed() const { return InBuffUsed(); }
  unsigned long GetOutBuffFree() { return OutBuffFree(); }
  unsigned long GetOutBuffUsed() const { return OutBuffUsed(); }
  int GetOutQueCount() { return OutQueCount(); }

  // --- Line settings: stored, and applied at once to an open device ---------------------------
  int Baud() const;  // 0 when the stored BaudRate is not a member
  int GetBaud() const { return Baud(); }
  // A value that is not one of the fifteen rates is ignored.
  void SetBaud(int value);
  TBaudRate BaudRate() const { return FBaudRate; }
  void SetBaudRate(TBaudRate value);
  TComControl Control() const { return FControl.load(); }
  void SetComControl(TComControl value);
  TParity Parity() const { return FParity; }
  void SetParity(TParity value);
  TStopBits StopBits() const { return FStopBits; }
  // Then BitsWarning.
  void SetStopBits(TStopBits value);
  unsigned short DataBits() const { return FDataBits; }
  // Outside 5..8 stores 8. Then BitsWarning.
  void SetDataBits(unsigned short value);
  // Only stored; takes effect at the next open.
  TEventStates MonitorEvents() const { return FMonitorEvents; }
  void SetMonitorEvents(TEventStates value) { FMonitorEvents = value; }
  unsigned short XonLim() const { return FXonLim; }
  void SetXonLim(unsigned short value);
  unsigned short XoffLim() const { return FXoffLim; }
  // Capped to InSize when InSize <= 65353, else to 65535.
  void SetXoffLim(unsigned short value);
  unsigned char XonChar() const { return FXonChar; }
  void SetXonChar(unsigned char value);
  unsigned char XoffChar() const { return FXoffChar; }
  void SetXoffChar(unsigned char value);
  unsigned char EventChar() const { return FEventChar; }
  void SetEventChar(unsigned char value);

  // Shows "COM port warning" for a data-bit and stop-bit combination the line cannot carry.
  void BitsWarning();

  // --- Byte input and output (never wait) ------------------------------------------------------
  // Queues as many leading bytes as the output ring has room for; returns how many (0 closed).
  unsigned long PutBlock(const char* data, unsigned long count);
  unsigned long PutChar(char c);
  // Up to the terminating zero; an empty text queues nothing.
  unsigned long PutString(const char* text);
  // Copies up to `count` of the oldest received bytes; 0 (buffer untouched) when none or closed.
  unsigned long GetBlock(char* buffer, unsigned long count);
  // 0 when nothing has arrived.
  char GetChar();
  // Moves what the driver has already received into the input ring on the calling thread, as
  // the receive thread does when it is woken: a caller about to judge what arrived need not
  // count on that thread having run (under load it may not have). Never waits for bytes; waits
  // only for the receive lock, while the receive thread finishes a collect under way. Returns
  // how many bytes it moved (0 when closed); OnDataReceived follows as for any arrival.
  unsigned long CollectReceived();
  bool CharReady() const { return FInCount.load() > 0; }
  // Discards the driver's receive queue and the input ring. A collect under way ends first, so
  // nothing it took from the driver before the purge reaches the ring after it.
  void FlushInBuffer();
  // Discards the driver's transmit queue and the output ring.
  void FlushOutBuffer();

  // --- Modem lines and break -----------------------------------------------------------------
  bool DTR() const { return FDTR; }
  // Open port: the line changes at once, DTR keeps its value if that fails. Closed: stored.
  void SetDTR(bool value);
  bool RTS() const { return FRTS; }
  void SetRTS(bool value);
  // Last seen input levels (comm-event thread); false while closed. Any thread.
  bool CTS() const { return FCTS.load(); }
  bool DSR() const { return FDSR.load(); }
  bool DCD() const { return FDCD.load(); }
  bool Ring() const { return FRing.load(); }
  // Raise (lower) DTR then RTS without testing Open; the properties follow whatever the calls
  // return. True when both line changes succeeded.
  bool PowerOn();
  bool PowerOff();
  // False when the port is not open, else whether the line change succeeded.
  bool SetBreak(bool on);
  // Holds the break for ticks x 55 ms, sleeping on the calling thread (also when closed). True
  // when a device was open and both line changes succeeded.
  bool SendBreak(unsigned short ticks);
  // Line 1 CTS, 2 DSR, 3 RING, 4 DCD, asked from the device now; false for other lines or closed.
  bool GetModemState(int line);

  // --- Events (main thread) ------------------------------------------------------------------
  TNotifyEvent OnCTSSignal;
  TNotifyEvent OnDCDSignal;
  TNotifyEvent OnDSRSignal;
  TNotifyEvent OnRxDSignal;
  TNotifyEvent OnTxDSignal;
  TNotifyEvent OnRingSignal;
  TNotifyEvent OnBreakSignal;
  TNotifyEvent OnRxEventSignal;
  TErrorEvent OnErrorSignal;
  // Count = InBuffUsed when the handler runs (0 when the bytes were taken meanwhile).
  TDataReceivedEvent OnDataReceived;
  TOpenEvent OnOpen;
  TNotifyEvent OnClose;

 private:
  friend class TWriteThread;
  friend class TReadThread;
  friend class TStatusThread;
  friend class TReadEventThread;
  friend class TStatusEventThread;

  // Whether the device's CTS or DSR input is low, so that ccHard holds its transmitter.
  bool FlowHoldsTransmitter();
  // Applies one control-block field to an open device (read, change, write back).
  void ApplySetting(const std::function<void(serial::ControlBlock&)>& change);

  // One read of what the driver holds into the input ring's free region (the part up to the end
  // of the storage first), under FCollectLock; the receive thread and CollectReceived share it.
  enum class Collected : std::uint8_t {
    kMoved,    // `*moved` bytes (at least one) went into the ring; there may be more
    kNothing,  // the driver holds nothing, or the ring has no room
    kFailed,   // the read failed (noted for DeviceLost) or moved nothing
  };
  Collected CollectOnce(serial::Overlapped& overlapped, std::uint32_t* moved);

  // Declared first so that they go last. Order: FCollectLock before FInLock; FOutLock alone.
  rt::CriticalSection FCollectLock;
  rt::CriticalSection FOutLock;
  rt::CriticalSection FInLock;

  std::unique_ptr<serial::Device> FComHandle;  // null: no device open
  serial::ControlBlock FCommState;

  int FComNumber = 2;
  TBaudRate FBaudRate = cbr9600;
  TParity FParity = paNone;
  std::atomic<TComControl> FControl{ccNone};  // read by the transmit and comm-event threads
  TStopBits FStopBits = sb1_0;
  unsigned short FDataBits = 8;
  TEventStates FMonitorEvents{evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing};
  unsigned short FXonLim = 0;
  unsigned short FXoffLim = 1024;
  unsigned char FXonChar = 0x11;
  unsigned char FXoffChar = 0x13;
  unsigned char FEventChar = 0;

  std::unique_ptr<TReadThread> FReadThread;
  std::unique_ptr<TWriteThread> FWriteThread;
  std::unique_ptr<TStatusThread> FStatusThread;
  std::unique_ptr<TReadEventThread> FReadEventThread;
  std::unique_ptr<TStatusEventThread> FStatusEventThread;

  bool FDTR = false;
  bool FRTS = false;
  // Written by the comm-event thread while open, read anywhere.
  std::atomic<bool> FCTS{false};
  std::atomic<bool> FDSR{false};
  std::atomic<bool> FDCD{false};
  std::atomic<bool> FRing{false};
  std::atomic<std::uint32_t> FLastEvents{0};
  std::atomic<bool> FDeviceLost{false};  // set by the device threads, cleared by OpenPort
  // The device threads call this after a failed transfer (LastError of the calling thread).
  void NoteFailedTransfer();

  rt::Event FReadWanted{"FReadWanted", rt::Event::Mode::Auto};
  rt::Event FWriteWanted{"FWriteWanted", rt::Event::Mode::Manual};
  rt::Event FDataArrived{"FDataArrived", rt::Event::Mode::Auto};
  rt::Event FStatusChanged{"FStatusChanged", rt::Event::Mode::Auto};

  bool FOpen = false;

  // Output ring: producer PutBlock, consumer TWriteThread. Head and count change under FOutLock.
  std::unique_ptr<char[]> FOutBuffer;
  unsigned long FOutSize = 2048;
  std::uint32_t FOutHead = 0;
  std::atomic<std::uint32_t> FOutCount{0};
  // Raised by FlushOutBuffer under FOutLock: a write the transmit thread started before the flush
  // is not accounted against the emptied ring.
  std::uint32_t FOutFlushes = 0;

  // Input ring: producers TReadThread and CollectReceived, one at a time under FCollectLock
  // (which FlushInBuffer holds too); consumer GetBlock. Head and count change under FInLock.
  std::unique_ptr<char[]> FInBuffer;
  unsigned long FInSize = 4096;
  std::uint32_t FInHead = 0;
  std::atomic<std::uint32_t> FInCount{0};
  // CollectReceived's own record of its reads (the receive thread has one of its own).
  serial::Overlapped FCollectOverlapped{"CollectReceived overlapped"};
};
