// SPDX-License-Identifier: GPL-3.0-or-later
// The service link: wake-up on the modem lines, single-byte reads and writes, release. Every
// operation blocks the calling thread (a session's thread) for its fixed time; none waits for an
// answer or checks one. The port is used only from that thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "commport/CommPort.h"
#include "link/MeterMemory.h"
#include "platform/rt/Runtime.h"

class ServiceLink {
 public:
  // The fixed length of each operation with the port open (the pauses between its bytes).
  static constexpr rt::Micros kOpenLinkTime = rt::Ms(4200);
  static constexpr rt::Micros kReadTime = rt::Ms(140);
  static constexpr rt::Micros kWriteTime = rt::Ms(300);
  static constexpr rt::Micros kCloseLinkTime = rt::Ms(4800);

  explicit ServiceLink(TCommPort& port) : port_(port) {}

  // Opens `port` afresh (closing what is open) and wakes the meter: DTR on, RTS off 200 ms, on
  // 2500 ms, off 1500 ms. 4200 ms whether the open succeeded or not.
  void OpenLink(int port);
  // Request 0x88 / 0x99 and the address; the third byte of the answer. 140 ms with the port
  // open; 0 at once without. Fewer than three bytes read as 0, never as the link-check value.
  std::uint8_t ReadSetting(int address);
  std::uint8_t ReadCounter(int address);
  // 0xEE, the address, the value; 300 ms with the port open, else nothing.
  void WriteSetting(int address, int value);
  // Leaves the service exchange into a stream: `mode` into the mode register, then the end byte.
  // The port stays open for what the meter streams. 300 ms with the port open, else nothing.
  void StartStream(int mode);
  // Wakes the meter itself, writes `release_value` into the mode register, sends the end byte
  // and closes the port (which still sends the queued end byte). 4800 ms in every case.
  void CloseLink(int port, int release_value);

  // The 22 reads of the device record, in order; `step(k)` is told after read k (1..22).
  std::array<std::uint8_t, kDeviceRecordReads> ReadDeviceRecord(
      const std::function<void(int)>& step);

  TCommPort& Port() { return port_; }
  // Reads since the last wake-up that got an answer (a byte or more within the read's time): 0
  // after a run start's 22 reads tells a meter that does not answer from one that answers
  // something else.
  int AnsweredReads() const { return answered_reads_; }

 private:
  std::uint8_t Read(char request, int address);
  void Begin(bool afresh);
  void Step(std::uint32_t milliseconds);

  // A read or write this soon after the previous operation's last pause continues its count.
  static constexpr rt::Micros kFollowsAtOnce = rt::Ms(50);
  TCommPort& port_;
  rt::Micros next_ = 0;  // the instant the last pause ended
  int answered_reads_ = 0;
};
