// SPDX-License-Identifier: GPL-3.0-or-later
// The panel reads where a run is from the session's values, never from what the operations list
// says: this test is built with a copy of the texts whose step captions and device data prefix
// are changed (CMakeLists.txt), and the panel still shows the right phase, number and time left.
#include <gtest/gtest.h>

#include <memory>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/format/FormatSettings.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/RtLoop.h"
#include "resources/Texts.h"
#include "shell/bench/Bench.h"

namespace {

using verification::Phase;

TEST(Captions, APanelFollowsTheRunWhateverItsCaptionsSay) {
  // The copy of the texts is the one compiled in.
  ASSERT_STREQ(texts::kStepZeroStage, "ЭТАП НУЛЯ");
  rt::SimRuntime sim;
  format::SetFormatSettings(format::RussianSettings());
  serial::SimBackend backend;
  backend.Attach(3, std::make_unique<meter::SimulatedMeter>(meter::DefaultProfile()));
  serial::SetBackend(&backend);
  {
    ui::RtLoop loop;
    Bench bench(nullptr);
    BenchPanel& panel = *bench.AddPanel();
    panel.SetPort("COM3", 3);
    bench.VerifyAll();

    loop.RunFor(rt::Sec(5));
    EXPECT_EQ(panel.CurrentPhase(), Phase::LinkCheck);
    EXPECT_EQ(panel.Operation(), "ЭТАП СВЯЗИ");

    loop.RunFor(rt::Sec(55));
    EXPECT_EQ(panel.CurrentPhase(), Phase::ZeroStage);
    EXPECT_EQ(panel.Operation(), "ЭТАП НУЛЯ");
    EXPECT_EQ(panel.SerialNumber(), "12345678");
    EXPECT_EQ(panel.TimeLeftText(), "осталось 7 мин 35 с");

    loop.RunFor(rt::Sec(100));
    EXPECT_EQ(panel.CurrentPhase(), Phase::TimeStage);
    EXPECT_EQ(panel.Operation(), "ЭТАП ВРЕМЕНИ");

    ASSERT_TRUE(loop.RunUntil([&] { return bench.AllRunsIdle(); }, rt::Sec(600)));
    EXPECT_EQ(panel.CurrentPhase(), Phase::Idle);
    EXPECT_TRUE(panel.Passed());
    bench.CloseAll();
    loop.RunUntil([&] { return bench.AllReleased(); }, rt::Sec(10));
  }
  serial::SetBackend(nullptr);
}

}  // namespace
