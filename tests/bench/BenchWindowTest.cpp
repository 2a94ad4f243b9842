// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window on Qt's offscreen platform, with the ports of a fake device database: the
// panels take the ports present, by their stable names; a panel keeps its port by that name
// after a replug (another device node) and a restart; an unplugged port stays chosen, marked
// absent; the machine's own ttyS ports are not offered. And closing it in the middle of the
// runs releases every meter, with simulated meters in real time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QSpinBox>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeMachine.h"
#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/qt/QtFrontEnd.h"
#include "platform/ui/qt/QtLoop.h"
#include "shell/Bench.h"
#include "shell/BenchTexts.h"
#include "shell/BenchWindow.h"
#include "support/FormHarness.h"
#include "ui/QtTestSupport.h"

namespace {

using ports_test::UsbAdapter;

const UsbAdapter kFtdi{"ttyUSB0", "1-2",
                       "0403",    "6001",
                       "FTDI",    "FT232R USB UART",
                       "A1B2C3",  "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"};
const UsbAdapter kCh340{"ttyUSB1", "1-3",
                        "1a86",    "7523",
                        "QinHeng", "CH340 serial converter",
                        "",        "usb-1a86_USB_Serial-if00-port0"};

class BenchWindowTest : public ::testing::Test {
 protected:
  BenchWindowTest() {
    for (int n = 1; n <= 8; ++n) unsetenv(("ZRPOV_COM" + std::to_string(n)).c_str());
    machine_.AddUart("ttyS0", 4);
  }

  std::unique_ptr<BenchWindow> Open() {
    BenchWindowOptions options;
    options.posix = &posix_;
    options.query = machine_.Query();
    options.settings_file = QString::fromStdString((dir_.Path() / "bench.conf").string());
    auto window = std::make_unique<BenchWindow>(options);
    window->Show();
    return window;
  }
  std::string ById(const UsbAdapter& a) const {
    return (machine_.Query().dev_root / "serial" / "by-id" / a.by_id).string();
  }
  // The texts of panel `i`'s port list and the one shown.
  static std::vector<std::string> PortItems(BenchWindow& w, int i, std::string* shown = nullptr) {
    auto boxes = w.Window()->findChildren<QGroupBox*>();
    QComboBox* ports = boxes.at(i)->findChildren<QComboBox*>().at(0);
    std::vector<std::string> items;
    for (int k = 0; k < ports->count(); ++k) items.push_back(ports->itemText(k).toStdString());
    if (shown != nullptr) *shown = ports->currentText().toStdString();
    return items;
  }

  test::ScratchDir dir_;
  rt::RealRuntime runtime_;
  int argc_ = 0;
  ui::QtFrontEnd front_end_{argc_, nullptr};
  serial::PosixBackend posix_;
  ports_test::FakeMachine machine_;
};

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

// The runs start, then the window is closed (22 s): each session releases its meter once the
// command it is busy with is over, and the window goes.
TEST_F(BenchWindowTest, ClosingInTheMiddleOfTheRunsReleasesEveryMeter) {
#ifndef ZRPOV_REAL_TIME_RUNS
  GTEST_SKIP() << "22 s in real time: the build without sanitizers only";
#endif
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
  ASSERT_TRUE(uitest::RunUntil(
      loop, [&] { return panels[3]->CurrentPhase() == BenchPanel::Phase::RunStart; }, 5000));
  window.Close();
  EXPECT_TRUE(window.Visible()) << "the window stays until the meters are released";
  ASSERT_TRUE(uitest::RunUntil(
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
