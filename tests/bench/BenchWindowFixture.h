// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window's tests: a window on Qt's offscreen platform, with the ports of a fake device
// database and settings in a scratch folder.
#pragma once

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
#include "resources/BenchTexts.h"
#include "shell/bench/Bench.h"
#include "shell/bench_window/BenchWindow.h"
#include "support/ScratchDir.h"

namespace bench_window_test {

using ports_test::UsbAdapter;

const UsbAdapter kFtdi{"ttyUSB0", "1-2",
                       "0403",    "6001",
                       "FTDI",    "FT232R USB UART",
                       "A1B2C3",  "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"};
// Unlike kFtdi, whose by-id name carries A1B2C3, this adapter's by-id name has only the 1a86 id
// and a generic product part.
const UsbAdapter kCh340{"ttyUSB1", "1-3",
                        "1a86",    "7523",
                        "QinHeng", "CH340 serial converter",
                        "",        "usb-1a86_USB_Serial-if00-port0"};

class BenchWindowTest : public ::testing::Test {
 protected:
  BenchWindowTest() {
    // Clears ZRPOV_COM1 to ZRPOV_COM8 for the whole process, so values set in the developer's
    // shell are gone before a window opens. The members are already built by then.
    for (int n = 1; n <= 8; ++n) unsetenv(("ZRPOV_COM" + std::to_string(n)).c_str());
    machine_.AddUart("ttyS0", 4);
  }

  // Each call names the same bench.conf in dir_, so a second window in one test starts from
  // whatever the first left there. The window gets a pointer to posix_ and must be destroyed
  // before the fixture, as a local of the test body is.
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
    // Panel `i` is found by position: findChildren searches recursively, so another group box
    // before or inside a panel shifts the index, and the port list must stay the panel's first
    // combo box.
    auto boxes = w.Window()->findChildren<QGroupBox*>();
    QComboBox* ports = boxes.at(i)->findChildren<QComboBox*>().at(0);
    std::vector<std::string> items;
    for (int k = 0; k < ports->count(); ++k) items.push_back(ports->itemText(k).toStdString());
    if (shown != nullptr) *shown = ports->currentText().toStdString();
    return items;
  }

  // Members are destroyed in reverse order, so the folder outlasts all the others.
  test::ScratchDir dir_;
  rt::RealRuntime runtime_;
  // Declared before front_end_, so it is initialised when passed and outlives it.
  int argc_ = 0;
  ui::QtFrontEnd front_end_{argc_, nullptr};
  serial::PosixBackend posix_;
  ports_test::FakeMachine machine_;
};

}  // namespace bench_window_test
