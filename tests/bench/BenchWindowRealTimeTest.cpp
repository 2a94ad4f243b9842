// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window closed in the middle of its runs, with simulated meters in real time.
#include "BenchWindowFixture.h"
#include "support/QtRun.h"

namespace {

using namespace bench_window_test;  // NOLINT(google-build-using-namespace): the fixture and its
                                    // adapters

// The runs start, then the window is closed (22 s): each session releases its meter once the
// command it is busy with is over, and the window goes.
TEST_F(BenchWindowTest, ClosingInTheMiddleOfTheRunsReleasesEveryMeter) {
  serial::WireTrace trace;
  serial::SimBackend meters(&trace);
  meters.AttachAll(meter::MeterFactory(meter::DefaultProfile()));
  serial::SetBackend(&meters);
  BenchWindowOptions options;
  options.simulate = true;
  options.settings_file = QString::fromStdString((dir_.Path() / "bench.conf").string());
  BenchWindow window(options);
  bool closed = false;
  window.OnClosed = [&closed] { closed = true; };
  window.Show();
  const auto& panels = window.GetBench().Panels();
  ASSERT_EQ(panels.size(), 4u);
  window.VerifyAll();
  ui::QtLoop& loop = front_end_.EventLoop();
  ASSERT_TRUE(test::RunUntil(
      loop, [&] { return panels[3]->CurrentPhase() == verification::Phase::LinkCheck; }, 5000));
  window.Close();
  EXPECT_TRUE(window.Visible()) << "the window stays until the meters are released";
  ASSERT_TRUE(test::RunUntil(
      loop, [&] { return closed; }, 40000));
  EXPECT_FALSE(window.Visible());
  for (int port = 1; port <= 4; ++port) {
    const std::vector<serial::WireTrace::Line> lines = trace.Lines(port);
    ASSERT_GE(lines.size(), 6u);
    std::vector<std::string> tail;
    for (auto l = lines.end() - 6; l != lines.end(); ++l) tail.push_back(l->text);
    EXPECT_EQ(tail, (std::vector<std::string>{"tx 0xEE", "tx 0x11", "tx 0x08", "tx 0xFF", "dtr 0",
                                              "close COM" + std::to_string(port)}))
        << "COM" << port;
  }
  serial::SetBackend(nullptr);
}

}  // namespace
