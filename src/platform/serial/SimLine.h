// The simulated serial device: an in-memory null-modem cable per port number whose far end is a
// peer object (the simulated meter, or a test). Bytes take their wire time at the configured rate
// (start bit, data bits, parity bit, stop bits: 10 bits a byte at 8N1, so 1.0417 ms at 9600
// baud); the far end drives CTS, DSR, DCD and RI, sends breaks and line errors. Runs on either
// runtime; everything it schedules goes through rt::Runtime::ScheduleAt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/serial/Device.h"
#include "platform/serial/WireTrace.h"

namespace serial {

class SimLine;

// The peer at the far end. Every call comes from the runtime's scheduled-callback context, one
// at a time (in real time too), in the order things happened on the line: a change the program
// makes is told at the instant it was made, once the program's threads wait. Calls must not
// block; to answer later, schedule with the runtime. A peer may call its SimLine from them.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // The program opened or closed its end. Closing lowers DTR, RTS and break first (told
  // before Closed); bytes the driver had accepted still arrive after it.
  virtual void Opened(SimLine& /*line*/) {}
  virtual void Closed(SimLine& /*line*/) {}
  // A byte from the program has arrived whole (its stop bit is over).
  virtual void ByteArrived(SimLine& line, std::uint8_t byte) = 0;
  // The program changed DTR or RTS (the new levels), or its break.
  virtual void LinesChanged(SimLine& /*line*/, bool /*dtr*/, bool /*rts*/) {}
  virtual void BreakChanged(SimLine& /*line*/, bool /*on*/) {}
};

// One port number's line. Lives for the backend's lifetime, across opens of the port.
class SimLine {
 public:
  virtual ~SimLine() = default;

  // All calls: any thread, scheduled callbacks included; none blocks.
  //
  // Far end to program. Bytes are queued at the far end's transmitter and go out one after
  // another, each taking its wire time; bytes sent while the port is closed are lost on arrival.
  // A byte that arrives with the receive queue full is dropped and flags kCeRxOver.
  virtual void Send(std::uint8_t byte) = 0;
  void Send(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) Send(b);
  }
  virtual void SetCts(bool on) = 0;
  virtual void SetDsr(bool on) = 0;
  virtual void SetDcd(bool on) = 0;
  virtual void SetRing(bool on) = 0;
  // Queued like a byte: the break starts when the far transmitter is free and holds the line
  // for `duration` (kEvBreak and kCeBreak at its start).
  virtual void SendBreak(rt::Micros duration) = 0;
  // Flags line errors on an open port at once: kCeFrame, kCeRxParity, kCeOverrun raise kEvErr.
  virtual void InjectLineError(std::uint32_t ce_flags) = 0;

  // The adapter is pulled out: every call on the open handle fails with kErrorDeviceRemoved
  // (pending transfers too), the far end is told the port closed, and the number cannot be
  // opened until Plug().
  virtual void Unplug() = 0;
  virtual void Plug() = 0;

  // The program's side, as the far end sees it.
  virtual bool IsOpen() const = 0;
  virtual bool Dtr() const = 0;
  virtual bool Rts() const = 0;
  virtual ControlBlock Settings() const = 0;  // as last set by the program
  virtual rt::Micros ByteTime() const = 0;    // wire time of one byte at the current settings

  virtual int Number() const = 0;
};

class SimBackend final : public Backend {
 public:
  using FarEndFactory = std::function<std::unique_ptr<FarEnd>(int number)>;

  // `trace` (optional, not owned) records every port's wire.
  explicit SimBackend(WireTrace* trace = nullptr);
  ~SimBackend() override;

  // The line of port `number`, created on first use.
  SimLine& Line(int number);
  // Attaches a peer to one port number (replacing any other), or a factory that makes one for
  // every port number as it is first used.
  void Attach(int number, std::unique_ptr<FarEnd> far_end);
  void AttachAll(FarEndFactory factory);
  FarEnd* Peer(int number);
  // A port that cannot be opened (absent, or held by another program).
  void SetOpenable(int number, bool openable);

  // Any thread. COM1 to COM256 exist; a second open of an open number fails with
  // kErrorAccessDenied, an absent or unopenable one with kErrorFileNotFound. The backend must
  // outlive the devices it opened.
  std::unique_ptr<Device> Open(int number) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace serial
