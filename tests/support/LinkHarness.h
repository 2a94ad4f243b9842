// SPDX-License-Identifier: GPL-3.0-or-later
// A TCommPort and its service link on the simulated runtime and the simulated serial device,
// with the wire trace; no window, no session. Construct it in the test's main thread.
#pragma once

#include "support/WireLines.h"

#include <string>
#include <vector>

#include "commport/CommPort.h"
#include "link/ServiceLink.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"

namespace test {

class LinkHarness {
 public:
  LinkHarness() { serial::SetBackend(&backend_); }
  ~LinkHarness() {
    port_.reset();
    serial::SetBackend(nullptr);
  }

  TCommPort& Port() { return *port_; }
  ServiceLink& Link() { return link_; }
  serial::SimBackend& Backend() { return backend_; }

  // The wire as "[SSSS.SSS] tx 0xEE" lines.
  std::vector<std::string> Wire() const { return WireLines(trace_); }
  std::vector<std::string> Bytes(const char* direction = "tx") const {
    return WireBytes(trace_, direction);
  }

 private:
  rt::SimRuntime sim_;
  serial::WireTrace trace_;
  serial::SimBackend backend_{&trace_};
  std::unique_ptr<TCommPort> port_ = MakePort();
  ServiceLink link_{*port_};

  static std::unique_ptr<TCommPort> MakePort() {
    auto port = std::make_unique<TCommPort>(nullptr);
    port->SetIBuffSize(2048);
    port->SetOBuffSize(4096);
    port->SetBaud(9600);
    port->SetBaudRate(cbr9600);
    port->SetDataBits(8);
    return port;
  }
};

}  // namespace test
