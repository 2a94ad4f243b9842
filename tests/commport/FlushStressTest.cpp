// SPDX-License-Identifier: GPL-3.0-or-later
// FlushOutBuffer racing the transmit thread. A write handed to the device before the flush may
// complete after it: its accounting must not lower the emptied ring's count below zero nor eat
// bytes queued after the flush.
#include <cstdint>
#include <random>
#include <string>

#include "PortFixture.h"
#include "platform/rt/RealRuntime.h"

namespace commport_test {
namespace {

using FlushStressTest = PortTest;

constexpr unsigned long kRing = 16;

std::string Block(char first, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i);
  return s;
}

// Wire time of `bytes` bytes at 9600 baud, 8N1, as the cable counts it (rounded microseconds).
rt::Micros WireTime(std::int64_t bytes) {
  return (2 * bytes * 10'000'000 + 9600) / (2 * 9600);
}

// The flush comes at every byte boundary (and a microsecond either side) while a second block is
// being taken by the driver: before the write completes (the flush aborts it), at the instant it
// completes (done, not yet accounted), and after.
TEST_F(FlushStressTest, AFlushAtAnyInstantLeavesTheRingConsistent) {
  port->SetOBuffSize(kRing);
  OpenPort();
  const std::string first = Block('a', kRing), second = Block('A', kRing), marker = "#0123";
  for (std::int64_t k = 1; k <= 34; ++k) {
    for (rt::Micros delta : {-1, 0, 1}) {
      SCOPED_TRACE("flush after byte " + std::to_string(k) + " " + std::to_string(delta) + " us");
      far->bytes.clear();
      ASSERT_EQ(port->PutBlock(first.data(), first.size()), kRing);
      rt::Sleep(0);  // the transmit thread hands it over: the driver's queue is full now
      ASSERT_EQ(port->PutBlock(second.data(), second.size()), kRing);
      rt::Sleep(0);  // ... and this write waits for room
      rt::SleepMicros(WireTime(k) + delta);

      port->FlushOutBuffer();
      ASSERT_EQ(port->OutBuffUsed(), 0u);
      ASSERT_EQ(port->PutBlock(marker.data(), marker.size()), marker.size());
      bool sane = true;
      loop.RunUntil(
          [&] {
            sane = sane && port->OutBuffUsed() <= kRing;
            return port->OutBuffUsed() == 0 && port->OutQueCount() == 0;
          },
          rt::Ms(200));
      EXPECT_TRUE(sane) << "count went below zero";
      EXPECT_EQ(port->OutBuffUsed(), 0u);
      EXPECT_EQ(port->OutBuffFree(), kRing);
      // What went out before the flush is the start of the two blocks; then the marker, whole.
      std::string got = far->Received();
      ASSERT_GE(got.size(), marker.size());
      std::string before = got.substr(0, got.size() - marker.size());
      EXPECT_EQ(got.substr(before.size()), marker);
      EXPECT_EQ((first + second).substr(0, before.size()), before);
    }
  }
}

// The same race in real time and on real threads (for the thread sanitizer): a fast line, blocks
// of random length, flushes at random moments.
TEST(FlushStressRealTime, RandomFlushesNeverBreakTheRing) {
  rt::RealRuntime runtime;
  serial::SimBackend backend;
  ui::RtLoop loop;
  serial::SetBackend(&backend);
  auto recorder = std::make_unique<Recorder>();
  Recorder* far = recorder.get();
  backend.Attach(kPort, std::move(recorder));
  {
    TCommPort port(nullptr);
    port.SetOBuffSize(64);
    port.SetBaudRate(cbr256000);
    port.SetComNumber(kPort);
    port.SetOpen(true);
    ASSERT_TRUE(port.Open());
    std::mt19937 random(7);
    const std::string data = Block('a', 26);
    for (int i = 0; i < 3000; ++i) {
      port.PutBlock(data.data(), random() % data.size());
      if (random() % 3 == 0) port.FlushOutBuffer();
      ASSERT_LE(port.OutBuffUsed(), 64u) << "iteration " << i;
    }
    port.FlushOutBuffer();
    const std::string marker = "#0123456789";
    ASSERT_EQ(port.PutBlock(marker.data(), marker.size()), marker.size());
    EXPECT_TRUE(loop.RunUntil(
        [&] {
          std::string got = far->Received();
          return got.size() >= marker.size() && got.ends_with(marker) && port.OutBuffUsed() == 0 &&
                 port.OutQueCount() == 0;
        },
        rt::Sec(5)));
    EXPECT_EQ(port.OutBuffFree(), 64u);
    port.SetOpen(false);
  }
  serial::SetBackend(nullptr);
}

}  // namespace
}  // namespace commport_test
