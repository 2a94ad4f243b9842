// SPDX-License-Identifier: GPL-3.0-or-later
// A bench for the simulated meter in virtual time: a meter from a profile on the simulated
// cable of COM1, and the program's end of that cable driven directly through a serial::Device.
// What the meter sends is read back from the wire trace, with the instant each byte started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/Device.h"
#include "platform/serial/SimLine.h"
#include "platform/serial/WireTrace.h"

namespace meter::testing {

using Bytes = std::vector<std::uint8_t>;
using rt::Micros;
using rt::Ms;

// One byte's wire time at 9600 baud, rounded as the cable rounds a single byte.
inline constexpr Micros kByteTime = 1042;

struct RxByte {
  Micros at;  // when it started on the wire
  std::uint8_t byte;
};

class MeterBench {
 public:
  explicit MeterBench(const MeterProfile& profile = DefaultProfile(),
                      SimulatedMeter::Wake wake = SimulatedMeter::Wake::kOnLines) {
    backend_.AttachAll(MeterFactory(profile, wake));
    serial::SetBackend(&backend_);
  }
  ~MeterBench() {
    dev_.reset();
    serial::SetBackend(nullptr);
  }

  SimulatedMeter& Meter(int port = 1) { return *static_cast<SimulatedMeter*>(backend_.Peer(port)); }

  void Open() {
    dev_ = serial::OpenPort(1);
    ASSERT_NE(dev_, nullptr);
  }
  void Close() { dev_.reset(); }

  void Dtr(bool on) {
    ASSERT_TRUE(dev_->EscapeFunction(on ? serial::Escape::SetDtr : serial::Escape::ClrDtr));
  }
  void Rts(bool on) {
    ASSERT_TRUE(dev_->EscapeFunction(on ? serial::Escape::SetRts : serial::Escape::ClrRts));
  }

  // The program's wake-up: DTR on; RTS off 200 ms, on 2500 ms, off; 1500 ms.
  void WakeUp() {
    Dtr(true);
    Rts(false);
    Wait(200);
    Rts(true);
    Wait(2500);
    Rts(false);
    Wait(1500);
  }
  void OpenAndWake() {
    Open();
    WakeUp();
  }

  // Hands the bytes to the driver at once; they go out back to back. Returns the instant the
  // last one will have arrived at the meter.
  Micros Put(const Bytes& bytes) {
    serial::Overlapped ov("write");
    std::uint32_t moved = 0;
    EXPECT_EQ(dev_->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &moved, ov),
              serial::Io::Done);
    return rt::Now() + (static_cast<Micros>(bytes.size()) * 1'000'000 * 10 + 4800) / 9600;
  }

  // A read request as the program paces it (20 ms between request and address); returns the
  // instant the address byte arrived.
  Micros Request(std::uint8_t request, std::uint8_t address) {
    Put({request});
    Wait(20);
    return Put({address});
  }
  // A settings write as the program paces it.
  void WriteSetting(std::uint8_t address, std::uint8_t value) {
    Put({0xEE});
    Wait(50);
    Put({address});
    Wait(50);
    Put({value});
    Wait(200);
  }
  // Mode register and end byte; returns the instant the end byte arrived.
  Micros EndWithMode(std::uint8_t mode) {
    WriteSetting(17, mode);
    return Put({0xFF});
  }
  // A read's answer value as the program takes it: three bytes 100 ms after the address.
  Bytes Read(std::uint8_t request, std::uint8_t address) {
    Drain();
    Request(request, address);
    Wait(100);
    return Drain();
  }

  // Up to `count` of the bytes the driver holds for the program (all of them by default).
  Bytes Drain(std::uint32_t count = 4096) {
    Bytes buffer(count);
    serial::Overlapped ov("read");
    std::uint32_t moved = 0;
    EXPECT_EQ(dev_->Read(buffer.data(), count, &moved, ov), serial::Io::Done);
    buffer.resize(moved);
    return buffer;
  }

  std::uint32_t InQue() {
    std::uint32_t errors = 0;
    serial::ComStat stat;
    EXPECT_TRUE(dev_->ClearErrors(&errors, &stat));
    return stat.InQue;
  }

  static void Wait(std::int64_t ms) { rt::Sleep(static_cast<std::uint32_t>(ms)); }
  static void WaitUntil(Micros t) { rt::Current().SleepUntil(t, "bench"); }

  // Bytes the meter started sending within [from, to).
  std::vector<RxByte> Rx(Micros from = 0, Micros to = rt::kForever) const {
    std::vector<RxByte> got;
    for (const auto& line : trace_.Lines()) {
      unsigned value = 0;
      if (line.at >= from && line.at < to && std::sscanf(line.text.c_str(), "rx 0x%x", &value) == 1)
        got.push_back(RxByte{line.at, static_cast<std::uint8_t>(value)});
    }
    return got;
  }
  static Bytes Values(const std::vector<RxByte>& rx) {
    Bytes bytes;
    for (const RxByte& r : rx) bytes.push_back(r.byte);
    return bytes;
  }

 private:
  rt::SimRuntime runtime_;
  serial::WireTrace trace_;
  serial::SimBackend backend_{&trace_};
  std::unique_ptr<serial::Device> dev_;
};

// A profile from the default one with a few changes.
inline MeterProfile With(void (*change)(MeterProfile&)) {
  MeterProfile p = DefaultProfile();
  change(p);
  return p;
}

}  // namespace meter::testing
