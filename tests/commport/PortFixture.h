// SPDX-License-Identifier: GPL-3.0-or-later
// A TCommPort on COM2 of the simulated cable in virtual time, with a far end that records what
// it receives, and a log of the events the port raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commport/CommPort.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RtLoop.h"

namespace commport_test {

constexpr int kPort = 2;

// Records what the program does to the line, with the virtual time of each change.
class Recorder : public serial::FarEnd {
 public:
  struct Byte {
    rt::Micros at;
    std::uint8_t value;
  };
  struct Change {
    rt::Micros at;
    bool on;
  };

  void ByteArrived(serial::SimLine& /*line*/, std::uint8_t byte) override {
    std::lock_guard<std::mutex> lock(mutex);
    bytes.push_back({rt::Now(), byte});
  }
  void BreakChanged(serial::SimLine& /*line*/, bool on) override {
    breaks.push_back({rt::Now(), on});
  }

  // Any thread (the real runtime calls the far end from its own thread).
  std::string Received() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string s;
    for (const Byte& b : bytes) s += static_cast<char>(b.value);
    return s;
  }

  mutable std::mutex mutex;  // guards `bytes`
  std::vector<Byte> bytes;
  std::vector<Change> breaks;
};

class PortTest : public ::testing::Test {
 protected:
  PortTest() {
    serial::SetBackend(&backend);
    ui::ClearRecorded();
    auto recorder = std::make_unique<Recorder>();
    far = recorder.get();
    backend.Attach(kPort, std::move(recorder));
    port = std::make_unique<TCommPort>(nullptr);
  }
  ~PortTest() override {
    // Handlers may refer to the test body's locals, gone by now.
    DropHandlers();
    port->SetOpen(false);
    port.reset();
    serial::SetBackend(nullptr);
    ui::ClearRecorded();
  }

  serial::SimLine& Line() { return backend.Line(kPort); }

  // Runs the main thread's loop (hand-overs, messages) for `ms` of virtual time.
  void Run(int ms) { loop.RunFor(rt::Ms(ms)); }

  void OpenPort() {
    port->SetComNumber(kPort);
    port->SetOpen(true);
    ASSERT_TRUE(port->Open());
  }

  // The far end sends `text`, and the loop runs until it has arrived and been reported.
  void Receive(const std::string& text) {
    for (char c : text) Line().Send(static_cast<std::uint8_t>(c));
    Run(static_cast<int>(text.size()) * 2 + 60);
  }

  // Logs every event the port raises as one word: "open 0", "close", "data 5", "cts", ...
  void LogEvents() {
    port->OnOpen = [this](ui::TObject*, int error) { Log("open " + std::to_string(error)); };
    port->OnClose = [this](ui::TObject*) { Log("close"); };
    port->OnDataReceived = [this](ui::TObject*, std::uint32_t count) {
      Log("data " + std::to_string(count));
    };
    port->OnCTSSignal = [this](ui::TObject*) { Log("cts"); };
    port->OnDCDSignal = [this](ui::TObject*) { Log("dcd"); };
    port->OnDSRSignal = [this](ui::TObject*) { Log("dsr"); };
    port->OnRingSignal = [this](ui::TObject*) { Log("ring"); };
    port->OnRxDSignal = [this](ui::TObject*) { Log("rxd"); };
    port->OnRxEventSignal = [this](ui::TObject*) { Log("rxevent"); };
    port->OnTxDSignal = [this](ui::TObject*) { Log("txd"); };
    port->OnBreakSignal = [this](ui::TObject*) { Log("break"); };
    port->OnErrorSignal = [this](ui::TObject*, int error) {
      Log("error " + std::to_string(error));
    };
  }
  void DropHandlers() {
    port->OnOpen = nullptr;
    port->OnClose = nullptr;
    port->OnDataReceived = nullptr;
    for (TNotifyEvent* e :
         {&port->OnCTSSignal, &port->OnDCDSignal, &port->OnDSRSignal, &port->OnRingSignal,
          &port->OnRxDSignal, &port->OnRxEventSignal, &port->OnTxDSignal, &port->OnBreakSignal})
      *e = nullptr;
    port->OnErrorSignal = nullptr;
  }
  void Log(const std::string& what) { events.push_back(what); }
  // The logged events that start with `prefix`.
  std::vector<std::string> Events(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  // Declared first: everything below lives under it.
  rt::SimRuntime runtime;
  serial::SimBackend backend;
  ui::RtLoop loop;
  Recorder* far = nullptr;
  std::unique_ptr<TCommPort> port;
  std::vector<std::string> events;
};

}  // namespace commport_test
