// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated device on the real runtime: the same cable in wall-clock time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SimPeer.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/SimLine.h"

namespace serial {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 20 bytes at 115200 baud to a far end that echoes each one: the program gets them back, in
// no less than their 21 byte times, with the transmit queue reported empty on the way.
TEST(SimDeviceRealTime, EchoesTwentyBytesAt115200) {
  rt::RealRuntime runtime;
  WireTrace trace;
  SimBackend backend(&trace);
  auto peer = std::make_unique<testing::SimPeer>();
  peer->Answer([](SimLine& line, std::uint8_t byte) { line.Send(byte); });
  backend.Attach(3, std::move(peer));
  std::unique_ptr<Device> dev = backend.Open(3);
  ASSERT_NE(dev, nullptr);
  ControlBlock block;
  ASSERT_TRUE(dev->GetControlBlock(block));
  block.BaudRate = 115200;
  ASSERT_TRUE(dev->SetControlBlock(block));
  ASSERT_TRUE(dev->SetEventMask(kEvRxChar | kEvTxEmpty));

  Bytes sent(20);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(0x30 + i);
  rt::Micros start = rt::Now();
  Overlapped wov("write");
  std::uint32_t moved = 0;
  ASSERT_EQ(dev->Write(sent.data(), 20, &moved, wov), Io::Done);

  Bytes got;
  std::uint32_t seen = 0;
  Overlapped ov("wait");
  while (got.size() < sent.size() || (seen & kEvTxEmpty) == 0) {
    std::uint32_t events = 0;
    if (dev->WaitEvent(&events, ov) == Io::Pending) {
      // Bounded here only so that a fault fails the test instead of hanging it.
      ASSERT_TRUE(ov.event.WaitFor(rt::Sec(5))) << "no event within 5 s";
      ASSERT_TRUE(dev->Result(ov, &moved, false));
    }
    seen |= events;
    Bytes buffer(32);
    Overlapped rov("read");
    ASSERT_EQ(dev->Read(buffer.data(), 32, &moved, rov), Io::Done);
    got.insert(got.end(), buffer.begin(), buffer.begin() + moved);
  }
  rt::Micros elapsed = rt::Now() - start;

  EXPECT_EQ(got, sent);
  EXPECT_GE(elapsed, 21 * 1000000 / 11520) << "21 byte times of 86.8 us";
  EXPECT_EQ(trace.Lines().size(), 1u + 40u);  // the open, 20 bytes each way
  dev.reset();
}

}  // namespace
}  // namespace serial
