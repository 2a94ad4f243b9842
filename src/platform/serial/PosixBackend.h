// SPDX-License-Identifier: GPL-3.0-or-later
// Serial devices on the machine's ttys: port number n is /dev/ttyS<n-1>, or the path in the
// environment variable ZRPOV_COM<n> when that is set (USB adapters, /dev/serial/by-id/...,
// ptys). A variable that is set but empty names no device: that port cannot be opened (it never
// falls back to /dev/ttyS<n-1>, which may be the machine's console). Numbers from 101 on may
// name device paths of their own (MapPath), so that a bench can open a port it found by its
// path. Runs on the real runtime only: its pending transfers block in poll().
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial/Device.h"
#include "platform/serial/WireTrace.h"

namespace serial {

class PosixBackend final : public Backend {
 public:
  // `trace` (not owned, may be null) records, for every port opened here, the bytes as they are
  // handed to or taken from the driver and the line changes the program makes.
  explicit PosixBackend(WireTrace* trace = nullptr) : trace_(trace) {}

  // Opens port `number` exclusively, in raw mode at 9600 baud, 8 data bits, no parity, one stop
  // bit, no flow control, with DTR and RTS low. Null when it cannot (LastError):
  //   kErrorFileNotFound   number < 1, ZRPOV_COM<n> set but empty, no such path, no device
  //                        behind it, not a terminal
  //   kErrorAccessDenied   no permission, or the port is held (by this or another process,
  //                        root included)
  // Any thread; never blocks.
  std::unique_ptr<Device> Open(int number) override;

  // The device path of port `number` (>= 1) from the number alone, whatever MapPath gave it;
  // empty when ZRPOV_COM<number> is set but empty.
  static std::string DevicePath(int number);
  // The names of the ZRPOV_COM<n> variables that are set but empty, in the environment's order,
  // for a warning at start. Reads the environment: call it before threads may change it.
  static std::vector<std::string> EmptyMappings();

  // The first number MapPath hands out.
  static constexpr int kFirstMappedPort = 101;
  // Gives `path` a port number of its own: the next free one from kFirstMappedPort on, or the
  // one it already has. Open(number) then opens that path, whatever ZRPOV_COM<number> says. Any
  // thread; never blocks for long.
  int MapPath(const std::string& path);
  // The device path port `number` opens: the one MapPath gave it, else DevicePath(number). Any
  // thread; never blocks for long.
  std::string PathOf(int number);

 private:
  WireTrace* trace_;
  std::mutex mutex_;  // guards mapped_
  std::map<int, std::string> mapped_;
};

}  // namespace serial
