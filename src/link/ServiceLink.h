// SPDX-License-Identifier: GPL-3.0-or-later
// The service link: wake-up on the modem lines, single-byte reads and writes, release. Every
// operation blocks the calling thread (a session's thread) for its fixed time; none waits for an
// answer. A read judges the answer it finds when its pause is over (Answer). The port is used
// only from that thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "commport/CommPort.h"
#include "link/MeterMemory.h"
#include "platform/rt/Runtime.h"

// How the answer to a read came, by the end of the read's pause.
enum class Answer : std::uint8_t {
  kWhole,    // three bytes or more, the first two the request byte and the address
  kMissing,  // fewer than three bytes (none, or not all of them), or the port was not open
  kGarbled,  // three bytes or more whose first two do not echo the request
};

struct Reading {
  std::uint8_t value = 0;  // the third byte when three came (whole or garbled), else 0
  Answer answer = Answer::kMissing;
};

// The 22 reads of the device record.
struct DeviceReadout {
  std::array<std::uint8_t, kDeviceRecordReads> raw{};  // each read's Reading::value, in order
  Answer answer = Answer::kWhole;  // kWhole, or the answer of the first read that was not whole
};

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
  // Request 0x88 / 0x99 and the address; the answer as it stands 100 ms after the address byte.
  // 140 ms with the port open; missing at once without. Fewer than three bytes read as 0, never
  // as the link-check value. Bytes the driver already holds then count, whether or not the
  // port's receive thread has moved them yet.
  Reading ReadSetting(int address);
  Reading ReadCounter(int address);
  // 0xEE, the address, the value; 300 ms with the port open, else nothing.
  void WriteSetting(int address, int value);
  // Leaves the service exchange into a stream: `mode` into the mode register, then the end byte.
  // The port stays open for what the meter streams. 300 ms with the port open, else nothing.
  void StartStream(int mode);
  // Wakes the meter itself, writes `release_value` into the mode register, sends the end byte
  // and closes the port (which still sends the queued end byte). 4800 ms in every case.
  void CloseLink(int port, int release_value);

  // The 22 reads of the device record, in order, all of them whatever the answers;
  // `step(k)` is told after read k (1..22).
  DeviceReadout ReadDeviceRecord(const std::function<void(int)>& step);

  TCommPort& Port() { return port_; }
  // Reads since the last wake-up that got an answer (a byte or more within the read's time): 0
  // after a run start's 22 reads tells a meter that does not answer from one that answers
  // something else.
  int AnsweredReads() const { return answered_reads_; }

 private:
  Reading Read(char request, int address);
  void Begin(bool afresh);
  void Step(std::uint32_t milliseconds);

  // A read or write this soon after the previous operation's last pause continues its count.
  static constexpr rt::Micros kFollowsAtOnce = rt::Ms(50);
  TCommPort& port_;
  rt::Micros next_ = 0;  // the instant the last pause ended
  int answered_reads_ = 0;
};
