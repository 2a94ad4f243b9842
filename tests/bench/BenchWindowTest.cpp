// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window on Qt's offscreen platform, with the ports of a fake device database: the
// panels take the ports present, by their stable names; a panel keeps its port by that name
// after a replug (another device node) and a restart; an unplugged port stays chosen, marked
// absent; the machine's own ttyS ports are not offered.
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <set>

#include "BenchWindowFixture.h"
#include "support/QtRun.h"
#include "support/TabOrder.h"

namespace {

using namespace bench_window_test;  // NOLINT(google-build-using-namespace): the fixture and its
                                    // adapters

TEST_F(BenchWindowTest, PanelsTakeThePortsPresentByTheirStableNames) {
  machine_.Add(kFtdi);
  machine_.Add(kCh340);
  auto window = Open();
  EXPECT_EQ(window->Window()->windowTitle().toStdString(), bench_texts::kWindowCaption);
  const auto& panels = window->GetBench().Panels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]->PortName(), ById(kFtdi));
  EXPECT_EQ(panels[1]->PortName(), ById(kCh340));
  EXPECT_EQ(panels[0]->PortNumber(), posix_.MapPath(ById(kFtdi)));
  std::string shown;
  const std::vector<std::string> items = PortItems(*window, 0, &shown);
  ASSERT_EQ(items.size(), 3u) << "none, and the two adapters: no ttyS";
  EXPECT_EQ(items[0], bench_texts::kNoPort);
  EXPECT_NE(items[1].find("ttyUSB0 — FTDI FT232R USB UART A1B2C3"), std::string::npos) << items[1];
  EXPECT_EQ(shown, items[1]);
}

TEST_F(BenchWindowTest, APanelKeepsItsPortAfterAReplugAndARestart) {
  machine_.Add(kFtdi);
  machine_.Add(kCh340);
  Open().reset();
  // The adapters come back in the other order: other device nodes, the same stable names.
  machine_.Unplug(kFtdi);
  machine_.Unplug(kCh340);
  UsbAdapter ftdi = kFtdi, ch340 = kCh340;
  ftdi.tty = "ttyUSB1";
  ch340.tty = "ttyUSB0";
  machine_.Add(ch340);
  machine_.Add(ftdi);
  auto window = Open();
  const auto& panels = window->GetBench().Panels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]->PortName(), ById(kFtdi));
  EXPECT_EQ(panels[1]->PortName(), ById(kCh340));
}

TEST_F(BenchWindowTest, AnUnpluggedPortStaysChosenAndShowsAbsent) {
  machine_.Add(kFtdi);
  machine_.Add(kCh340);
  Open().reset();
  machine_.Unplug(kCh340);
  auto window = Open();
  const auto& panels = window->GetBench().Panels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[1]->PortName(), ById(kCh340));
  std::string shown;
  PortItems(*window, 1, &shown);
  EXPECT_EQ(shown, ById(kCh340) + bench_texts::kPortAbsent);
}

TEST_F(BenchWindowTest, MorePanelsThanPortsAndTheCountIsRemembered) {
  machine_.Add(kFtdi);
  {
    auto window = Open();
    ASSERT_EQ(window->GetBench().Panels().size(), 1u);
    window->Window()->findChild<QSpinBox*>()->setValue(3);
    const auto& panels = window->GetBench().Panels();
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_TRUE(panels[0]->HasPort());
    EXPECT_FALSE(panels[2]->HasPort()) << "no port is left for it";
    EXPECT_FALSE(panels[2]->Verify());
  }
  auto window = Open();
  EXPECT_EQ(window->GetBench().Panels().size(), 3u);
}

// Whatever the screen and scale, the window opens wholly within the screen's available area,
// its panels in as many columns as fit; those past its height scroll.
TEST_F(BenchWindowTest, EightPanelsOpenWithinTheScreen) {
  QSettings(QString::fromStdString((dir_.Path() / "bench.conf").string()), QSettings::IniFormat)
      .setValue("bench/panels", 8);
  auto window = Open();
  ASSERT_EQ(window->GetBench().Panels().size(), 8u);
  QMainWindow* frame = window->Window();
  const QRect area = frame->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(frame->geometry()))
      << "screen " << area.width() << "x" << area.height() << ", window at " << frame->x() << ","
      << frame->y() << " " << frame->width() << "x" << frame->height();
  auto boxes = frame->findChildren<QGroupBox*>();
  ASSERT_EQ(boxes.size(), 8);
  // As many columns as fit, none cut off.
  auto* scroll = frame->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const auto left = [&](QGroupBox* box) { return box->mapTo(scroll->widget(), QPoint()).x(); };
  int right = 0;
  for (QGroupBox* box : boxes) right = std::max(right, left(box) + box->width());
  EXPECT_LE(right, scroll->viewport()->width());
  if (scroll->viewport()->width() >= 2 * boxes[0]->sizeHint().width() + 40) {
    EXPECT_GT(left(boxes[1]), left(boxes[0])) << "side by side where they fit";
  }
  EXPECT_GE(scroll->widget()->minimumSizeHint().height(), boxes[0]->minimumSizeHint().height());
}

// Tab goes through the window as it reads: the buttons and boxes of its top row (the stage
// boxes in two rows, the first row first), then panel by panel, along a row of panels and then
// down, whether they stand in one column or side by side.
TEST_F(BenchWindowTest, TabFollowsTheReadingOrder) {
  machine_.Add(kFtdi);
  machine_.Add(kCh340);
  QSettings(QString::fromStdString((dir_.Path() / "bench.conf").string()), QSettings::IniFormat)
      .setValue("bench/panels", 3);
  auto window = Open();
  QMainWindow* frame = window->Window();
  auto boxes = frame->findChildren<QGroupBox*>();
  ASSERT_EQ(boxes.size(), 3);
  const int panel = boxes[0]->sizeHint().expandedTo(boxes[0]->minimumSizeHint()).width();
  const struct {
    int columns;
    int width;
  } layouts[] = {{1, panel + 60}, {2, 2 * panel + 120}};
  // The top row has 5 stops, each panel 7 (port, four run buttons, pulse weight, write).
  const std::size_t expected = 5 + 3 * 7;
  for (const auto& l : layouts) {
    SCOPED_TRACE(std::to_string(l.columns) + " column(s)");
    frame->resize(l.width, frame->height());
    frame->activateWindow();
    const auto columns = [&] {
      std::set<int> lefts;
      for (QGroupBox* box : boxes) lefts.insert(box->x());
      return static_cast<int>(lefts.size());
    };
    ASSERT_TRUE(test::RunUntil(
        front_end_.EventLoop(), [&] { return frame->isActiveWindow() && columns() == l.columns; },
        5000))
        << columns() << " column(s) at a width of " << frame->width();
    const std::vector<QWidget*> stops = test::TabStops(frame);
    EXPECT_EQ(stops.size(), expected);
    const std::string order = test::ReadingOrderFault(stops);
    EXPECT_TRUE(order.empty()) << order;
    const std::string keys = test::TabKeyFault(stops);
    EXPECT_TRUE(keys.empty()) << keys;
  }
}

}  // namespace
