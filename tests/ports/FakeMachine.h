// SPDX-License-Identifier: GPL-3.0-or-later
// A device database of folders, files and links in a temporary folder of the test's own, laid
// out as sysfs and udev lay out the real one: <root>/sys/class/tty/<tty> links into
// <root>/sys/devices, a tty with hardware has a `device` link, USB devices carry their id and
// string attributes, <root>/dev has a plain file per node and serial/by-id links to them.
// Nothing in it is a device.
#pragma once

#include <filesystem>
#include <string>

#include "platform/serial/PortDiscovery.h"
#include "support/TempFolder.h"

namespace ports_test {

struct UsbAdapter {
  std::string tty;     // "ttyUSB0" (a USB-serial driver) or "ttyACM0" (a CDC modem)
  std::string bus;     // the USB device's folder name, "1-2"
  std::string vendor;  // idVendor, idProduct
  std::string product_id;
  std::string manufacturer, product, serial;  // "" leaves the attribute out
  std::string by_id;                          // the link's name in dev/serial/by-id; "" none
};

class FakeMachine {
 public:
  FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  serial::PortQuery Query(bool include_ttyS = false) const;

  void Add(const UsbAdapter& adapter);
  // A UART of the machine's own; `type` 0 is a ttyS node with no UART behind it.
  void AddUart(const std::string& tty, int type);
  // A tty without hardware (a console).
  void AddVirtual(const std::string& tty);
  // The adapter is unplugged: its sysfs entries, node and by-id link go.
  void Unplug(const UsbAdapter& adapter);
  // Only the /dev node goes (or has not come yet).
  void RemoveNode(const std::string& tty);

 private:
  void Write(const std::filesystem::path& file, const std::string& text);
  void Link(const std::filesystem::path& link, const std::filesystem::path& target);
  // The class entry of `tty` at `dir` (relative to sys/devices), with a `device` link to
  // `device` (relative to the tty's folder) unless that is empty, and its /dev node.
  void AddTty(const std::string& tty, const std::string& dir, const std::string& device);

  test::TempFolder folder_;
  const std::filesystem::path root_ = folder_.Path();
};

}  // namespace ports_test
