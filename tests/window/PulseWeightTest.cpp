// SPDX-License-Identifier: GPL-3.0-or-later
// "Запись": the selected output pulse weight written into the meter.
#include <gtest/gtest.h>

#include <sstream>

#include "support/MeterHarness.h"

namespace {

using Lines = std::vector<std::string>;

// The transcript from the mark on, without time stamps.
Lines TranscriptFrom(test::MeterHarness& h, std::size_t mark) {
  // The mark is the transcript's length taken before the action under test.
  std::istringstream t(h.Transcript().substr(mark));
  Lines out;
  // The time stamp with its space, "[0000.000] ", is 11 characters.
  for (std::string line; std::getline(t, line);) out.push_back(line.substr(11));
  return out;
}

class PulseWeight : public ::testing::Test {
 protected:
  // "Запись" is enabled only after a run that established the link; a run without stages is the
  // shortest one that does.
  void SetUp() override {
    h.Stages(false, false);
    ASSERT_TRUE(h.Verify());
  }
  test::MeterHarness h;
};

TEST_F(PulseWeight, LineZeroOrNoSelectionDoesNothing) {
  for (int line : {0, -1}) {
    h.Form().ListBox3->UserSelect(line);
    std::size_t wire = h.Wire().size(), mark = h.Transcript().size();
    rt::Micros t = rt::Now();
    h.Click(h.Form().Button4);
    EXPECT_EQ(h.Wire().size(), wire);
    // The clock is simulated and a write would move it by 9.3 s, so an unchanged time shows that
    // none began.
    EXPECT_EQ(rt::Now(), t);
    EXPECT_EQ(TranscriptFrom(h, mark), Lines{}) << "no bar or status change";
  }
}

TEST_F(PulseWeight, LineOneWritesAfterTheWakeUp) {
  h.Form().ListBox3->UserSelect(1);
  std::size_t before = h.Bytes().size(), mark = h.Transcript().size();
  rt::Micros t = rt::Now();
  h.Click(h.Form().Button4);
  // The closing release takes 4.8 s of this; opening the port, the wake-up and the write take the
  // other 4.5 s.
  EXPECT_EQ(rt::Now() - t, rt::Ms(9300));
  Lines tx = h.Bytes();
  // 0xEE, address 0x23 (setting 35) and the weight are the write; the last four bytes are the
  // release, with this meter's value 0x08.
  EXPECT_EQ(Lines(tx.begin() + before, tx.end()),
            (Lines{"0xEE", "0x23", "0x01", "0xEE", "0x11", "0x08", "0xFF"}));
  EXPECT_EQ(h.Meter().Setting(35), 1);
  // "Поверка" and "Запись" are disabled while the write lasts.
  EXPECT_EQ(TranscriptFrom(h, mark),
            (Lines{"pulses: 101 1", "enabled: Button1 0", "enabled: Button4 0",
                   "progress: ProgressBar1 0/120", "status:  Соединение",
                   "status: ", "progress: ProgressBar1 60/120", "progress: ProgressBar1 120/120",
                   "status:  Разъединение", "status: ", "progress: ProgressBar1 0/120",
                   "enabled: Button1 1", "enabled: Button4 1"}));
}

TEST_F(PulseWeight, LineOneHundredWrites0x64) {
  h.Form().ListBox3->UserSelect(100);
  h.Click(h.Form().Button4);
  EXPECT_EQ(h.Meter().Setting(35), 0x64);
  // The next run shows the meter's new choice.
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Form().ListBox3->ItemIndex(), 100);
}

}  // namespace
