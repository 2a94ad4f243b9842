// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMachine.h"

#include <fstream>

namespace ports_test {

namespace fs = std::filesystem;

namespace {
// Builds the fake tree that port discovery reads, out of plain folders, text files and relative
// symlinks under root_. Add, AddUart and AddVirtual each choose a place under sys/devices and hand
// it to AddTty, which writes the tty's folder, its class link and its node; Query then passes the
// dev and sys roots to the code under test. An adapter has to be unplugged before its tty name is
// added again, because Link throws when the link already exists.
const char kUsbHost[] = "pci0000:00/0000:00:14.0/usb1";
}

FakeMachine::FakeMachine() {
  fs::create_directories(root_ / "sys" / "class" / "tty");
  fs::create_directories(root_ / "dev");
}

serial::PortQuery FakeMachine::Query(bool include_ttyS) const {
  return serial::PortQuery{root_ / "dev", root_ / "sys", include_ttyS};
}

void FakeMachine::Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

void FakeMachine::Link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

void FakeMachine::AddTty(const std::string& tty, const std::string& dir,
                         const std::string& device) {
  fs::path folder = root_ / "sys" / "devices" / dir;
  Write(folder / "uevent", "MAJOR=188\nMINOR=0\nDEVNAME=" + tty + "\n");
  if (!device.empty()) Link(folder / "device", device);
  // Relative to sys/class/tty, where the link lives, ../../ is sys, so the link resolves wherever
  // the temporary folder is.
  Link(root_ / "sys" / "class" / "tty" / tty, fs::path("../../devices") / dir);
  Write(root_ / "dev" / tty, "");
}

void FakeMachine::Add(const UsbAdapter& a) {
  fs::path usb = root_ / "sys" / "devices" / kUsbHost / a.bus;
  Write(usb / "idVendor", a.vendor + "\n");
  Write(usb / "idProduct", a.product_id + "\n");
  if (!a.manufacturer.empty()) Write(usb / "manufacturer", a.manufacturer + "\n");
  if (!a.product.empty()) Write(usb / "product", a.product + "\n");
  if (!a.serial.empty()) Write(usb / "serial", a.serial + "\n");
  std::string interface = std::string(kUsbHost) + "/" + a.bus + "/" + a.bus + ":1.0";
  if (a.tty.rfind("ttyACM", 0) == 0) {
    // A CDC modem's tty hangs from the interface itself.
    AddTty(a.tty, interface + "/tty/" + a.tty, "../../../" + a.bus + ":1.0");
  } else {
    // A USB-serial driver makes a port folder in between.
    fs::create_directories(root_ / "sys" / "devices" / interface / a.tty);
    // From 1-2:1.0/ttyUSB0/tty/ttyUSB0 three steps up is the interface 1-2:1.0, so the device link
    // ends at the port folder ttyUSB0.
    AddTty(a.tty, interface + "/" + a.tty + "/tty/" + a.tty, "../../../" + a.tty);
  }
  if (!a.by_id.empty()) Link(root_ / "dev" / "serial" / "by-id" / a.by_id, "../../" + a.tty);
}

void FakeMachine::Unplug(const UsbAdapter& a) {
  fs::remove_all(root_ / "sys" / "devices" / kUsbHost / a.bus);
  // remove acts on the link itself, so it works though the folder it pointed to has just gone.
  fs::remove(root_ / "sys" / "class" / "tty" / a.tty);
  RemoveNode(a.tty);
  if (!a.by_id.empty()) fs::remove(root_ / "dev" / "serial" / "by-id" / a.by_id);
}

void FakeMachine::RemoveNode(const std::string& tty) {
  fs::remove(root_ / "dev" / tty);
}

void FakeMachine::AddUart(const std::string& tty, int type) {
  // substr(4) drops "ttyS", so ttyS1 becomes pnp0/00:01; a name shorter than four characters would
  // throw.
  std::string dir = "pnp0/00:0" + tty.substr(4);
  fs::create_directories(root_ / "sys" / "devices" / dir);
  AddTty(tty, dir + "/tty/" + tty, "../../../00:0" + tty.substr(4));
  Write(root_ / "sys" / "devices" / dir / "tty" / tty / "type", std::to_string(type) + "\n");
}

void FakeMachine::AddVirtual(const std::string& tty) {
  AddTty(tty, "virtual/tty/" + tty, "");
}

}  // namespace ports_test
