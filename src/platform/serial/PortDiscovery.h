// SPDX-License-Identifier: GPL-3.0-or-later
// The serial devices present on the machine, from its device database (sysfs and the udev links
// in /dev/serial/by-id), and a watcher that reports them coming and going. Plain C++: no Qt, no
// runtime; nothing here opens a device.
//
// A port is a tty in <sys>/class/tty with hardware behind it (a `device` link) and a node in
// <dev>. The machine's own UARTs, ttyS*, stay out unless asked for, and then only those with a
// UART behind them (their sysfs `type` is not 0: most ttyS nodes have none). The roots are
// parameters so that a test can lay out a device database of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace serial {

struct PortInfo {
  std::string path;           // the device node, "/dev/ttyUSB0"
  std::string stable_path;    // its name in /dev/serial/by-id; "" when it has none
  std::string description;    // USB manufacturer and product, "FTDI FT232R USB UART"; "USB
                              // 0403:6001" when they name none; "" for a device not on USB
  std::string serial_number;  // the USB serial number; "" when none
  std::string vendor_id;      // USB ids as sysfs gives them, "0403" and "6001"; "" if not USB
  std::string product_id;
  bool operator==(const PortInfo&) const = default;
};

struct PortQuery {
  std::filesystem::path dev_root = "/dev";
  std::filesystem::path sys_root = "/sys";
  bool include_ttyS = false;
};

// The ports present now, by path in natural order (ttyUSB2 before ttyUSB10). Reads directory
// listings, links and small sysfs files only; a port that vanishes while it is read is left out.
// Any thread; blocks for those reads (well under a millisecond per port on a real /sys).
std::vector<PortInfo> ListPorts(const PortQuery& query = {});

struct PortChange {
  enum Kind { kAdded, kRemoved };
  Kind kind;
  PortInfo port;
  bool operator==(const PortChange&) const = default;
};

// What changed from `before` to `after`, both in ListPorts' order: removals, then additions,
// each by path. A port whose path stayed but whose details changed (another adapter took the
// name between two looks) is removed and added. Pure.
std::vector<PortChange> DiffPorts(const std::vector<PortInfo>& before,
                                  const std::vector<PortInfo>& after);

// Looks at the ports and tells what changed since its last look; the first look reports every
// port present as added. One thread at a time.
class PortTracker {
 public:
  explicit PortTracker(PortQuery query = {}) : query_(std::move(query)) {}
  std::vector<PortChange> Look();
  const std::vector<PortInfo>& Ports() const { return ports_; }

 private:
  PortQuery query_;
  std::vector<PortInfo> ports_;
};

// A PortTracker on a thread of its own (a std::thread: no event loop needed): it looks at once,
// then every `interval`, and calls `on_change` on that thread with what changed, when anything
// did. `on_change` must not destroy the watcher.
class PortWatcher {
 public:
  using Callback = std::function<void(const std::vector<PortChange>&)>;

  PortWatcher(PortQuery query, Callback on_change,
              std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Stops the thread at once, after a look or a callback under way; never waits out an interval.
  ~PortWatcher();
  PortWatcher(const PortWatcher&) = delete;
  PortWatcher& operator=(const PortWatcher&) = delete;

  // The ports as of the last look. Any thread.
  std::vector<PortInfo> Ports() const;

 private:
  void Run();

  PortTracker tracker_;
  Callback on_change_;
  std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;  // guards ports_ and stopping_
  std::condition_variable wake_;
  std::vector<PortInfo> ports_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above is ready
};

}  // namespace serial
