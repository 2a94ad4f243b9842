// SPDX-License-Identifier: GPL-3.0-or-later
// Modem lines, break and hardware flow control, as the far end of the cable sees them.
#include <string>

#include "PortFixture.h"

namespace commport_test {
namespace {

using LinesTest = PortTest;

TEST_F(LinesTest, LevelsSetOnAClosedPortAreRaisedAtOpen) {
  port->SetDTR(true);
  port->SetRTS(true);
  EXPECT_TRUE(port->DTR());
  EXPECT_TRUE(port->RTS());
  EXPECT_FALSE(Line().Dtr());
  OpenPort();
  EXPECT_TRUE(Line().Dtr());
  EXPECT_TRUE(Line().Rts());
  port->SetRTS(false);
  EXPECT_FALSE(Line().Rts());
  EXPECT_FALSE(port->RTS());
  // Kept across a close, raised again at the next open.
  port->SetOpen(false);
  EXPECT_TRUE(port->DTR());
  EXPECT_FALSE(port->RTS());
  port->SetOpen(true);
  EXPECT_TRUE(Line().Dtr());
  EXPECT_FALSE(Line().Rts());
}

TEST_F(LinesTest, PowerOnAndOffSetBothLinesAndProperties) {
  EXPECT_FALSE(port->PowerOn()) << "no device";
  EXPECT_TRUE(port->DTR());
  EXPECT_TRUE(port->RTS());
  EXPECT_FALSE(port->PowerOff());
  EXPECT_FALSE(port->DTR());
  OpenPort();
  EXPECT_TRUE(port->PowerOn());
  EXPECT_TRUE(Line().Dtr() && Line().Rts());
  EXPECT_TRUE(port->PowerOff());
  EXPECT_FALSE(Line().Dtr() || Line().Rts());
}

TEST_F(LinesTest, SendBreakHoldsTheBreakForTicksOf55Ms) {
  const struct {
    unsigned short ticks;
    rt::Micros held;
  } kCases[] = {{2, rt::Ms(110)}, {1, rt::Ms(55)}, {0, 0}};
  OpenPort();
  for (const auto& c : kCases) {
    far->breaks.clear();
    rt::Micros start = rt::Now();
    EXPECT_TRUE(port->SendBreak(c.ticks));
    EXPECT_EQ(rt::Now() - start, c.held) << "blocks the caller";
    Run(1);  // the far end hears of the last change from the line's callback
    ASSERT_EQ(far->breaks.size(), 2u);
    EXPECT_TRUE(far->breaks[0].on);
    EXPECT_FALSE(far->breaks[1].on);
    EXPECT_EQ(far->breaks[0].at, start);
    EXPECT_EQ(far->breaks[1].at - far->breaks[0].at, c.held);
  }
}

TEST_F(LinesTest, SendBreakOnAClosedPortOnlySleeps) {
  rt::Micros start = rt::Now();
  EXPECT_FALSE(port->SendBreak(2));
  EXPECT_EQ(rt::Now() - start, rt::Ms(110));
  EXPECT_TRUE(far->breaks.empty());
}

TEST_F(LinesTest, GetModemStateAsksTheDeviceForLinesOneToFour) {
  Line().SetCts(true);
  Line().SetDsr(false);
  Line().SetRing(true);
  Line().SetDcd(false);
  const struct {
    int line;
    bool on;
  } kCases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {5, false}, {-1, false}};
  for (const auto& c : kCases) EXPECT_FALSE(port->GetModemState(c.line)) << "closed";
  OpenPort();
  for (const auto& c : kCases) EXPECT_EQ(port->GetModemState(c.line), c.on) << c.line;
  // Asked each time, not cached: a change shows before the comm-event thread has run.
  Line().SetDsr(true);
  EXPECT_TRUE(port->GetModemState(2));
  Line().SetCts(false);
  EXPECT_FALSE(port->GetModemState(1));
}

TEST_F(LinesTest, InputFlagsFollowTheLinesWhileOpenAndReadFalseAfterClose) {
  Line().SetCts(true);
  Line().SetDcd(true);
  OpenPort();
  Run(10);
  EXPECT_TRUE(port->CTS());
  EXPECT_FALSE(port->DSR());
  EXPECT_TRUE(port->DCD());
  EXPECT_FALSE(port->Ring());
  Line().SetDsr(true);
  Line().SetCts(false);
  Run(100);
  EXPECT_FALSE(port->CTS());
  EXPECT_TRUE(port->DSR());
  port->SetOpen(false);
  EXPECT_FALSE(port->DSR() || port->DCD() || port->CTS() || port->Ring());
}

TEST_F(LinesTest, HardFlowControlHoldsBytesWhileCtsIsLow) {
  Line().SetDsr(true);
  Line().SetCts(false);
  port->SetComControl(ccHard);
  OpenPort();
  ASSERT_EQ(port->PutString("held"), 4u);
  std::uint64_t progress = runtime.Progress();
  Run(1000);
  EXPECT_EQ(far->Received(), "");
  EXPECT_EQ(port->OutBuffUsed(), 4u);
  EXPECT_EQ(port->OutBuffFree(), 2044u);
  // The transmit thread sleeps until CTS comes back; it does not poll.
  EXPECT_LT(runtime.Progress() - progress, 50u);
  ASSERT_EQ(port->PutChar('!'), 1u);
  Run(100);
  EXPECT_EQ(port->OutBuffUsed(), 5u);

  Line().SetCts(true);
  Run(100);
  EXPECT_EQ(far->Received(), "held!");
  EXPECT_EQ(port->OutBuffUsed(), 0u);
}

TEST_F(LinesTest, ClosingDiscardsBytesHeldBackByCts) {
  Line().SetDsr(true);
  port->SetComControl(ccHard);
  OpenPort();
  ASSERT_EQ(port->PutString("held"), 4u);
  Run(50);
  port->SetOpen(false);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  Line().SetCts(true);
  Run(50);
  EXPECT_EQ(far->Received(), "");
}

// CTS falls while the comm-event thread pauses after issuing its wait: the transmit thread still
// sees CTS high and hands the bytes over, and the driver holds the write by flow control.
// Closing must not wait for that write forever.
TEST_F(LinesTest, ClosingEndsAWriteHeldByFlowControl) {
  Line().SetDsr(true);
  Line().SetCts(true);
  port->SetComControl(ccHard);
  OpenPort();
  Run(100);
  Line().SetRing(true);  // the comm-event thread issues its next wait now, then pauses
  Run(10);
  Line().SetCts(false);
  ASSERT_TRUE(port->CTS()) << "not seen yet";
  ASSERT_EQ(port->PutString("late"), 4u);
  Run(60);
  EXPECT_FALSE(port->CTS());
  EXPECT_EQ(port->OutQueCount(), 4) << "the write waits in the driver";
  port->SetOpen(false);
  EXPECT_FALSE(port->Open());
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  Line().SetCts(true);
  Run(50);
  EXPECT_EQ(far->Received(), "") << "held back by flow control: discarded";
}

}  // namespace
}  // namespace commport_test
