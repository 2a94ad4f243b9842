// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window closed in the middle of its runs, with simulated meters in real time.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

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

// Answers the question the next modal box asks with `button`, and keeps its text in `asked`.
void Answer(const char* button, std::vector<std::string>& asked) {
  QTimer::singleShot(0, [button, &asked] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    asked.push_back(box->text().toStdString());
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QString::fromUtf8(button)) b->click();
  });
}

// The close box (or Alt+F4) during the runs asks first: "Нет" keeps the window and its runs,
// "Да" closes it as Close() does, every meter released.
TEST_F(BenchWindowTest, TheCloseBoxAsksDuringTheRuns) {
  serial::SimBackend meters;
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
  window.VerifyAll();
  ui::QtLoop& loop = front_end_.EventLoop();
  ASSERT_TRUE(test::RunUntil(
      loop, [&] { return panels[3]->CurrentPhase() == verification::Phase::LinkCheck; }, 5000));
  std::vector<std::string> asked;
  Answer("&Нет", asked);
  window.Window()->close();
  EXPECT_EQ(asked, std::vector<std::string>{bench_texts::kCloseDuringRun});
  EXPECT_TRUE(window.Visible());
  EXPECT_TRUE(window.Busy()) << "the runs go on";
  Answer("&Да", asked);
  window.Window()->close();
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_TRUE(test::RunUntil(
      loop, [&] { return closed; }, 40000));
  EXPECT_FALSE(window.Visible());
  serial::SetBackend(nullptr);
}

}  // namespace
