// SPDX-License-Identifier: GPL-3.0-or-later
// The port list and its watcher on a fake device database (FakeMachine.h).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "FakeMachine.h"
#include "platform/serial/PortDiscovery.h"

namespace serial {
// Readable failures: the fields, not the bytes.
void PrintTo(const PortInfo& p, std::ostream* os) {
  *os << "{" << p.path << ", by-id '" << p.stable_path << "', '" << p.description << "', serial '"
      << p.serial_number << "', " << p.vendor_id << ":" << p.product_id << "}";
}
// Lives in namespace serial because GoogleTest finds PrintTo through the namespace of its
// argument; the port is left to the overload above.
void PrintTo(const PortChange& c, std::ostream* os) {
  *os << (c.kind == PortChange::kAdded ? "added " : "removed ");
  PrintTo(c.port, os);
}
}  // namespace serial

namespace ports_test {
namespace {

using serial::PortChange;
using serial::PortInfo;

const UsbAdapter kFtdi{"ttyUSB0", "1-2",
                       "0403",    "6001",
                       "FTDI",    "FT232R USB UART",
                       "A1B2C3",  "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"};
// No serial and no by_id: Add writes neither the serial attribute nor a by-id link, and Expected
// leaves stable_path unset.
const UsbAdapter kProlific{
    "ttyUSB1", "1-4", "067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", "", ""};
const UsbAdapter kArduino{"ttyACM0",
                          "1-3",
                          "2341",
                          "0043",
                          "Arduino (www.arduino.cc)",
                          "Arduino Uno",
                          "75833353035351A0E1B1",
                          "usb-Arduino__www.arduino.cc__Arduino_Uno_75833353035351A0E1B1-if00"};

class Ports : public ::testing::Test {
 protected:
  // What the database says of an adapter, with the fake roots in its paths.
  PortInfo Expected(const UsbAdapter& a, const std::string& description) const {
    PortInfo p;
    p.path = (machine_.Query().dev_root / a.tty).string();
    if (!a.by_id.empty())
      p.stable_path = (machine_.Query().dev_root / "serial" / "by-id" / a.by_id).string();
    // The description comes from the caller, not from a.manufacturer and a.product, so that
    // joining them is tested against a literal text.
    p.description = description;
    p.serial_number = a.serial;
    // Add ends each attribute file with a newline and these values have none, so equality also
    // requires the listing to strip it.
    p.vendor_id = a.vendor;
    p.product_id = a.product_id;
    return p;
  }
  std::vector<std::string> Paths(bool include_ttyS) const {
    std::vector<std::string> paths;
    // Each path is cut after the dev root and its slash, which leaves ttyUSB0 whatever the
    // temporary folder is called.
    for (const PortInfo& p : serial::ListPorts(machine_.Query(include_ttyS)))
      paths.push_back(p.path.substr(machine_.Query().dev_root.string().size() + 1));
    return paths;
  }

  FakeMachine machine_;
};

TEST_F(Ports, ListsUsbAdaptersWithStableNamesDescriptionsAndSerialNumbers) {
  machine_.Add(kFtdi);
  machine_.Add(kProlific);
  machine_.Add(kArduino);
  machine_.AddVirtual("tty0");
  machine_.AddVirtual("console");
  // The adapters went in as ttyUSB0, ttyUSB1, ttyACM0 and are expected in name order, ttyACM0
  // first. The two virtual ttys have nodes but no device link, and must not show up.
  EXPECT_EQ(serial::ListPorts(machine_.Query()),
            (std::vector<PortInfo>{
                Expected(kArduino, "Arduino (www.arduino.cc) Arduino Uno"),
                Expected(kFtdi, "FTDI FT232R USB UART"),
                Expected(kProlific, "Prolific Technology Inc. USB-Serial Controller"),
            }));
}

struct UartCase {
  const char* name;
  bool include_ttyS;
  std::vector<std::string> listed;
};

void PrintTo(const UartCase& c, std::ostream* os) {
  *os << c.name;
}

class Uarts : public Ports, public ::testing::WithParamInterface<UartCase> {};

// ttyS0 has a UART behind it, ttyS1 is a node without one.
TEST_P(Uarts, StayOutUnlessAskedFor) {
  machine_.AddUart("ttyS0", 4);
  machine_.AddUart("ttyS1", 0);
  machine_.Add(kFtdi);
  // ttyS1 is missing from both expected lists: asking for ttyS ports admits ttyS0 with its type 4,
  // but not type 0.
  EXPECT_EQ(Paths(GetParam().include_ttyS), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Filter, Uarts,
                         ::testing::Values(UartCase{"NotAskedFor", false, {"ttyUSB0"}},
                                           UartCase{"AskedFor", true, {"ttyS0", "ttyUSB0"}}),
                         [](const auto& p) { return std::string(p.param.name); });

// Digits count as a number: as plain text ttyUSB10 would come before ttyUSB2. The adapters are
// added out of order, so creation order doesn't give the expected result.
TEST_F(Ports, ComeInNaturalOrder) {
  for (const char* tty : {"ttyUSB10", "ttyUSB2", "ttyACM1", "ttyUSB1"}) {
    UsbAdapter a = kProlific;
    a.tty = tty;
    // A bus folder per adapter, as in a shared one they would overwrite each other's attribute
    // files.
    a.bus = std::string("1-") + tty;
    machine_.Add(a);
  }
  EXPECT_EQ(Paths(false), (std::vector<std::string>{"ttyACM1", "ttyUSB1", "ttyUSB2", "ttyUSB10"}));
}

TEST_F(Ports, ATtyWithoutItsNodeIsNotListed) {
  machine_.Add(kFtdi);
  machine_.Add(kProlific);
  machine_.RemoveNode("ttyUSB0");
  EXPECT_EQ(Paths(false), std::vector<std::string>{"ttyUSB1"});
}

// A plain TEST, as there is no machine to build. Missing roots have to give an empty list; an
// exception would fail the test.
TEST(PortsWithoutADatabase, AreNone) {
  serial::PortQuery query{"/nonexistent/dev", "/nonexistent/sys", true};
  EXPECT_TRUE(serial::ListPorts(query).empty());
}

struct DescriptionCase {
  const char* name;
  const char* manufacturer;
  const char* product;
  const char* description;
};

void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name;
}

class Descriptions : public Ports, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Descriptions, NameMakerAndProduct) {
  UsbAdapter a = kProlific;
  // An empty string makes Add leave the attribute file out, so the cases with "" cover a missing
  // file, not an empty one.
  a.manufacturer = GetParam().manufacturer;
  a.product = GetParam().product;
  machine_.Add(a);
  std::vector<PortInfo> ports = serial::ListPorts(machine_.Query());
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].description, GetParam().description);
}

// FTDI with FTDI USB Serial expects the maker once, not twice; with both strings missing, the ids
// of kProlific stand in and give USB 067b:2303.
INSTANTIATE_TEST_SUITE_P(
    Strings, Descriptions,
    ::testing::Values(
        DescriptionCase{"Both", "Silicon Labs", "CP2102 USB to UART Bridge Controller",
                        "Silicon Labs CP2102 USB to UART Bridge Controller"},
        DescriptionCase{"ProductNamesItsMaker", "FTDI", "FTDI USB Serial", "FTDI USB Serial"},
        DescriptionCase{"ProductOnly", "", "USB2.0-Serial", "USB2.0-Serial"},
        DescriptionCase{"MakerOnly", "QinHeng Electronics", "", "QinHeng Electronics"},
        DescriptionCase{"Neither", "", "", "USB 067b:2303"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- changes ----

TEST_F(Ports, ATrackerReportsAdditionsAndRemovals) {
  machine_.Add(kFtdi);
  serial::PortTracker tracker(machine_.Query());
  PortInfo ftdi = Expected(kFtdi, "FTDI FT232R USB UART");
  EXPECT_EQ(tracker.Look(), (std::vector<PortChange>{{PortChange::kAdded, ftdi}}))
      << "the first look finds what is there";
  EXPECT_EQ(tracker.Look(), std::vector<PortChange>{});

  machine_.Add(kArduino);
  PortInfo arduino = Expected(kArduino, "Arduino (www.arduino.cc) Arduino Uno");
  EXPECT_EQ(tracker.Look(), (std::vector<PortChange>{{PortChange::kAdded, arduino}}));

  machine_.Unplug(kFtdi);
  // The removal carries the full details although the sysfs files are gone by now, so the tracker
  // has to keep what it saw earlier.
  EXPECT_EQ(tracker.Look(), (std::vector<PortChange>{{PortChange::kRemoved, ftdi}}));
  EXPECT_EQ(tracker.Ports(), std::vector<PortInfo>{arduino});
}

// Between two looks one adapter went and another took its name.
TEST_F(Ports, ANameTakenOverIsARemovalAndAnAddition) {
  machine_.Add(kFtdi);
  serial::PortTracker tracker(machine_.Query());
  // The result is dropped: this look only gives the tracker kFtdi as its starting state.
  tracker.Look();
  machine_.Unplug(kFtdi);
  UsbAdapter other = kFtdi;
  other.serial = "Z9Y8X7";
  other.by_id = "usb-FTDI_FT232R_USB_UART_Z9Y8X7-if00-port0";
  machine_.Add(other);
  // Path and bus are the same, so comparing paths alone would see no change; the serial number and
  // by-id name differ. The removal has to come first.
  EXPECT_EQ(tracker.Look(), (std::vector<PortChange>{
                                {PortChange::kRemoved, Expected(kFtdi, "FTDI FT232R USB UART")},
                                {PortChange::kAdded, Expected(other, "FTDI FT232R USB UART")},
                            }));
}

// Collects what a watcher reports, for a test thread to wait on.
class Reports {
 public:
  // Called from the watcher's thread while the test thread may be in AtLeast, so changes_ is
  // touched only under mutex_.
  void Take(const std::vector<PortChange>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.insert(changes_.end(), changes.begin(), changes.end());
    arrived_.notify_all();
  }
  // Waits up to 5 s (only so that a fault fails instead of hanging) for `count` changes.
  std::vector<PortChange> AtLeast(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting, so changes that came earlier count too. After a
    // timeout the function still returns what arrived, and the caller's comparison shows it.
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return changes_.size() >= count; });
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<PortChange> changes_;
};

TEST_F(Ports, AWatcherReportsFromItsOwnThread) {
  machine_.Add(kFtdi);
  // Declared before the watcher and so destroyed after it: the callback holds a reference to
  // reports.
  Reports reports;
  serial::PortWatcher watcher(
      machine_.Query(), [&](const std::vector<PortChange>& c) { reports.Take(c); },
      std::chrono::milliseconds(10));
  PortInfo ftdi = Expected(kFtdi, "FTDI FT232R USB UART");
  // Waiting here before unplugging matters: otherwise the adapter could be gone before the watcher
  // ever saw it.
  EXPECT_EQ(reports.AtLeast(1), (std::vector<PortChange>{{PortChange::kAdded, ftdi}}));
  machine_.Unplug(kFtdi);
  EXPECT_EQ(reports.AtLeast(2),
            (std::vector<PortChange>{{PortChange::kAdded, ftdi}, {PortChange::kRemoved, ftdi}}));
  EXPECT_EQ(watcher.Ports(), std::vector<PortInfo>{});
}

TEST_F(Ports, AWatcherStopsWithoutWaitingOutItsInterval) {
  auto start = std::chrono::steady_clock::now();
  {
    Reports reports;
    // With an hour between looks, the destructor at the end of this block has to wake the thread
    // rather than let it sleep on.
    serial::PortWatcher watcher(
        machine_.Query(), [&](const std::vector<PortChange>& c) { reports.Take(c); },
        std::chrono::hours(1));
    machine_.Add(kFtdi);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ports_test
