// SPDX-License-Identifier: GPL-3.0-or-later
// The two rings: what PutBlock queues, what GetBlock returns, wrap-around at the end of the
// storage, the flushes, and what a closed or unopenable port does.
#include <cstring>
#include <string>

#include "PortFixture.h"

namespace commport_test {
namespace {

using RingTest = PortTest;

std::string Bytes(char first, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i);
  return s;
}

// Nothing drains while the main thread keeps running (virtual time stands still), so the room
// in the ring is exactly what the table says.
TEST_F(RingTest, PutBlockIsCutToTheRoomInTheRing) {
  const struct {
    unsigned long queued_before, block, accepted;
  } kCases[] = {{0, 10, 10}, {0, 16, 16}, {0, 20, 16}, {10, 10, 6}, {16, 5, 0}, {3, 0, 0}};
  port->SetOBuffSize(16);
  for (const auto& c : kCases) {
    OpenPort();
    std::string before = Bytes('a', c.queued_before);
    ASSERT_EQ(port->PutBlock(before.data(), before.size()), c.queued_before);
    std::string block = Bytes('A', c.block);
    EXPECT_EQ(port->OutBuffFree(), 16 - c.queued_before);
    EXPECT_EQ(port->PutBlock(block.data(), block.size()), c.accepted)
        << c.queued_before << " queued, block of " << c.block;
    EXPECT_EQ(port->OutBuffUsed(), c.queued_before + c.accepted);
    EXPECT_EQ(port->OutBuffFree(), 16 - c.queued_before - c.accepted);
    Run(100);
    EXPECT_EQ(far->Received(), before + block.substr(0, c.accepted));
    EXPECT_EQ(port->OutBuffUsed(), 0u);
    port->SetOpen(false);
    far->bytes.clear();
  }
}

TEST_F(RingTest, PutCharAndPutStringQueueThroughPutBlock) {
  port->SetOBuffSize(4);
  OpenPort();
  EXPECT_EQ(port->PutString(""), 0u);
  EXPECT_EQ(port->PutString("abc"), 3u);
  EXPECT_EQ(port->PutChar('d'), 1u);
  EXPECT_EQ(port->PutChar('e'), 0u) << "ring full";
  EXPECT_EQ(port->PutString("fg"), 0u);
  Run(50);
  EXPECT_EQ(far->Received(), "abcd");
}

TEST_F(RingTest, OutputWrapsAtTheEndOfTheStorageInOrder) {
  port->SetOBuffSize(16);
  OpenPort();
  std::string first = Bytes('0', 10), second = Bytes('a', 12);
  ASSERT_EQ(port->PutBlock(first.data(), first.size()), 10u);
  Run(50);
  // The head is at 10 now: the second block runs to the end of the storage and on from 0.
  ASSERT_EQ(port->PutBlock(second.data(), second.size()), 12u);
  Run(50);
  EXPECT_EQ(far->Received(), first + second);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffFree(), 16u);
}

TEST_F(RingTest, InputWrapsAtTheEndOfTheStorageInOrder) {
  port->SetIBuffSize(16);
  OpenPort();
  Receive(Bytes('0', 10));
  char buffer[32] = {};
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 10u);
  EXPECT_EQ(std::string(buffer, 10), Bytes('0', 10));
  // Stored from position 10 on: six bytes up to the end, the rest from 0.
  Receive(Bytes('a', 14));
  EXPECT_EQ(port->InBuffUsed(), 14u);
  EXPECT_EQ(port->InBuffFree(), 2u);
  ASSERT_EQ(port->GetBlock(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 9u);
  EXPECT_EQ(std::string(buffer, 9), "fghijklmn");
  EXPECT_EQ(port->InBuffUsed(), 0u);
}

TEST_F(RingTest, AFullInputRingResumesOnceBytesAreTaken) {
  port->SetIBuffSize(8);
  OpenPort();
  Receive("ABCDEFGH");
  EXPECT_EQ(port->InBuffUsed(), 8u);
  EXPECT_EQ(port->InBuffFree(), 0u);
  Line().Send(std::vector<std::uint8_t>{'I', 'J'});
  Run(20);
  EXPECT_EQ(port->InBuffUsed(), 8u) << "no room: the bytes wait in the driver";
  char buffer[16];
  ASSERT_EQ(port->GetBlock(buffer, 4), 4u);
  Run(20);
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "EFGHIJ");
}

TEST_F(RingTest, GetBlockReturnsWhatHasArrivedAndLeavesTheRestAlone) {
  const struct {
    const char* arrived;
    unsigned long asked, returned;
    const char* buffer_after;
  } kCases[] = {
      {"ab", 3, 2, "abxxxxxx"},
      {"", 3, 0, "xxxxxxxx"},
      {"abcde", 3, 3, "abcxxxxx"},
      {"abc", 0, 0, "xxxxxxxx"},
  };
  for (const auto& c : kCases) {
    OpenPort();
    if (*c.arrived) Receive(c.arrived);
    char buffer[9] = "xxxxxxxx";
    rt::Micros before = rt::Now();
    EXPECT_EQ(port->GetBlock(buffer, c.asked), c.returned) << c.arrived;
    EXPECT_EQ(rt::Now(), before) << "never waits";
    EXPECT_STREQ(buffer, c.buffer_after);
    EXPECT_EQ(port->InBuffUsed(), std::strlen(c.arrived) - c.returned);
    port->SetOpen(false);
  }
}

TEST_F(RingTest, GetCharGivesZeroAtOnceOnAnEmptyRing) {
  OpenPort();
  rt::Micros before = rt::Now();
  EXPECT_EQ(port->GetChar(), 0);
  EXPECT_EQ(rt::Now(), before);
  EXPECT_FALSE(port->CharReady());
  Receive("Q");
  EXPECT_TRUE(port->CharReady());
  EXPECT_EQ(port->GetChar(), 'Q');
  EXPECT_FALSE(port->CharReady());
}

TEST_F(RingTest, FlushInBufferDiscardsRingAndDriverQueue) {
  port->SetIBuffSize(8);
  OpenPort();
  Receive("0123456789");  // eight in the ring, two in the driver
  ASSERT_EQ(port->InBuffUsed(), 8u);
  port->FlushInBuffer();
  EXPECT_EQ(port->InBuffUsed(), 0u);
  EXPECT_EQ(port->InBuffFree(), 8u);
  Run(20);
  EXPECT_EQ(port->InBuffUsed(), 0u) << "the driver's two bytes went too";
  Receive("xyz");
  char buffer[8];
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
}

// The receive thread moves bytes when the comm-event thread tells it of them. This port watches
// no evRxChar, so nobody does: the bytes stay in the driver, as they do while a loaded machine
// keeps the receive thread off the processor. CollectReceived moves them on the calling thread
// at once, across the end of the storage, up to a full ring, and they are reported as any
// arrival is. (The driver's queue is as long as the ring.)
TEST_F(RingTest, CollectReceivedMovesWhatTheDriverHoldsOnTheCallingThread) {
  port->SetIBuffSize(16);
  port->SetMonitorEvents({evTxEmpty});
  LogEvents();
  OpenPort();
  Receive(Bytes('0', 10));
  EXPECT_EQ(port->InBuffUsed(), 0u) << "nobody told the receive thread";
  const rt::Micros before = rt::Now();
  EXPECT_EQ(port->CollectReceived(), 10u);
  EXPECT_EQ(rt::Now(), before) << "never waits";
  EXPECT_EQ(port->CollectReceived(), 0u) << "the driver holds nothing more";
  Run(10);
  EXPECT_EQ(Events("data"), (std::vector<std::string>{"data 10"}));
  char buffer[32] = {};
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 10u);
  EXPECT_EQ(std::string(buffer, 10), Bytes('0', 10));

  // Stored from position 10: six up to the end of the storage, eight from 0.
  Receive(Bytes('a', 14));
  EXPECT_EQ(port->CollectReceived(), 14u);
  // Room for two: the other two wait in the driver until bytes are taken.
  Receive("wxyz");
  EXPECT_EQ(port->CollectReceived(), 2u);
  EXPECT_EQ(port->InBuffFree(), 0u);
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 16u);
  EXPECT_EQ(std::string(buffer, 16), Bytes('a', 14) + "wx");
  EXPECT_EQ(port->CollectReceived(), 2u);
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "yz");

  port->SetOpen(false);
  EXPECT_EQ(port->CollectReceived(), 0u) << "closed";
}

TEST_F(RingTest, FlushOutBufferDiscardsWhatIsQueued) {
  port->SetComControl(ccHard);  // CTS low: the bytes stay in the ring
  OpenPort();
  ASSERT_EQ(port->PutString("held"), 4u);
  Run(20);
  ASSERT_EQ(port->OutBuffUsed(), 4u);
  port->FlushOutBuffer();
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffFree(), 2048u);
  port->SetComControl(ccNone);
  ASSERT_EQ(port->PutString("next"), 4u);
  Run(50);
  EXPECT_EQ(far->Received(), "next");
}

TEST_F(RingTest, FlushesOnAClosedPortTouchNothing) {
  port->FlushInBuffer();
  port->FlushOutBuffer();
  EXPECT_EQ(port->InBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->InBuffFree(), 4096u);
  OpenPort();
  EXPECT_EQ(port->PutString("ok"), 2u);
  Run(20);
  EXPECT_EQ(far->Received(), "ok");
}

TEST_F(RingTest, APortThatCannotBeOpenedStaysClosedAndSilent) {
  LogEvents();
  backend.SetOpenable(kPort, false);
  port->SetComNumber(kPort);
  port->SetOpen(true);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port->IsEnabled());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ui::RecordedMessageBoxes().empty());
  EXPECT_EQ(port->PutChar('x'), 0u);
  EXPECT_EQ(port->PutString("abc"), 0u);
  char buffer[4] = "zzz";
  EXPECT_EQ(port->GetBlock(buffer, 3), 0u);
  EXPECT_STREQ(buffer, "zzz");
  EXPECT_EQ(port->GetChar(), 0);
  EXPECT_EQ(port->InBuffUsed(), 0u);
  port->SetDTR(true);
  EXPECT_TRUE(port->DTR()) << "only stored";
  EXPECT_FALSE(port->SetBreak(true));
  Run(20);
  EXPECT_TRUE(far->bytes.empty());

  backend.SetOpenable(kPort, true);
  port->SetOpen(true);
  EXPECT_TRUE(port->Open());
  EXPECT_EQ(events, (std::vector<std::string>{"open 0"}));
}

TEST_F(RingTest, ClosingSendsQueuedBytesAndReportsUnreadOnes) {
  OpenPort();
  Receive("unread");
  LogEvents();
  std::string seen_in_handler;
  port->OnDataReceived = [&](ui::TObject*, std::uint32_t count) {
    Log("data " + std::to_string(count));
    char buffer[16];
    unsigned long n = port->GetBlock(buffer, 3);  // the ring still works inside the close
    seen_in_handler.assign(buffer, n);
  };
  ASSERT_EQ(port->PutChar('Z'), 1u);
  port->SetOpen(false);
  EXPECT_EQ(events, (std::vector<std::string>{"data 6", "close"}));
  EXPECT_EQ(seen_in_handler, "unr");
  EXPECT_EQ(port->InBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->InBuffFree(), 4096u);
  Run(20);
  EXPECT_EQ(far->Received(), "Z");
}

}  // namespace
}  // namespace commport_test
