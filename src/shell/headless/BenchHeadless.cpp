// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/headless/BenchHeadless.h"

#include <memory>

#include "platform/ui/RtLoop.h"
#include "platform/ui/TranscriptWriter.h"
#include "shell/bench/Bench.h"
#include "shell/bench/LossWatch.h"
#include "shell/headless/HeadlessDriver.h"

namespace {

// Every visible change of a panel as a transcript line that carries its port.
class PanelLines final : public BenchPanelListener {
 public:
  explicit PanelLines(ui::TranscriptWriter& writer) : writer_(writer) {}
  void PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) override {
    writer_.Line(panel.PortName() + " ", kind, text);
  }

 private:
  ui::TranscriptWriter& writer_;
};

// A panel's buttons, pressed as the technician presses them.
class PanelMeter final : public HeadlessMeter {
 public:
  // The prefix is built once from the port name and kept, since Prefix() hands out a reference.
  // The panel must therefore have its port before this adapter is made, as RunBenchHeadless sees
  // to: "COM2" gives "COM2 ", and a later change of port would not show.
  explicit PanelMeter(BenchPanel& panel) : panel_(panel), prefix_(panel.PortName() + " ") {}
  const std::string& Prefix() const override { return prefix_; }
  verification::SessionHost& Host() override { return panel_.Host(); }
  void PressVerify() override { panel_.Verify(); }
  void PressCancel() override { panel_.Cancel(); }
  bool CorrectionOffered() const override {
    return panel_.ButtonEnabled(verification::SessionButton::Correction);
  }
  void PressCorrection() override { panel_.WriteCorrection(); }
  void PressWrite(int index) override { panel_.WritePulseWeight(index); }
  void Close() override { panel_.Close(); }
  bool Closed() const override { return panel_.IsReleased(); }
  bool Lost() const override { return panel_.Lost(); }

 private:
  BenchPanel& panel_;
  const std::string prefix_;
};

}  // namespace

int RunBenchHeadless(const std::vector<BenchPort>& ports, const Options& options, LossWatch* watch,
                     std::FILE* out, const int& interrupt,
                     const std::function<void(int error)>& on_write_error,
                     const std::function<void(Bench&)>& on_bench) {
  ui::TranscriptWriter writer(out);
  if (on_write_error) writer.OnWriteError(on_write_error);
  PanelLines lines(writer);
  ui::RtLoop loop;
  // Locals are destroyed in reverse order, so `losses` goes before the bench it refers to, and the
  // bench before the loop, the listener and the writer. Keep this order of declaration: a panel
  // that reports while the bench is torn down still finds its listener and writer alive.
  Bench bench(&lines);
  if (on_bench) on_bench(bench);
  LossReports losses(bench, watch);
  bench.SetStageChoice(options.zero_stage, options.time_stage, options.extended_range);
  for (const BenchPort& port : ports) bench.AddPanel()->SetPort(port.name, port.number);
  // `meters` owns the adapters and `driven` holds plain pointers to them. Growing `meters` moves
  // only the owning pointers, not the adapters, so the addresses in `driven` stay good until the
  // return.
  std::vector<std::unique_ptr<PanelMeter>> meters;
  std::vector<HeadlessMeter*> driven;
  for (const auto& panel : bench.Panels()) {
    meters.push_back(std::make_unique<PanelMeter>(*panel));
    driven.push_back(meters.back().get());
  }
  // No flush is needed, as PanelLines writes each line straight to the writer.
  return DriveHeadless(driven, options, loop, HeadlessTranscript{writer, nullptr}, interrupt);
}
