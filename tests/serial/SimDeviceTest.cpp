// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated serial device in virtual time: wire timing, comm events, flow control, purges,
// lines, errors and the open/close rules, checked to the microsecond.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimPeer.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"

namespace serial {
namespace {

using rt::Micros;
using rt::Ms;
using Note = testing::SimPeer::Note;
using Bytes = std::vector<std::uint8_t>;

// Drives one simulated port from both ends and compares exact virtual times. A test acts through
// dev_ as the program and through line_ as the far end, then moves the clock with RunTo, a
// blocking Result or a Join; the outcome is read from the peer's notes, the wire trace and the
// device's own calls. Time starts at 0 and moves when the test waits, so calls made in a row share
// one timestamp. Tests that set no rate rely on the initial setting, which takes 1041.67 us a
// byte.
class SimDeviceTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, which leaves the local unique_ptr empty. The peer is
  // attached before the port is opened, so its notes begin with "opened" at 0.
  SimDeviceTest() {
    auto peer = std::make_unique<testing::SimPeer>();
    peer_ = peer.get();
    backend_.Attach(1, std::move(peer));
    dev_ = backend_.Open(1);
  }

  // Lets virtual time run to `t`; scheduled callbacks up to then run meanwhile.
  static void RunTo(Micros t) { rt::Current().SleepUntil(t, "test"); }
  // Times are absolute, not delays from now. The callback runs while the test is waiting, so what
  // it captures by reference has to live until then.
  static void At(Micros t, std::function<void()> fn) { rt::Current().ScheduleAt(t, std::move(fn)); }

  // For writes the driver accepts at once; Done says nothing about the bytes having left on the
  // wire. It takes the device as an argument so that a test with its own backend can use it. A
  // failed ASSERT leaves this helper, not the calling test.
  static void WriteNow(Device& dev, const Bytes& bytes) {
    Overlapped ov("write");
    std::uint32_t moved = 0;
    ASSERT_EQ(dev.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &moved, ov),
              Io::Done);
    EXPECT_EQ(moved, bytes.size());
  }
  void Write(const Bytes& bytes) { WriteNow(*dev_, bytes); }

  // Takes up to 64 bytes of what has arrived and trims the buffer to the count moved, so an empty
  // result means nothing was waiting.
  Bytes Read() {
    Bytes buffer(64);
    Overlapped ov("read");
    std::uint32_t moved = 0;
    EXPECT_EQ(dev_->Read(buffer.data(), 64, &moved, ov), Io::Done);
    buffer.resize(moved);
    return buffer;
  }

  // Reading the status also clears the error flags. A test that checks errors must pass `errors`
  // on the first call after they arise, since a plain Stat() would discard them.
  ComStat Stat(std::uint32_t* errors = nullptr) {
    ComStat stat;
    std::uint32_t ignored = 0;
    EXPECT_TRUE(dev_->ClearErrors(errors != nullptr ? errors : &ignored, &stat));
    return stat;
  }

  // Changes a copy of the current block and sets it whole, so fields that `change` leaves alone
  // keep their values.
  void Configure(const std::function<void(ControlBlock&)>& change) {
    ControlBlock block;
    ASSERT_TRUE(dev_->GetControlBlock(block));
    change(block);
    ASSERT_TRUE(dev_->SetControlBlock(block));
  }

  // The wire trace with exact times, "1042 tx 0x02"; only lines containing `filter`.
  std::vector<std::string> Wire(const std::string& filter = "") const {
    std::vector<std::string> lines;
    for (const auto& l : trace_.Lines()) {
      std::string line = std::to_string(l.at) + " " + l.text;
      // An empty filter is found at position 0 of any string, so the default keeps the whole
      // trace.
      if (line.find(filter) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  // Declaration order matters: members are destroyed in reverse, so the device closes while its
  // backend exists, the backend goes before the trace it points to, and the runtime goes last.
  rt::SimRuntime runtime_;
  WireTrace trace_;
  SimBackend backend_{&trace_};
  // Bound before the constructor attaches the peer; the backend keeps the same line object for the
  // port from then on.
  SimLine& line_ = backend_.Line(1);
  // Owned by the backend; valid as long as backend_ is.
  testing::SimPeer* peer_ = nullptr;
  std::unique_ptr<Device> dev_;
};

// ---- wire timing ----

struct TimingCase {
  const char* name;
  std::uint32_t baud;
  std::uint8_t data_bits, parity, stop_bits;
  Micros byte_time;       // as the far end is told, rounded
  Micros first_ends[3];   // when bytes 1 to 3 have arrived
  Micros thousandth_end;  // byte 1000: no rounding error piles up
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

class TimingTest : public SimDeviceTest, public ::testing::WithParamInterface<TimingCase> {};

// Expected ends come from the exact byte time multiplied by the byte number and rounded once. At
// 9600 8N1 byte 1000 ends at 1000 x 1041.67 = 1041667; adding up a rounded 1042 would give
// 1042000, 333 us late.
TEST_P(TimingTest, BytesWrittenAtOnceArriveBackToBackAtTheirWireTime) {
  const TimingCase& c = GetParam();
  Configure([&](ControlBlock& b) {
    b.BaudRate = c.baud;
    b.ByteSize = c.data_bits;
    b.Parity = c.parity;
    b.StopBits = c.stop_bits;
  });
  EXPECT_EQ(line_.ByteTime(), c.byte_time);
  Bytes bytes(1000);
  // The values wrap past 0xFF. They start at 0xE0 so that the first three have high bits for a
  // short byte to lose: 0xE1 travels as 0x61 with 7 data bits and as 0x01 with 5.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xE0 + i);
  Write(bytes);
  // One microsecond past the last arrival, so that the callback due at that moment has run.
  RunTo(c.thousandth_end + 1);

  std::vector<Micros> ends = peer_->ByteTimes();
  // Fatal on a mismatch, because the indexing below reaches element 999.
  ASSERT_EQ(ends.size(), 1000u);
  EXPECT_EQ(ends[0], c.first_ends[0]);
  EXPECT_EQ(ends[1], c.first_ends[1]);
  EXPECT_EQ(ends[2], c.first_ends[2]);
  EXPECT_EQ(ends[999], c.thousandth_end);

  // The trace has each byte when it starts: the one before it has just ended.
  std::vector<std::string> tx = Wire(" tx ");
  char first[3][32];
  // The low data_bits bits set: 7 gives 0x7F, 5 gives 0x1F, 8 gives 0xFF.
  std::uint8_t mask = static_cast<std::uint8_t>((1u << c.data_bits) - 1);
  // Trace times are starts, so byte 2 carries the end of byte 1. For 7E2 the second line is "1146
  // tx 0x61".
  std::snprintf(first[0], 32, "0 tx 0x%02X", 0xE0 & mask);
  std::snprintf(first[1], 32, "%lld tx 0x%02X", static_cast<long long>(c.first_ends[0]),
                0xE1 & mask);
  std::snprintf(first[2], 32, "%lld tx 0x%02X", static_cast<long long>(c.first_ends[1]),
                0xE2 & mask);
  ASSERT_GE(tx.size(), 3u);
  EXPECT_EQ(tx[0], first[0]);
  EXPECT_EQ(tx[1], first[1]);
  EXPECT_EQ(tx[2], first[2]);
  EXPECT_EQ(peer_->Bytes()[2], 0xE2 & mask) << "only the data bits travel";
}

// A byte's length counts the start bit, data bits, parity bit if any, and stop bits: 7E2 is 1 + 7
// + 1 + 2 = 11. Halves round up, as in the 5-bit case, where byte 2 ends at 1562.5 and 1563 is
// expected. The last argument turns the case name into the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, TimingTest,
    ::testing::Values(
        // 10 bits at 9600: 1041.67 us a byte.
        TimingCase{"b9600_8N1", 9600, 8, kNoParity, kOneStopBit, 1042, {1042, 2083, 3125}, 1041667},
        // 11 bits: 1145.83 us.
        TimingCase{
            "b9600_7E2", 9600, 7, kEvenParity, kTwoStopBits, 1146, {1146, 2292, 3438}, 1145833},
        // 90909.09 us.
        TimingCase{
            "b110_8N1", 110, 8, kNoParity, kOneStopBit, 90909, {90909, 181818, 272727}, 90909091},
        // 7.5 bits: 781.25 us.
        TimingCase{
            "b9600_5N1_5", 9600, 5, kNoParity, kOne5StopBits, 781, {781, 1563, 2344}, 781250},
        // 11 bits: 95.49 us.
        TimingCase{"b115200_8O1", 115200, 8, kOddParity, kOneStopBit, 95, {95, 191, 286}, 95486}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// At 500 us the first byte is already on the wire and keeps its old length, ending at 1042. The
// second starts there at 4800 baud, takes 2083 us and ends at 3125. The far end's bytes follow the
// same rule.
TEST_F(SimDeviceTest, ARateChangeTakesEffectFromTheNextByte) {
  Write(Bytes{1, 2});
  At(500, [&] { Configure([](ControlBlock& b) { b.BaudRate = 4800; }); });
  line_.Send(0x0C);
  At(Ms(3), [&] { line_.Send(0x0D); });
  RunTo(Ms(6));
  EXPECT_EQ(peer_->ByteTimes(), (std::vector<Micros>{1042, 1042 + 2083}));
  EXPECT_EQ(Wire(" rx "), (std::vector<std::string>{"0 rx 0x0C", "3000 rx 0x0D"}));
  EXPECT_EQ(line_.ByteTime(), 2083);
  EXPECT_EQ(Stat().InQue, 2u) << "0x0D took 2083 us: arrived at 5083";
}

// The trace stamps a byte at its start, but it can be read from its end: the third starts at 2083
// and ends at 3125, so at 2500 it is traced and not yet readable.
TEST_F(SimDeviceTest, FarEndBytesAreReadableOnceWhollyArrived) {
  line_.Send(Bytes{0x01, 0x02, 0x03});
  RunTo(2500);
  EXPECT_EQ(Stat().InQue, 2u) << "the third is still on the wire";
  EXPECT_EQ(Read(), (Bytes{0x01, 0x02}));
  EXPECT_EQ(Read(), Bytes{}) << "a read never waits";
  RunTo(4000);
  EXPECT_EQ(Read(), Bytes{0x03});
  EXPECT_EQ(Wire(" rx "), (std::vector<std::string>{"0 rx 0x01", "1042 rx 0x02", "2083 rx 0x03"}));
}

// Both bytes start at 0 and end at 1042; sharing one direction would delay the second to 2083.
// Trace lines with equal times stand in the order of the calls.
TEST_F(SimDeviceTest, DirectionsAreIndependent) {
  Write(Bytes{0xEE});
  line_.Send(0x0C);
  RunTo(2000);
  EXPECT_EQ(peer_->ByteTimes(), std::vector<Micros>{1042});
  EXPECT_EQ(Read(), Bytes{0x0C});
  EXPECT_EQ(Wire(), (std::vector<std::string>{"0 open COM1", "0 tx 0xEE", "0 rx 0x0C"}));
}

// ---- comm events ----

struct EventCase {
  const char* name;
  std::uint32_t mask;
  // Run at 5 ms, when the wait is already pending; it may act as the far end, as the program, or
  // both.
  std::function<void(SimLine&, Device&)> at_5ms;
  std::uint32_t expected;
  // Absolute virtual time at which the blocked wait must return, so it includes the 5 ms before
  // the action.
  Micros completes_at;
};

void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

class EventTest : public SimDeviceTest, public ::testing::WithParamInterface<EventCase> {};

// The wait is pending before the action is scheduled, so its completion has to come from the event
// itself. Result(..., true) blocks and lets virtual time run to the callback and on to the
// completion.
TEST_P(EventTest, PendingWaitCompletesWhenAnEventOfTheMaskOccurs) {
  const EventCase& c = GetParam();
  ASSERT_TRUE(dev_->SetEventMask(c.mask));
  Overlapped ov("wait");
  // A value no case expects, so that a completion reporting 0, as in MaskZero, is seen to have
  // been written. The result arrives through this pointer, so the variable has to outlive the
  // wait.
  std::uint32_t events = 0xDEAD;
  ASSERT_EQ(dev_->WaitEvent(&events, ov), Io::Pending);
  EXPECT_FALSE(ov.event.IsSet());
  At(Ms(5), [&] { c.at_5ms(line_, *dev_); });

  // Not 0 beforehand, because a finished event wait must report 0 bytes moved.
  std::uint32_t moved = 99;
  EXPECT_TRUE(dev_->Result(ov, &moved, true));
  EXPECT_EQ(rt::Now(), c.completes_at);
  EXPECT_EQ(events, c.expected);
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(ov.event.IsSet());
}

// Line, break and error events complete the wait at the moment of the change. Received characters
// complete it when the byte has wholly arrived, 5000 + 1042 = 6042. Setting the mask to 0 also
// ends a pending wait, with success and no events.
INSTANTIATE_TEST_SUITE_P(
    Events, EventTest,
    ::testing::Values(
        EventCase{"RxChar", kEvRxChar, [](SimLine& l, Device&) { l.Send(0x0C); }, kEvRxChar,
                  5000 + 1042},
        EventCase{"RxFlag", kEvRxChar | kEvRxFlag,
                  [](SimLine& l, Device& d) {
                    // The event character is set before the byte is sent, so the arrival matches
                    // it and raises both flags together.
                    ControlBlock b;
                    d.GetControlBlock(b);
                    b.EvtChar = 0x0D;
                    d.SetControlBlock(b);
                    l.Send(0x0D);
                  },
                  kEvRxChar | kEvRxFlag, 6042},
        EventCase{"Cts", kEvCts, [](SimLine& l, Device&) { l.SetCts(true); }, kEvCts, 5000},
        EventCase{"Dsr", kEvDsr, [](SimLine& l, Device&) { l.SetDsr(true); }, kEvDsr, 5000},
        EventCase{"Rlsd", kEvRlsd, [](SimLine& l, Device&) { l.SetDcd(true); }, kEvRlsd, 5000},
        EventCase{"Ring", kEvRing, [](SimLine& l, Device&) { l.SetRing(true); }, kEvRing, 5000},
        EventCase{"Break", kEvBreak, [](SimLine& l, Device&) { l.SendBreak(Ms(2)); }, kEvBreak,
                  5000},
        EventCase{"LineError", kEvErr, [](SimLine& l, Device&) { l.InjectLineError(kCeFrame); },
                  kEvErr, 5000},
        // The last of two bytes has left: 2 x 1041.67 us after the write.
        EventCase{"TxEmpty", kEvTxEmpty,
                  [](SimLine&, Device& d) {
                    // These locals end with the callback, so the write has to be accepted before
                    // it returns. Two bytes fit easily: the unchanged queue takes 1000 at once in
                    // TimingTest.
                    Overlapped w("w");
                    std::uint32_t moved = 0;
                    std::uint8_t bytes[2] = {1, 2};
                    d.Write(bytes, 2, &moved, w);
                  },
                  kEvTxEmpty, 7083},
        EventCase{"MaskZero", kEvRxChar, [](SimLine&, Device& d) { d.SetEventMask(0); }, 0, 5000},
        // DSR is not asked for: the wait goes on until the byte has arrived.
        EventCase{"OutsideMaskIgnored", kEvRxChar,
                  [](SimLine& l, Device&) {
                    l.SetDsr(true);
                    l.Send(0x01);
                  },
                  kEvRxChar, 6042}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Events are collected while no wait is pending: the byte arrives at 1042, before the wait begins
// at 2 ms. DSR is in the mask but has not changed, so it is not reported.
TEST_F(SimDeviceTest, EventsSinceTheLastWaitAreReportedAtOnce) {
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar | kEvCts | kEvDsr));
  line_.Send(0x01);
  line_.SetCts(true);
  line_.SetRing(true);  // not asked for
  RunTo(Ms(2));

  Overlapped ov("wait");
  std::uint32_t events = 0;
  ASSERT_EQ(dev_->WaitEvent(&events, ov), Io::Done);
  EXPECT_EQ(events, kEvRxChar | kEvCts);

  // Reported once: the next wait pends, and there is one wait at a time.
  ASSERT_EQ(dev_->WaitEvent(&events, ov), Io::Pending);
  std::uint32_t moved = 0;
  EXPECT_FALSE(dev_->Result(ov, &moved, false));
  EXPECT_EQ(LastError(), kErrorIoIncomplete);
  // The refused second wait must leave the first one pending; the DSR change below still completes
  // it.
  Overlapped other("other");
  std::uint32_t other_events = 0;
  EXPECT_EQ(dev_->WaitEvent(&other_events, other), Io::Failed);
  EXPECT_EQ(LastError(), kErrorInvalidParameter);

  // No virtual time passes between this call and the check, so the completion cannot come from a
  // later callback.
  line_.SetDsr(true);
  EXPECT_TRUE(dev_->Result(ov, &moved, false)) << "completed by the change itself";
  EXPECT_EQ(events, kEvDsr);
}

// CTS rises while it is in the mask and is remembered. Taking it out of the mask drops that
// record, and putting it back does not restore it, so the wait finds nothing and pends.
TEST_F(SimDeviceTest, MaskChangesForgetEventsNoLongerAskedFor) {
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar | kEvCts));
  line_.SetCts(true);
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar));
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar | kEvCts));
  Overlapped ov("wait");
  std::uint32_t events = 0;
  EXPECT_EQ(dev_->WaitEvent(&events, ov), Io::Pending);

  // Ends the wait left pending above, so ov is free for the next call.
  ASSERT_TRUE(dev_->SetEventMask(0));
  EXPECT_EQ(dev_->WaitEvent(&events, ov), Io::Failed) << "a wait for nothing";
  EXPECT_EQ(LastError(), kErrorInvalidParameter);
}

// The comm-event and receive threads of a port, in one thread: collect a 7-byte frame.
TEST_F(SimDeviceTest, AThreadBlockedInResultFollowsVirtualTime) {
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar));
  Bytes got;
  Micros done_at = 0;
  // The reader shares got and done_at with the test, which looks at them after the Join.
  auto reader = runtime_.Spawn("reader", [&] {
    Overlapped ov("reader");
    while (got.size() < 7) {
      std::uint32_t events = 0, moved = 0;
      // Done means events had already gathered, so there is nothing to wait for and Result is
      // skipped.
      if (dev_->WaitEvent(&events, ov) == Io::Pending) {
        ASSERT_TRUE(dev_->Result(ov, &moved, true));
      }
      // One read may return several bytes or none, so the loop counts bytes rather than events.
      Bytes part = Read();
      got.insert(got.end(), part.begin(), part.end());
    }
    done_at = rt::Now();
  });
  At(Ms(10), [&] { line_.Send(Bytes{1, 2, 3, 4, 5, 6, 7}); });
  // Joining lets virtual time run, which fires the send at 10 ms and wakes the reader as bytes
  // arrive.
  runtime_.Join(*reader);
  EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5, 6, 7}));
  // Seven bytes take 7 x 1041.67 = 7291.67 us, rounded once to 7292.
  EXPECT_EQ(done_at, 10000 + 7292);
}

// ---- transmit queue, flow control, purge ----

struct FlowCase {
  const char* name;
  std::uint32_t flag;
  // The far-end line that must be high before the port may send under `flag`.
  void (SimLine::*raise)(bool);
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.name;
}

class FlowTest : public SimDeviceTest, public ::testing::WithParamInterface<FlowCase> {};

// The lines start low, so with the flag set even a write that fits the queue pends. It completes
// when the line rises at 10 ms and the first byte starts, not when the bytes have arrived at 11042
// and 12083; hence the further RunTo.
TEST_P(FlowTest, WritesPendUntilTheFarEndAllowsSending) {
  Configure([&](ControlBlock& b) { b.Flags |= GetParam().flag; });
  Overlapped ov("write");
  std::uint32_t moved = 0;
  std::uint8_t bytes[2] = {0x88, 0x0A};
  ASSERT_EQ(dev_->Write(bytes, 2, &moved, ov), Io::Pending);
  EXPECT_EQ(Stat().OutQue, 2u);
  At(Ms(10), [&] { (line_.*GetParam().raise)(true); });

  EXPECT_TRUE(dev_->Result(ov, &moved, true));
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(rt::Now(), Ms(10));
  RunTo(Ms(13));
  EXPECT_EQ(peer_->ByteTimes(), (std::vector<Micros>{11042, 12083}));
  EXPECT_EQ(Wire(" tx "), (std::vector<std::string>{"10000 tx 0x88", "11042 tx 0x0A"}));
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowTest,
                         ::testing::Values(FlowCase{"Cts", kOutxCtsFlow, &SimLine::SetCts},
                                           FlowCase{"Dsr", kOutxDsrFlow, &SimLine::SetDsr}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SimDeviceTest, CtsDroppingMidStreamLetsTheByteOnTheWireFinish) {
  // Raised before flow control is switched on, so that the write is accepted at once.
  line_.SetCts(true);
  Configure([](ControlBlock& b) { b.Flags |= kOutxCtsFlow; });
  Write(Bytes{1, 2, 3});
  At(500, [&] { line_.SetCts(false); });
  At(Ms(5), [&] { line_.SetCts(true); });
  // Byte 1 was on the wire when CTS fell and ended at 1042; bytes 2 and 3 are held. Sending
  // resumes at 5000, which puts their ends at 6042 and 7083.
  RunTo(Ms(3));
  EXPECT_EQ(Stat().OutQue, 2u);
  RunTo(Ms(8));
  EXPECT_EQ(peer_->ByteTimes(), (std::vector<Micros>{1042, 6042, 7083}));
}

// The byte on the wire takes no queue space. Byte 6 starts after five byte times, 5 x 1041.67 =
// 5208 us, leaving the 4-byte queue to bytes 7 to 10, and the write is complete although five
// bytes have still to start.
TEST_F(SimDeviceTest, AWriteLargerThanTheQueueCompletesWhenItsLastByteIsQueued) {
  ASSERT_TRUE(dev_->SetupQueues(16, 4));
  Overlapped ov("write");
  Bytes bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint32_t moved = 0;
  ASSERT_EQ(dev_->Write(bytes.data(), 10, &moved, ov), Io::Pending);
  EXPECT_EQ(Stat().OutQue, 10u) << "counts what the pending write still holds";
  EXPECT_TRUE(dev_->Result(ov, &moved, true));
  EXPECT_EQ(moved, 10u);
  EXPECT_EQ(rt::Now(), 5208) << "byte 6 started, making room for byte 10";
  RunTo(Ms(11));
  EXPECT_EQ(peer_->Bytes(), bytes);
  EXPECT_EQ(peer_->ByteTimes().back(), 10417);
}

TEST_F(SimDeviceTest, PurgeAbortsAPendingWriteAndDiscardsTheQueues) {
  ASSERT_TRUE(dev_->SetupQueues(16, 2));
  line_.Send(Bytes{0x0C, 0x0D});
  Overlapped ov("write");
  Bytes bytes{1, 2, 3, 4, 5, 6};
  std::uint32_t moved = 0;
  ASSERT_EQ(dev_->Write(bytes.data(), 6, &moved, ov), Io::Pending);
  // By now byte 3 is on the wire (2083 to 3125), bytes 4 and 5 fill the queue and byte 6 is still
  // held by the pending write.
  RunTo(Ms(3));
  EXPECT_EQ(Stat().InQue, 2u);

  // The abort flags end pending requests and the clear flags empty the queues. Both transmit flags
  // matter here, as unsent bytes sit in both places.
  ASSERT_TRUE(dev_->Purge(kPurgeTxAbort | kPurgeTxClear | kPurgeRxAbort | kPurgeRxClear));
  EXPECT_FALSE(dev_->Result(ov, &moved, false));
  EXPECT_EQ(LastError(), kErrorOperationAborted);
  EXPECT_TRUE(ov.event.IsSet());
  ComStat stat = Stat();
  EXPECT_EQ(stat.InQue, 0u);
  EXPECT_EQ(stat.OutQue, 1u) << "byte 3 is on the wire and finishes";
  RunTo(Ms(10));
  EXPECT_EQ(peer_->Bytes(), (Bytes{1, 2, 3}));
}

// ---- open, close ----

TEST_F(SimDeviceTest, OpenIsExclusiveAndNeedsAnOpenablePort) {
  // The fixture's device still holds port 1.
  EXPECT_EQ(backend_.Open(1), nullptr);
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  backend_.SetOpenable(2, false);
  for (int number : {2, 0, -1, 257}) {
    // Cleared on each round so that the code left by the previous failure cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(backend_.Open(number), nullptr) << number;
    EXPECT_EQ(LastError(), kErrorFileNotFound) << number;
  }
  backend_.SetOpenable(2, true);
  auto com2 = backend_.Open(2);
  ASSERT_NE(com2, nullptr);
  EXPECT_EQ(com2->Name(), "COM2");

  // Closed in a step of its own: an assignment alone would call Open while the old device still
  // held the port, and be refused.
  dev_.reset();
  dev_ = backend_.Open(1);
  ASSERT_NE(dev_, nullptr);
  // The refused opens leave no trace line, and COM2 is still open at this point.
  EXPECT_EQ(Wire("COM"), (std::vector<std::string>{"0 open COM1", "0 open COM2", "0 close COM1",
                                                   "0 open COM1"}));
}

// The factory runs when a port first needs its peer, not when it is installed: opening 7 makes the
// first and asking for the peer of 5 the second, hence the order {7, 5}. Port 1 has its peer
// already and does not reach the factory.
TEST_F(SimDeviceTest, AttachAllGivesEveryPortItsOwnPeer) {
  SimLine& com5 = backend_.Line(5);  // in use before the factory came
  std::vector<int> made;
  backend_.AttachAll([&](int number) {
    made.push_back(number);
    return std::make_unique<testing::SimPeer>();
  });
  auto com7 = backend_.Open(7);
  ASSERT_NE(com7, nullptr);
  EXPECT_NE(backend_.Peer(5), nullptr);
  EXPECT_EQ(backend_.Peer(1), peer_) << "an attached peer stays";
  EXPECT_EQ(made, (std::vector<int>{7, 5}));
  EXPECT_EQ(&backend_.Line(5), &com5);
}

// Callbacks still scheduled when the backend goes must not reach it, its trace or its peers.
TEST_F(SimDeviceTest, ABackendGoneStopsItsWire) {
  // Separate objects on the heap, so that they can be destroyed while the fixture's runtime still
  // has their callbacks scheduled.
  auto trace = std::make_unique<WireTrace>();
  auto backend = std::make_unique<SimBackend>(trace.get());
  auto peer = std::make_unique<testing::SimPeer>();
  backend->Attach(2, std::move(peer));
  auto dev = backend->Open(2);
  ASSERT_NE(dev, nullptr);
  WriteNow(*dev, Bytes{1, 2, 3});
  backend->Line(2).Send(Bytes{4, 5});
  // Stops in the middle of the second byte in both directions, with work left on the wire.
  RunTo(1500);
  dev.reset();  // the bytes accepted keep going out
  backend.reset();
  trace.reset();
  // Passes the times at which the remaining bytes would have ended. A callback still using the
  // destroyed objects would act here; reaching 10 ms is the check.
  RunTo(Ms(10));
  EXPECT_EQ(rt::Now(), Ms(10));
}

// The byte accepted at 1500 ends at 2542, after the "closed" note. The wire keeps carrying far-end
// bytes while the port is closed, so 0x02 is traced, but the reopened port starts with an empty
// receive queue. The byte sent at 3000 arrives at 4042 as usual.
TEST_F(SimDeviceTest, ClosingSendsWhatTheDriverAcceptedAndLosesLaterArrivals) {
  line_.Send(0x01);  // arrives at 1042 and is not read
  RunTo(1500);
  Write(Bytes{0xFF});
  dev_.reset();
  line_.Send(0x02);  // arrives at 2542, closed
  RunTo(Ms(3));
  EXPECT_EQ(peer_->Notes(),
            (std::vector<Note>{{0, "opened"}, {1500, "closed"}, {2542, "byte 0xFF"}}));

  dev_ = backend_.Open(1);
  EXPECT_EQ(Stat().InQue, 0u);
  line_.Send(0x03);
  RunTo(Ms(5));
  EXPECT_EQ(Read(), Bytes{0x03});
  EXPECT_EQ(Wire(" rx "), (std::vector<std::string>{"0 rx 0x01", "1500 rx 0x02", "3000 rx 0x03"}));
}

TEST_F(SimDeviceTest, ClosingFailsATransferPendingInAnotherThread) {
  ASSERT_TRUE(dev_->SetEventMask(kEvRxChar));
  Device* dev = dev_.get();
  // Starts as true, with error at 0, so the expected failure has to come from the waiter.
  bool ok = true;
  std::uint32_t error = 0;
  Micros at = 0;
  auto waiter = runtime_.Spawn("waiter", [&] {
    Overlapped ov("waiter");
    std::uint32_t events = 0, moved = 0;
    ASSERT_EQ(dev->WaitEvent(&events, ov), Io::Pending);
    ok = dev->Result(ov, &moved, true);
    error = LastError();
    at = rt::Now();
  });
  // Lets the waiter reach its blocking Result before the device is closed under it at 5 ms.
  RunTo(Ms(5));
  dev_.reset();
  runtime_.Join(*waiter);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, kErrorOperationAborted);
  EXPECT_EQ(at, Ms(5));
}

// ---- lines ----

TEST_F(SimDeviceTest, LineChangesAreTracedAndToldToTheFarEnd) {
  At(Ms(1), [&] { dev_->EscapeFunction(Escape::SetDtr); });
  At(Ms(2), [&] { dev_->EscapeFunction(Escape::ClrRts); });  // already low: no change
  At(Ms(3), [&] { dev_->EscapeFunction(Escape::SetRts); });
  At(Ms(4), [&] {
    dev_->EscapeFunction(Escape::SetBreak);
    // Unlike a write held by flow control, this one is accepted at once. The byte starts when the
    // break ends at 6000 and arrives at 7042.
    WriteNow(*dev_, Bytes{0x55});  // held while the break lasts
  });
  At(Ms(6), [&] { dev_->EscapeFunction(Escape::ClrBreak); });
  // Closing with DTR and RTS high lowers both first.
  At(Ms(8), [&] { dev_.reset(); });
  RunTo(Ms(9));

  EXPECT_EQ(Wire(), (std::vector<std::string>{"0 open COM1", "1000 dtr 1", "3000 rts 1",
                                              "4000 brk 1", "6000 brk 0", "6000 tx 0x55",
                                              "8000 dtr 0", "8000 rts 0", "8000 close COM1"}));
  // The peer hears the state of both lines in one note, so the close gives it a single "dtr 0 rts
  // 0" where the trace has two lines.
  EXPECT_EQ(peer_->Notes(), (std::vector<Note>{{0, "opened"},
                                               {1000, "dtr 1 rts 0"},
                                               {3000, "dtr 1 rts 1"},
                                               {4000, "brk 1"},
                                               {6000, "brk 0"},
                                               {7042, "byte 0x55"},
                                               {8000, "dtr 0 rts 0"},
                                               {8000, "closed"}}));
}

// Setting the mode raises DTR; a later block with the same mode leaves a line lowered by hand
// alone. The control block survives closing, so the reopened port raises DTR with no new
// Configure. Closing traces no "dtr 0" here because the line is already low.
TEST_F(SimDeviceTest, DtrFollowsItsControlModeOnlyWhenTheModeChanges) {
  Configure([](ControlBlock& b) { b.Flags |= kDtrControlEnable; });
  EXPECT_TRUE(line_.Dtr());
  ASSERT_TRUE(dev_->EscapeFunction(Escape::ClrDtr));
  Configure([](ControlBlock& b) { b.BaudRate = 4800; });
  EXPECT_FALSE(line_.Dtr()) << "same mode: the line stays as the program set it";

  dev_.reset();
  dev_ = backend_.Open(1);
  EXPECT_TRUE(line_.Dtr()) << "the mode is applied at open";
  EXPECT_EQ(Wire(), (std::vector<std::string>{"0 open COM1", "0 dtr 1", "0 dtr 0", "0 close COM1",
                                              "0 open COM1", "0 dtr 1"}));
}

TEST_F(SimDeviceTest, ModemStatusShowsTheFarEndsLines) {
  struct {
    void (SimLine::*set)(bool);
    std::uint32_t bit;
  } lines[] = {{&SimLine::SetCts, kMsCtsOn},
               {&SimLine::SetDsr, kMsDsrOn},
               {&SimLine::SetRing, kMsRingOn},
               {&SimLine::SetDcd, kMsRlsdOn}};
  // Nonzero beforehand, so that the 0 below is known to have been written by the call.
  std::uint32_t status = 0xFFFF;
  ASSERT_TRUE(dev_->ModemStatus(&status));
  EXPECT_EQ(status, 0u);
  // One line is high at a time, so a setter tied to the wrong bit would show; the second loop then
  // checks that the bits combine.
  for (const auto& l : lines) {
    (line_.*l.set)(true);
    ASSERT_TRUE(dev_->ModemStatus(&status));
    EXPECT_EQ(status, l.bit);
    (line_.*l.set)(false);
  }
  for (const auto& l : lines) (line_.*l.set)(true);
  ASSERT_TRUE(dev_->ModemStatus(&status));
  EXPECT_EQ(status, kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn);
  EXPECT_EQ(Wire("cts"), (std::vector<std::string>{"0 cts 1", "0 cts 0", "0 cts 1"}));
}

// ---- errors ----

TEST_F(SimDeviceTest, BreaksAndLineErrorsAreFlaggedUntilCleared) {
  // Error flags and comm events are separate records: the Stat calls below clear the flags, yet
  // the wait at the end still reports the break and the line error.
  ASSERT_TRUE(dev_->SetEventMask(kEvBreak | kEvErr | kEvRxChar));
  line_.SendBreak(Ms(5));
  // Waits for the break to end, so it starts at 5000 and arrives at 6042.
  line_.Send(0x42);  // after the break
  RunTo(Ms(1));
  std::uint32_t errors = 0;
  Stat(&errors);
  EXPECT_EQ(errors, kCeBreak);
  Stat(&errors);
  EXPECT_EQ(errors, 0u) << "cleared by the first call";

  line_.InjectLineError(kCeFrame | kCeRxParity);
  Stat(&errors);
  EXPECT_EQ(errors, kCeFrame | kCeRxParity);

  RunTo(Ms(7));
  Overlapped ov("wait");
  std::uint32_t events = 0;
  ASSERT_EQ(dev_->WaitEvent(&events, ov), Io::Done);
  EXPECT_EQ(events, kEvBreak | kEvErr | kEvRxChar);
  EXPECT_EQ(Read(), Bytes{0x42});
  // The injected line error sets flags and an event but puts nothing on the wire, so it has no
  // line here.
  EXPECT_EQ(Wire(), (std::vector<std::string>{"0 open COM1", "0 far brk 1", "5000 far brk 0",
                                              "5000 rx 0x42"}));
}

// Bytes 5 and 6 end at 5208 and 6250 with four bytes unread. The newcomers are dropped and the
// older ones kept, and the port goes on without blocking the far end.
TEST_F(SimDeviceTest, AFullReceiveQueueDropsBytesAndFlagsOverflow) {
  ASSERT_TRUE(dev_->SetupQueues(4, 4096));
  line_.Send(Bytes{1, 2, 3, 4, 5, 6});
  RunTo(Ms(7));
  std::uint32_t errors = 0;
  EXPECT_EQ(Stat(&errors).InQue, 4u);
  EXPECT_EQ(errors, kCeRxOver);
  EXPECT_EQ(Read(), (Bytes{1, 2, 3, 4}));
}

TEST_F(SimDeviceTest, AnInvalidControlBlockIsRefusedAndTheOldOneKept) {
  ControlBlock good;
  ASSERT_TRUE(dev_->GetControlBlock(good));
  // Each entry breaks one rule on a copy of the valid block. The stop-bit rule depends on the data
  // bits: 1.5 goes with 5 data bits, as TimingTest uses it, and is refused with 8, while 2 is
  // refused with 5.
  struct {
    const char* what;
    std::function<void(ControlBlock&)> spoil;
  } cases[] = {
      {"baud 0", [](ControlBlock& b) { b.BaudRate = 0; }},
      {"4 data bits", [](ControlBlock& b) { b.ByteSize = 4; }},
      {"9 data bits", [](ControlBlock& b) { b.ByteSize = 9; }},
      {"5 data bits, 2 stop bits",
       [](ControlBlock& b) {
         b.ByteSize = 5;
         b.StopBits = kTwoStopBits;
       }},
      {"8 data bits, 1.5 stop bits", [](ControlBlock& b) { b.StopBits = kOne5StopBits; }},
      {"parity code 5", [](ControlBlock& b) { b.Parity = 5; }},
      {"stop code 3", [](ControlBlock& b) { b.StopBits = 3; }},
      {"XON = XOFF", [](ControlBlock& b) { b.XoffChar = b.XonChar; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that one spoiled field does not carry over and cause the next
    // refusal.
    ControlBlock bad = good;
    bad.BaudRate = 4800;  // so that a partly applied block would show
    c.spoil(bad);
    EXPECT_FALSE(dev_->SetControlBlock(bad));
    EXPECT_EQ(LastError(), kErrorInvalidParameter);
    ControlBlock now;
    ASSERT_TRUE(dev_->GetControlBlock(now));
    // Compares the whole block, so a change in any compared field would show, not just the spoiled
    // one.
    EXPECT_EQ(now, good);
  }
}

}  // namespace
}  // namespace serial
