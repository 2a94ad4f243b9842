#include "shell/BenchHeadless.h"

#include <functional>

#include "platform/rt/Runtime.h"
#include "platform/ui/RtLoop.h"
#include "resources/Texts.h"
#include "shell/Bench.h"
#include "shell/LossWatch.h"

namespace {

class TranscriptLines final : public BenchPanelListener {
 public:
  explicit TranscriptLines(std::FILE* out) : out_(out) {}

  void PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) override {
    Line(panel.PortName(), kind, text);
  }
  void Line(const std::string& port, const std::string& kind, const std::string& text) {
    long long ms = rt::Now() / 1000;
    std::fprintf(out_, "[%04lld.%03lld] %s %s: %s\n", ms / 1000, ms % 1000, port.c_str(),
                 kind.c_str(), text.c_str());
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace

int RunBenchHeadless(const std::vector<BenchPort>& ports, const Options& options, LossWatch* watch,
                     std::FILE* out, const int& interrupt) {
  TranscriptLines transcript(out);
  ui::RtLoop loop;
  Bench bench(&transcript);
  LossReports losses(bench, watch);
  bench.SetStageChoice(options.zero_stage, options.time_stage, options.extended_range);
  for (const BenchPort& port : ports) bench.AddPanel()->SetPort(port.name, port.number);
  const auto& panels = bench.Panels();

  // Runs the loop until `condition` holds, `limit` passes or a signal came; false after a signal.
  auto run_until = [&](const std::function<bool()>& condition, rt::Micros limit) {
    loop.RunUntil([&] { return interrupt != 0 || condition(); }, limit);
    return interrupt == 0;
  };
  auto sessions_idle = [&] { return bench.AllSessionsIdle(); };
  auto idle = [&] { return bench.AllRunsIdle() && bench.AllSessionsIdle(); };
  auto cancel_running = [&](const char* note) {
    for (const auto& panel : panels) {
      if (panel->CurrentPhase() == BenchPanel::Phase::Idle) continue;
      if (note != nullptr) transcript.Line(panel->PortName(), "note", note);
      panel->Cancel();
    }
  };

  const rt::Micros start = rt::Now();
  bench.VerifyAll();
  bool going = run_until(sessions_idle, rt::kForever);
  if (going && options.cancel_after) {
    rt::Micros at = start + static_cast<rt::Micros>(*options.cancel_after * 1e6);
    if (!idle() && rt::Now() < at) going = run_until(idle, at - rt::Now());
    if (going && !idle()) {
      cancel_running(nullptr);
      going = run_until(sessions_idle, rt::kForever);
    }
  }
  const rt::Micros limit = start + static_cast<rt::Micros>(options.stage_limit * 1e6);
  if (going && !idle() && rt::Now() < limit) going = run_until(idle, limit - rt::Now());
  if (going && !idle()) {
    const std::string note =
        "stage limit reached: pressing \"" + std::string(texts::kButtonCancel) + "\"";
    cancel_running(note.c_str());
    going = run_until(idle, rt::Sec(10));
  }

  if (going && options.write_correction) {
    for (const auto& panel : panels)
      if (panel->ButtonEnabled(verification::SessionButton::Correction)) panel->WriteCorrection();
    going = run_until(sessions_idle, rt::kForever);
  }
  if (going && options.write_pulse_weight) {
    for (const auto& panel : panels) panel->WritePulseWeight(*options.write_pulse_weight);
    going = run_until(sessions_idle, rt::kForever);
  }

  std::vector<std::string> results;
  bool all_passed = true;
  for (const auto& panel : panels) {
    results.push_back(panel->PortName() + " result: " + panel->ResultText());
    all_passed = all_passed && panel->Passed();
  }
  // Closing releases every meter; a signal that comes meanwhile does not stop the releases (a
  // second one ends the process at once).
  bench.CloseAll();
  loop.RunUntil([&] { return bench.AllReleased(); }, rt::kForever);
  for (const std::string& result : results)
    std::fprintf(out, "%s%s\n", result.c_str(), interrupt != 0 ? " interrupted" : "");
  std::fflush(out);
  if (interrupt != 0) return 128 + interrupt;
  return all_passed ? 0 : 1;
}
