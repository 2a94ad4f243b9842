// A serial::SimLine over a real terminal: it drives a FarEnd (the simulated meter) from a serial
// device or from the master of a pseudo-terminal, in real time, so that a program at the other
// end of a cable, or of the pty, finds the far end there.
//
// From the line to the far end, each call as one runtime callback, in the order it happened:
//   ByteArrived    each byte as it is read, at its arrival
//   LinesChanged   a serial device: the program's DTR and RTS, as this end's DSR and CTS (a
//                  null-modem cable), sampled with TIOCMGET every 20 ms
//   Opened/Closed  a pty: the slave opened, and its last close (the master hangs up then)
// From the far end to the line: Send paces the bytes as a 9600-baud line would, byte k of a
// train handed to the driver k x 1041.67 us after the first; a pty, which has no wire, then
// delivers them at that pace. Bytes sent while a pty's slave is closed are lost, as on a cable
// whose port is closed. SetCts and SetDsr drive this end's RTS and DTR on a device; DCD, RI,
// breaks and line errors have no wire here and are ignored.
//
// A pty has no modem lines; nor has a device whose driver refuses TIOCMGET (HasModemLines):
// the far end must then wake by other means (SimulatedMeter::Wake::kOnFirstByte). On a pty the
// instant of a close is seen only through the hang-up: a close and reopen quicker than the
// serving thread's wake-up may pass unseen, and bytes sent in the instant of a close reach the
// next open.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/serial/PosixWaker.h"
#include "platform/serial/SimLine.h"

namespace meter {

class TtyLine final : public serial::SimLine {
 public:
  enum class Kind {
    kDevice,     // a serial device (raw, 9600 8N1): a hang-up or an error means it is gone
    kPtyMaster,  // a pty's master: a hang-up means the slave is closed, until it is reopened
  };
  enum class Outcome { kStopped, kDeviceLost };

  // `fd`: open and non-blocking, not owned; it must stay open as long as the line. Needs the
  // real runtime. Never blocks.
  TtyLine(int fd, Kind kind);
  // Far-end calls not yet made are dropped. The far end must be gone first: it may hold the line.
  ~TtyLine() override;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  // Whether the program's DTR and RTS reach the far end. Any thread.
  bool HasModemLines() const { return has_lines_; }

  // Serves the line on the calling thread until `stop_fd` turns readable (kStopped) or the
  // device is gone (kDeviceLost, *error = its errno). Blocks in ppoll() meanwhile; it wakes only
  // for bytes, for paced sends, every 20 ms on a device with lines, and every 100 ms while a
  // pty's slave is closed (the hang-up stays readable until the reopen, so it cannot be waited
  // for). `far_end` must outlive the call; after it returns no more calls reach it. Once only.
  Outcome Serve(serial::FarEnd& far_end, int stop_fd, int* error);

  // SimLine: any thread; none blocks.
  void Send(std::uint8_t byte) override;
  using SimLine::Send;
  void SetCts(bool on) override;
  void SetDsr(bool on) override;
  void SetDcd(bool) override {}
  void SetRing(bool) override {}
  void SendBreak(rt::Micros) override {}
  void InjectLineError(std::uint32_t) override {}
  // A real line is unplugged by hand.
  void Unplug() override {}
  void Plug() override {}
  bool IsOpen() const override { return open_; }
  bool Dtr() const override { return dtr_; }
  bool Rts() const override { return rts_; }
  serial::ControlBlock Settings() const override { return serial::ControlBlock{}; }
  rt::Micros ByteTime() const override;
  int Number() const override { return 1; }

 private:
  struct Relay;
  struct Pending {
    rt::Micros due;
    std::uint8_t byte;
  };

  // Each returns false when the terminal hung up or failed (*error: its errno).
  bool Receive(int* error);
  bool Transmit(int* error);
  bool SampleLines(int* error);

  void Deliver(std::function<void(serial::FarEnd&)> call);  // as one runtime callback
  void SetOpen(bool open);                                  // a pty's slave opened or closed
  bool HungUp() const;                                      // a pty: is the master hung up now?
  void SetOwnLine(int line, bool on);
  Outcome Loop(int stop_fd, int* error);

  const int fd_;
  const Kind kind_;
  bool has_lines_ = false;
  std::atomic<bool> open_;
  std::atomic<bool> dtr_{false}, rts_{false};
  std::shared_ptr<Relay> relay_;
  serial::posix::PosixWaker waker_;

  std::mutex tx_mutex_;  // guards the members below
  std::deque<Pending> tx_;
  rt::Micros train_start_ = 0;
  std::int64_t train_bytes_ = 0;
  bool blocked_ = false;  // the driver took no more: wait for POLLOUT
};

}  // namespace meter
