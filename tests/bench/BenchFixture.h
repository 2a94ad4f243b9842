// SPDX-License-Identifier: GPL-3.0-or-later
// A bench of panels on the simulated runtime and cable, each port with a meter of its own
// profile, behind the watch that tells a panel its meter went away, as in the program; and the
// classic window verifying one of those meters alone, for comparison. Both press "Отмена" on a
// run still going at the same instant, and pull a meter's adapter out at the instant asked, so
// the two can be compared to the byte. Construct either on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/format/FormatSettings.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/RtLoop.h"
#include "shell/bench/Bench.h"
#include "shell/bench/LossWatch.h"
#include "support/FormHarness.h"

namespace bench_test {

// A run still going then is cancelled: the no-stream meter's time stage waits for ever.
inline constexpr rt::Micros kCancelAt = rt::Sec(900);

struct Meter {
  int port;
  meter::MeterProfile profile;
};

// Pulls the adapter of `port` out at `at`.
inline void UnplugAt(serial::SimBackend& backend, int port, rt::Micros at) {
  serial::SimLine* line = &backend.Line(port);
  rt::Current().ScheduleAt(at, [line] { line->Unplug(); });
}

// What a run left: the port's wire and the record.
struct Outcome {
  std::string wire;
  verification::VerificationRecord record;
};

class SimBench {
 public:
  explicit SimBench(const std::vector<Meter>& meters, BenchPanelListener* listener = nullptr)
      : bench_(listener) {
    format::SetFormatSettings(format::RussianSettings());
    serial::SetBackend(&watch_);
    for (const Meter& m : meters) {
      backend_.Attach(m.port, std::make_unique<meter::SimulatedMeter>(m.profile));
      bench_.AddPanel()->SetPort("COM" + std::to_string(m.port), m.port);
      ports_.push_back(m.port);
    }
  }
  ~SimBench() { serial::SetBackend(nullptr); }

  // "Поверка всех", then until every run has ended; "Отмена" at kCancelAt for those going on.
  void VerifyAll() {
    bench_.VerifyAll();
    RunUntilIdle(kCancelAt - rt::Now());
    for (const auto& panel : bench_.Panels())
      if (panel->RunUnderWay()) panel->Cancel();
    ASSERT_TRUE(RunUntilIdle(rt::Sec(10)));
  }
  bool RunUntilIdle(rt::Micros limit) {
    return loop_.RunUntil([this] { return bench_.AllRunsIdle() && bench_.AllSessionsIdle(); },
                          limit);
  }
  void RunUntil(rt::Micros at) { loop_.RunFor(at - rt::Now()); }
  void UnplugAt(int port, rt::Micros at) { bench_test::UnplugAt(backend_, port, at); }
  void Plug(int port) { backend_.Line(port).Plug(); }

  Bench& GetBench() { return bench_; }
  serial::SimBackend& Backend() { return backend_; }
  std::string Wire(int port) const { return trace_.Text(port); }
  BenchPanel& Panel(std::size_t i) { return *bench_.Panels()[i]; }
  Outcome Of(std::size_t i) {
    const auto& record = Panel(i).LastRecord();
    EXPECT_TRUE(record.has_value()) << "port " << ports_[i];
    return {trace_.Text(ports_[i]), record.value_or(verification::VerificationRecord{})};
  }

 private:
  rt::SimRuntime sim_;
  serial::WireTrace trace_;
  serial::SimBackend backend_{&trace_};
  LossWatch watch_{backend_};
  ui::RtLoop loop_;
  std::vector<int> ports_;
  Bench bench_;
  LossReports losses_{bench_, &watch_};
};

// The classic window with the meter on `m.port` ("COMData" names it), pressing "Поверка" once
// shown, as the technician does; its adapter pulled out at `unplug_at`, if given.
inline Outcome AloneInTheClassicWindow(const Meter& m,
                                       std::optional<rt::Micros> unplug_at = std::nullopt) {
  test::FormHarness h;
  format::SetFormatSettings(format::RussianSettings());
  std::ofstream("COMData") << m.port;
  h.Backend().Attach(m.port, std::make_unique<meter::SimulatedMeter>(m.profile));
  if (unplug_at) UnplugAt(h.Backend(), m.port, *unplug_at);
  h.Show();
  h.Click(h.Form().Button1);
  if (!h.RunUntilIdle(kCancelAt - rt::Now())) {
    h.Click(h.Form().Button2);
    EXPECT_TRUE(h.RunUntilIdle(rt::Sec(10)));
  }
  const auto& record = h.Form().LastRecord();
  EXPECT_TRUE(record.has_value()) << "port " << m.port;
  return {h.Trace().Text(m.port), record.value_or(verification::VerificationRecord{})};
}

}  // namespace bench_test
