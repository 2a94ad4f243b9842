// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/PortDiscovery.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

namespace serial {
namespace {

namespace fs = std::filesystem;

// A folder's entries; none when it cannot be read (a device that went away meanwhile).
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  return entries;
}

// The first line of a sysfs attribute, without trailing white space; "" when unreadable.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The node's name in /dev: DEVNAME of the tty's uevent, else the tty's own name.
std::string DevName(const fs::path& tty) {
  std::ifstream in(tty / "uevent");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
  return tty.filename().string();
}

bool IsTtyS(const std::string& name) {
  return name.size() > 4 && name.rfind("ttyS", 0) == 0 &&
         std::isdigit(static_cast<unsigned char>(name[4]));
}

// The USB device a tty hangs from (the folder with idVendor), looking up from its `device`
// folder but not above the sysfs root.
std::optional<fs::path> UsbDevice(const fs::path& device, const fs::path& sys) {
  std::error_code ec;
  fs::path dir = fs::canonical(device, ec);
  if (ec) return std::nullopt;
  for (; dir != sys && dir.has_relative_path(); dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec)) return dir;
  }
  return std::nullopt;
}

void DescribeUsb(const fs::path& usb, PortInfo* port) {
  port->vendor_id = Attribute(usb / "idVendor");
  port->product_id = Attribute(usb / "idProduct");
  port->serial_number = Attribute(usb / "serial");
  std::string maker = Attribute(usb / "manufacturer");
  std::string product = Attribute(usb / "product");
  // A product string that begins with its maker's name says it once.
  if (!maker.empty() && product.rfind(maker, 0) == 0) maker.clear();
  port->description = maker.empty() || product.empty() ? maker + product : maker + " " + product;
  if (port->description.empty())
    port->description = "USB " + port->vendor_id + ":" + port->product_id;
}

// Canonical node path -> its first name in <dev>/serial/by-id.
std::map<fs::path, std::string> StableNames(const fs::path& dev) {
  std::map<fs::path, std::string> names;
  std::error_code ec;
  std::vector<fs::path> links = Entries(dev / "serial" / "by-id");
  std::sort(links.begin(), links.end());
  for (const fs::path& link : links) {
    fs::path node = fs::canonical(link, ec);
    if (!ec) names.emplace(node, link.string());
  }
  return names;
}

// ttyUSB2 before ttyUSB10: the name's stem, then its trailing number.
auto NaturalKey(const std::string& path) {
  std::size_t digits = path.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1]))) --digits;
  std::string number = path.substr(digits);
  return std::make_tuple(path.substr(0, digits), number.size(), number);
}

}  // namespace

std::vector<PortInfo> ListPorts(const PortQuery& query) {
  std::vector<PortInfo> ports;
  std::error_code ec;
  fs::path sys = fs::canonical(query.sys_root, ec);
  if (ec) return ports;
  std::map<fs::path, std::string> stable = StableNames(query.dev_root);
  for (const fs::path& tty : Entries(query.sys_root / "class" / "tty")) {
    if (!fs::exists(tty / "device", ec)) continue;  // virtual: consoles, ptys
    std::string name = DevName(tty);
    if (IsTtyS(name) && (!query.include_ttyS || Attribute(tty / "type") == "0")) continue;
    fs::path node = query.dev_root / name;
    fs::path canonical_node = fs::canonical(node, ec);
    if (ec) continue;  // no node (yet, or any more)
    PortInfo port;
    port.path = node.string();
    if (auto it = stable.find(canonical_node); it != stable.end()) port.stable_path = it->second;
    if (auto usb = UsbDevice(tty / "device", sys)) DescribeUsb(*usb, &port);
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    return NaturalKey(a.path) < NaturalKey(b.path);
  });
  return ports;
}

std::vector<PortChange> DiffPorts(const std::vector<PortInfo>& before,
                                  const std::vector<PortInfo>& after) {
  auto missing_from = [](const std::vector<PortInfo>& list, const PortInfo& port) {
    return std::find(list.begin(), list.end(), port) == list.end();
  };
  std::vector<PortChange> changes;
  for (const PortInfo& port : before)
    if (missing_from(after, port)) changes.push_back({PortChange::kRemoved, port});
  for (const PortInfo& port : after)
    if (missing_from(before, port)) changes.push_back({PortChange::kAdded, port});
  return changes;
}

std::vector<PortChange> PortTracker::Look() {
  std::vector<PortInfo> now = ListPorts(query_);
  std::vector<PortChange> changes = DiffPorts(ports_, now);
  ports_ = std::move(now);
  return changes;
}

PortWatcher::PortWatcher(PortQuery query, Callback on_change, std::chrono::milliseconds interval)
    : tracker_(std::move(query)),
      on_change_(std::move(on_change)),
      interval_(interval),
      thread_([this] { Run(); }) {}

PortWatcher::~PortWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::vector<PortInfo> PortWatcher::Ports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ports_;
}

void PortWatcher::Run() {
  for (;;) {
    std::vector<PortChange> changes = tracker_.Look();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      ports_ = tracker_.Ports();
    }
    if (!changes.empty()) on_change_(changes);
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, interval_, [this] { return stopping_; })) return;
  }
}

}  // namespace serial
