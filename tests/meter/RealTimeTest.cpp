// SPDX-License-Identifier: GPL-3.0-or-later
// The meter on the real runtime: it only schedules callbacks, so it works in wall-clock time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "meter/SimulatedMeter.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/Device.h"
#include "platform/serial/SimLine.h"

namespace meter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// At 115200 baud with the shortest wake-up pulse: about 0.6 s.
TEST(MeterRealTime, AnswersARead) {
  rt::RealRuntime runtime;
  serial::SimBackend backend;
  backend.AttachAll(MeterFactory(DefaultProfile()));
  std::unique_ptr<serial::Device> dev = backend.Open(1);
  ASSERT_NE(dev, nullptr);
  serial::ControlBlock block;
  ASSERT_TRUE(dev->GetControlBlock(block));
  block.BaudRate = 115200;
  ASSERT_TRUE(dev->SetControlBlock(block));
  ASSERT_TRUE(dev->SetEventMask(serial::kEvRxChar));

  ASSERT_TRUE(dev->EscapeFunction(serial::Escape::SetDtr));
  ASSERT_TRUE(dev->EscapeFunction(serial::Escape::SetRts));
  rt::Sleep(520);
  ASSERT_TRUE(dev->EscapeFunction(serial::Escape::ClrRts));
  rt::Sleep(5);

  const std::uint8_t request[] = {0x99, 164};
  serial::Overlapped wov("write");
  std::uint32_t moved = 0;
  rt::Micros sent = rt::Now();
  ASSERT_EQ(dev->Write(request, 2, &moved, wov), serial::Io::Done);

  Bytes got;
  serial::Overlapped ov("wait");
  while (got.size() < 3) {
    std::uint32_t events = 0;
    if (dev->WaitEvent(&events, ov) == serial::Io::Pending) {
      // Bounded only so that a fault fails the test instead of hanging it.
      ASSERT_TRUE(ov.event.WaitFor(rt::Ms(500))) << "no answer within 500 ms";
      ASSERT_TRUE(dev->Result(ov, &moved, false));
    }
    std::uint8_t buffer[16];
    serial::Overlapped rov("read");
    ASSERT_EQ(dev->Read(buffer, sizeof buffer, &moved, rov), serial::Io::Done);
    got.insert(got.end(), buffer, buffer + moved);
  }
  EXPECT_EQ(got, Bytes({0x99, 164, 0x39}));
  EXPECT_GE(rt::Now() - sent, rt::Ms(10)) << "the meter answers 10 ms after the address";
  dev.reset();
}

}  // namespace
}  // namespace meter
