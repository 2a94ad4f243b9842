// SPDX-License-Identifier: GPL-3.0-or-later
// Line settings: stored values, the rules that change what is stored, the warning box, and the
// control block the device ends up with.
#include <string>
#include <vector>

#include "PortFixture.h"
#include "platform/rt/Thread.h"

namespace commport_test {
namespace {

using SettingsTest = PortTest;

TEST_F(SettingsTest, StartsWithTheDocumentedValues) {
  // The default number equals the fixture's kPort, so SetComNumber in OpenPort leaves a fresh
  // port's number as it is.
  EXPECT_EQ(port->ComNumber(), 2);
  EXPECT_FALSE(port->Open());
  EXPECT_FALSE(port->IsEnabled());
  EXPECT_FALSE(port->DTR() || port->RTS() || port->CTS() || port->DSR() || port->DCD() ||
               port->Ring());
  EXPECT_EQ(port->InSize(), 4096u);
  EXPECT_EQ(port->OutSize(), 2048u);
  EXPECT_EQ(port->InBuffFree(), 4096u);
  EXPECT_EQ(port->OutBuffFree(), 2048u);
  EXPECT_EQ(port->InBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->OutQueCount(), 0);
  EXPECT_EQ(port->Baud(), 9600);
  EXPECT_EQ(port->BaudRate(), cbr9600);
  EXPECT_EQ(port->Control(), ccNone);
  EXPECT_EQ(port->Parity(), paNone);
  EXPECT_EQ(port->StopBits(), sb1_0);
  EXPECT_EQ(port->DataBits(), 8);
  // Eight events are watched from the start: bits 0 and 2 to 8 are set, bit 1 is clear.
  EXPECT_EQ(port->MonitorEvents().Bits(), 0x1FD);
  EXPECT_FALSE(port->MonitorEvents().Contains(evRxEventChar));
  EXPECT_EQ(port->XonLim(), 0);
  EXPECT_EQ(port->XoffLim(), 1024);
  EXPECT_EQ(port->XonChar(), 0x11);
  EXPECT_EQ(port->XoffChar(), 0x13);
  EXPECT_EQ(port->EventChar(), 0);
}

// An out-of-range value falls back to 8 and is not clamped to the nearer end: 4 stores 8, not 5.
// The parameter is unsigned, so 65535 is also what a caller's -1 turns into.
TEST_F(SettingsTest, DataBitsOutsideFiveToEightStoreEight) {
  const struct {
    unsigned short written, stored;
  } kCases[] = {{0, 8}, {4, 8}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 8}, {65535, 8}};
  OpenPort();
  for (const auto& c : kCases) {
    port->SetDataBits(c.written);
    EXPECT_EQ(port->DataBits(), c.stored) << "wrote " << c.written;
    // The port is open, so each write must reach the device as well. One stop bit, the default,
    // goes with all four sizes, so the driver turns none of them down.
    EXPECT_EQ(Line().Settings().ByteSize, c.stored) << "wrote " << c.written;
  }
}

struct WarningCase {
  const char* name;
  unsigned short data_bits;
  TStopBits stop_bits;
  const char* text;  // null: no warning
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.name;
}

class BitsWarningTest : public PortTest, public ::testing::WithParamInterface<WarningCase> {};

// Shown once when the stop bits are set, twice more at open (stop bits and data bits are both
// applied again); the values stay as set.
TEST_P(BitsWarningTest, WarnsWhenSetAndTwiceAtOpen) {
  const WarningCase& c = GetParam();
  port->SetDataBits(c.data_bits);
  // Data bits go first, while the stop bits are still the default one. That pair is valid for
  // every size, so a box counted below can only come from SetStopBits.
  ASSERT_TRUE(ui::RecordedMessageBoxes().empty());
  port->SetStopBits(c.stop_bits);
  std::size_t once = c.text ? 1 : 0;
  ASSERT_EQ(ui::RecordedMessageBoxes().size(), once);
  OpenPort();
  const auto& boxes = ui::RecordedMessageBoxes();
  // For Eight_OneAndHalf: one box from SetStopBits plus two from the open make 3. For Eight_Two
  // `once` is 0, the list stays empty and the loop never compares a box with the null text.
  ASSERT_EQ(boxes.size(), 3 * once);
  for (const ui::MessageBoxCall& box : boxes) {
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "COM port warning");
    EXPECT_EQ(box.flags, 0x30u);
  }
  EXPECT_EQ(port->StopBits(), c.stop_bits);
  EXPECT_EQ(port->DataBits(), c.data_bits);
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, BitsWarningTest,
    ::testing::Values(WarningCase{"Eight_OneAndHalf", 8, sb1_5,
                                  "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
                      WarningCase{"Six_OneAndHalf", 6, sb1_5,
                                  "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
                      WarningCase{"Five_Two", 5, sb2_0,
                                  "Invalid combination (5 data bits with 2 stop bits)"},
                      WarningCase{"Five_OneAndHalf", 5, sb1_5, nullptr},
                      WarningCase{"Eight_Two", 8, sb2_0, nullptr},
                      WarningCase{"Seven_One", 7, sb1_0, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// The reverse order of the parameterized test: two stop bits are fine with the default 8 data
// bits, so the single box must come from the write of 5.
TEST_F(SettingsTest, DataBitsWriteChecksTheCombinationToo) {
  port->SetStopBits(sb2_0);
  port->SetDataBits(5);
  ASSERT_EQ(ui::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(ui::RecordedMessageBoxes()[0].text,
            "Invalid combination (5 data bits with 2 stop bits)");
}

// A port owned by another thread (a meter session's) warns on the main thread, where the
// window's boxes open, and its own thread waits for the answer meanwhile.
TEST_F(SettingsTest, AWarningFromAnotherThreadIsShownOnTheMainThread) {
  class Owner final : public rt::TThread {
   public:
    Owner() : TThread("session") {}
    bool answered = false;

   protected:
    // The port lives and dies on this thread. `answered` is set only once SetDataBits has
    // returned, that is, after the box was answered.
    void Execute() override {
      TCommPort other(nullptr);
      other.SetStopBits(sb2_0);
      other.SetDataBits(5);
      answered = true;
    }
  };
  std::vector<bool> on_main;
  // Stands in for the user: it notes which thread asks and answers 1. It holds a reference to the
  // local `on_main`, so it has to be removed before the test ends.
  ui::SetMessageBoxHandler([&](const ui::MessageBoxCall&) {
    on_main.push_back(rt::IsMainThread());
    return 1;
  });
  auto owner = rt::TThread::Create<Owner>();
  // The main thread must keep its loop running here. Merely waiting for the owner would deadlock,
  // since the owner waits for the main thread to answer.
  loop.RunUntil([&] { return owner->Finished(); }, rt::Sec(1));
  ui::SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(owner->answered);
  // One entry, and true: a single box was shown, on the main thread.
  EXPECT_EQ(on_main, std::vector<bool>{true});
}

TEST_F(SettingsTest, BaudTakesOnlyTheFifteenRates) {
  const int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                        19200, 38400, 56000, 57600, 115200, 128000, 256000};
  OpenPort();
  // The index doubles as the enum value, so kRates must keep the order of TBaudRate: entry 6 is
  // 9600, which is cbr9600.
  for (int i = 0; i < 15; ++i) {
    port->SetBaud(kRates[i]);
    EXPECT_EQ(port->BaudRate(), static_cast<TBaudRate>(i)) << kRates[i];
    EXPECT_EQ(port->Baud(), kRates[i]);
    EXPECT_EQ(Line().Settings().BaudRate, static_cast<std::uint32_t>(kRates[i]));
  }
  // The loop ended at 256000; a rate from the middle of the table shows that ignored values
  // neither reset the rate nor round it, even 57601, one off a valid rate.
  port->SetBaud(57600);
  ASSERT_EQ(port->BaudRate(), cbr57600);
  for (int ignored : {57601, 0, -9600, 9601, 1000000}) {
    port->SetBaud(ignored);
    EXPECT_EQ(port->BaudRate(), cbr57600) << ignored;
    EXPECT_EQ(port->Baud(), 57600) << ignored;
    EXPECT_EQ(Line().Settings().BaudRate, 57600u) << ignored;
  }
  // One past the last rate, index 14. Unlike SetBaud, this setter does not keep the old rate:
  // Baud() now gives 0.
  port->SetBaudRate(static_cast<TBaudRate>(15));
  EXPECT_EQ(port->Baud(), 0);
}

// The cap holds up to an InSize of 65353, where 65535 is cut to 65353; from 65354 on the written
// value is stored unchanged.
TEST_F(SettingsTest, XoffLimIsCappedByInSize) {
  const struct {
    unsigned long in_size;
    unsigned short written, stored;
  } kCases[] = {
      {2048, 5000, 2048},    {70000, 5000, 5000}, {65353, 65535, 65353},
      {65354, 65535, 65535}, {4096, 1024, 1024},  {4096, 4096, 4096},
  };
  for (const auto& c : kCases) {
    // The size has to be set first: the limit is checked against InSize when it is written, not
    // when the size changes.
    port->SetIBuffSize(c.in_size);
    port->SetXoffLim(c.written);
    EXPECT_EQ(port->XoffLim(), c.stored) << "InSize " << c.in_size << " wrote " << c.written;
  }
}

TEST_F(SettingsTest, XoffLimIsCappedAgainAtOpen) {
  port->SetXoffLim(3000);
  // 3000 fitted the default 4096. Shrinking the ring leaves the stored limit alone until the open
  // applies it again.
  port->SetIBuffSize(1024);
  EXPECT_EQ(port->XoffLim(), 3000);
  OpenPort();
  EXPECT_EQ(port->XoffLim(), 1024);
  EXPECT_EQ(Line().Settings().XoffLim, 1024);
}

// Every value differs from its default, so a setting the open forgot would show up in the block.
TEST_F(SettingsTest, OpenAppliesEveryStoredSetting) {
  port->SetBaud(19200);
  port->SetComControl(ccSoft);
  port->SetParity(paEven);
  port->SetStopBits(sb2_0);
  port->SetDataBits(7);
  port->SetXonLim(100);
  port->SetXoffLim(200);
  port->SetXonChar(0x21);
  port->SetXoffChar(0x23);
  port->SetEventChar(0x7E);
  OpenPort();
  serial::ControlBlock b = Line().Settings();
  EXPECT_EQ(b.BaudRate, 19200u);
  // The same word ccSoft gives without parity in the next test: even parity adds no flag to it.
  EXPECT_EQ(b.Flags, 0x1311u);
  EXPECT_EQ(b.Parity, serial::kEvenParity);
  EXPECT_EQ(b.StopBits, serial::kTwoStopBits);
  EXPECT_EQ(b.ByteSize, 7);
  EXPECT_EQ(b.XonLim, 100);
  EXPECT_EQ(b.XoffLim, 200);
  EXPECT_EQ(b.XonChar, 0x21);
  EXPECT_EQ(b.XoffChar, 0x23);
  EXPECT_EQ(b.EvtChar, 0x7E);
}

TEST_F(SettingsTest, ControlReplacesTheWholeFlagWord) {
  const struct {
    TComControl control;
    std::uint32_t flags;
  } kCases[] = {{ccSoft, 0x1311}, {ccHard, 0x202D}, {ccNone, 0x1}};
  OpenPort();
  for (const auto& c : kCases) {
    port->SetComControl(c.control);
    EXPECT_EQ(port->Control(), c.control);
    EXPECT_EQ(Line().Settings().Flags, c.flags) << static_cast<int>(c.control);
  }
  // The line levels are the driver's business after a mode change; the properties keep theirs.
  EXPECT_FALSE(port->DTR());
  EXPECT_FALSE(port->RTS());
}

TEST_F(SettingsTest, ASettingTheDriverRejectsStaysInThePropertyOnly) {
  OpenPort();
  // The data bits are still 8, a pair the driver refuses, so the line stays at one stop bit.
  port->SetStopBits(sb1_5);
  EXPECT_EQ(port->StopBits(), sb1_5);
  EXPECT_EQ(Line().Settings().StopBits, serial::kOneStopBit);
  // Only the byte size changes on the line. The stored 1.5 stop bits are not sent along, although
  // 5 data bits would now allow them.
  port->SetDataBits(5);  // now a combination the driver takes, with its own stop bits
  EXPECT_EQ(Line().Settings().ByteSize, 5);
  EXPECT_EQ(Line().Settings().StopBits, serial::kOneStopBit);
}

// The loop never runs between a write and its check, so each setter must reach the device before
// it returns.
TEST_F(SettingsTest, SettingsOnAnOpenPortApplyAtOnce) {
  OpenPort();
  port->SetParity(paMark);
  EXPECT_EQ(Line().Settings().Parity, serial::kMarkParity);
  port->SetXonChar(0x05);
  EXPECT_EQ(Line().Settings().XonChar, 0x05);
  port->SetEventChar(0x0D);
  EXPECT_EQ(Line().Settings().EvtChar, 0x0D);
}

}  // namespace
}  // namespace commport_test
