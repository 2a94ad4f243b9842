// SPDX-License-Identifier: GPL-3.0-or-later
// The events: OnOpen and OnClose around reconfiguration, OnDataReceived as the main thread gets
// to it, the line events in their order, and a handler that throws.
#include <stdexcept>
#include <string>
#include <vector>

#include "PortFixture.h"

namespace commport_test {
namespace {

using EventsTest = PortTest;
using Strings = std::vector<std::string>;

struct ReconfigureCase {
  const char* name;
  void (*change)(TCommPort&);
  Strings events;
  bool open_after;
  unsigned long unread_after;
};

void PrintTo(const ReconfigureCase& c, std::ostream* os) {
  *os << c.name;
}

class ReconfigureTest : public PortTest, public ::testing::WithParamInterface<ReconfigureCase> {};

// Unread bytes are reported by one last OnDataReceived inside the close, then lost.
TEST_P(ReconfigureTest, ClosesAndReopensAsDocumented) {
  const ReconfigureCase& c = GetParam();
  LogEvents();
  OpenPort();
  Receive("abc");
  events.clear();
  c.change(*port);
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(port->Open(), c.open_after);
  EXPECT_EQ(port->InBuffUsed(), c.unread_after);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->InBuffFree(), port->InSize() - c.unread_after);
  EXPECT_EQ(port->OutBuffFree(), port->OutSize());
  EXPECT_EQ(Line().IsOpen(), c.open_after);
}

INSTANTIATE_TEST_SUITE_P(
    OpenPort, ReconfigureTest,
    ::testing::Values(
        ReconfigureCase{
            "ComNumber", [](TCommPort& p) { p.SetComNumber(3); }, {"data 3", "close"}, false, 0},
        ReconfigureCase{"SameComNumber",
                        [](TCommPort& p) { p.SetComNumber(kPort); },
                        {"data 3", "close"},
                        false,
                        0},
        ReconfigureCase{"InSize",
                        [](TCommPort& p) { p.SetIBuffSize(1024); },
                        {"data 3", "close", "open 0"},
                        true,
                        0},
        ReconfigureCase{"OutSize",
                        [](TCommPort& p) { p.SetOBuffSize(512); },
                        {"data 3", "close", "open 0"},
                        true,
                        0},
        ReconfigureCase{"OpenAgain", [](TCommPort& p) { p.SetOpen(true); }, {}, true, 3},
        ReconfigureCase{
            "MonitorEvents", [](TCommPort& p) { p.SetMonitorEvents({evRxChar}); }, {}, true, 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EventsTest, ReconfiguringAClosedPortRaisesNothing) {
  LogEvents();
  port->SetComNumber(4);
  port->SetIBuffSize(100);
  port->SetOBuffSize(100);
  port->SetOpen(false);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(port->InBuffFree(), 100u);
}

// Hand-overs wait while the main thread sleeps; back in its loop one OnDataReceived reports
// everything that came meanwhile.
TEST_F(EventsTest, BytesArrivingDuringASleepGiveOneEventWithAllOfThem) {
  OpenPort();
  std::string taken;
  Strings counts;
  port->OnDataReceived = [&](ui::TObject* sender, std::uint32_t count) {
    EXPECT_EQ(sender, port.get());
    counts.push_back(std::to_string(count));
    char buffer[64];
    taken.append(buffer, port->GetBlock(buffer, sizeof buffer));
  };
  Line().Send(std::vector<std::uint8_t>{'f', 'r', 'a', 'm', 'e', '7', '!'});
  rt::Sleep(100);
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(port->InBuffUsed(), 7u);
  Run(10);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts[0], "7");
  // Signals that came while the first hand-over waited give at most one more, with nothing left.
  EXPECT_LE(counts.size(), 2u);
  if (counts.size() == 2) {
    EXPECT_EQ(counts[1], "0");
  }
  EXPECT_EQ(taken, "frame7!");
}

TEST_F(EventsTest, BytesTakenBeforeTheHandOverGiveCountZero) {
  LogEvents();
  OpenPort();
  events.clear();
  Line().Send(std::vector<std::uint8_t>{1, 2, 3});
  rt::Sleep(100);
  char buffer[3];
  ASSERT_EQ(port->GetBlock(buffer, 3), 3u);
  Run(10);
  Strings data = Events("data");
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data[0], "data 0");
}

TEST_F(EventsTest, WithoutAHandlerBytesStillCollect) {
  OpenPort();
  Receive("quiet");
  char buffer[8];
  ASSERT_EQ(port->GetBlock(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "quiet");
}

TEST_F(EventsTest, OnOpenComesLastWithTheLinesUp) {
  port->SetDTR(true);
  bool dtr_at_open = false;
  port->OnOpen = [&](ui::TObject* sender, int error) {
    EXPECT_EQ(sender, port.get());
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(port->Open());
    dtr_at_open = Line().Dtr();
  };
  OpenPort();
  EXPECT_TRUE(dtr_at_open);
}

// One wait completing with CTS, DSR and BREAK raises the three handlers in the fixed order. The
// ring change completes the pending wait; the other three, at the same instant, are latched by
// the driver and complete the next wait at once, whose mask is the one the notifier then sees.
TEST_F(EventsTest, LineEventsComeInTheirFixedOrder) {
  port->SetMonitorEvents({evCTS, evDSR, evBreak, evRing});
  LogEvents();
  OpenPort();
  Run(100);
  events.clear();
  Line().SetRing(true);
  Line().SendBreak(rt::Ms(5));
  Line().SetDsr(true);
  Line().SetCts(true);
  Run(200);
  EXPECT_EQ(events, (Strings{"cts", "dsr", "break"}));
}

TEST_F(EventsTest, EachMonitoredLineEventReachesItsHandler) {
  const struct {
    const char* name;
    TEventState monitored;
    void (*cause)(serial::SimLine&);
    const char* event;
  } kCases[] = {
      {"cts", evCTS, [](serial::SimLine& l) { l.SetCts(true); }, "cts"},
      {"dsr", evDSR, [](serial::SimLine& l) { l.SetDsr(true); }, "dsr"},
      {"dcd", evRlsd, [](serial::SimLine& l) { l.SetDcd(true); }, "dcd"},
      {"ring", evRing, [](serial::SimLine& l) { l.SetRing(true); }, "ring"},
      {"break", evBreak, [](serial::SimLine& l) { l.SendBreak(rt::Ms(10)); }, "break"},
      {"rxchar", evRxChar, [](serial::SimLine& l) { l.Send(0x55); }, "rxd"},
      {"error", evError, [](serial::SimLine& l) { l.InjectLineError(serial::kCeFrame); }, "error"},
  };
  LogEvents();
  for (const auto& c : kCases) {
    port->SetMonitorEvents({c.monitored});
    OpenPort();
    Run(10);
    events.clear();
    c.cause(Line());
    Run(100);
    Strings seen;
    for (const std::string& e : events)
      if (e.rfind("data", 0) != 0) seen.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(seen, Strings{c.event}) << c.name;
    port->SetOpen(false);
    Line().SetCts(false);
    Line().SetDsr(false);
    Line().SetDcd(false);
    Line().SetRing(false);
  }
}

TEST_F(EventsTest, TxEmptyFollowsTheLastByteOut) {
  port->SetMonitorEvents({evTxEmpty});
  LogEvents();
  OpenPort();
  Run(10);
  events.clear();
  ASSERT_EQ(port->PutString("xy"), 2u);
  Run(100);
  EXPECT_EQ(Events("txd"), Strings{"txd"});
}

struct ThrowCase {
  const char* name;
  bool data_throws;
};

void PrintTo(const ThrowCase& c, std::ostream* os) {
  *os << c.name;
}

class ThrowingHandlerTest : public PortTest, public ::testing::WithParamInterface<ThrowCase> {};

// The notifier whose handler threw ends quietly; the other goes on; the next open brings it back.
TEST_P(ThrowingHandlerTest, SilencesOnlyItsNotifierUntilTheNextOpen) {
  const bool data_throws = GetParam().data_throws;
  port->SetMonitorEvents({evRxChar, evCTS});
  LogEvents();
  auto data = port->OnDataReceived;
  auto cts = port->OnCTSSignal;
  port->OnDataReceived = [&, data](ui::TObject* s, std::uint32_t n) {
    data(s, n);
    if (data_throws) throw std::runtime_error("data handler");
  };
  port->OnCTSSignal = [&, cts](ui::TObject* s) {
    cts(s);
    if (!data_throws) throw std::runtime_error("cts handler");
  };
  OpenPort();
  Receive("a");
  Line().SetCts(true);
  Run(100);
  EXPECT_EQ(Events("data").size(), 1u);
  EXPECT_EQ(Events("cts").size(), 1u);

  events.clear();
  Receive("b");
  Line().SetCts(false);
  Run(100);
  EXPECT_EQ(Events("data").empty(), data_throws);
  EXPECT_EQ(Events("cts").empty(), !data_throws);
  EXPECT_EQ(port->InBuffUsed(), 2u) << "bytes still collect";
  EXPECT_TRUE(ui::RecordedMessageBoxes().empty()) << "nothing is shown";

  port->SetOpen(false);  // the ended notifier is waited for at once
  EXPECT_EQ(events.back(), "close");
  events.clear();
  port->SetOpen(true);
  Receive("c");
  Line().SetCts(true);
  Run(100);
  EXPECT_FALSE(Events("data").empty());
  EXPECT_FALSE(Events("cts").empty());
}

INSTANTIATE_TEST_SUITE_P(Handlers, ThrowingHandlerTest,
                         ::testing::Values(ThrowCase{"DataReceived", true},
                                           ThrowCase{"CTSSignal", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace commport_test
