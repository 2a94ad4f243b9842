// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/BenchHeadless.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/rt/Runtime.h"
#include "platform/ui/RtLoop.h"
#include "resources/Texts.h"
#include "shell/Bench.h"
#include "shell/LossWatch.h"

namespace {

// Runs a bench without windows: one panel for each port, all started together, then waits in the
// loop for the runs, an optional cancel, the stage limit and the optional writes. TranscriptLines
// prints what the panels report as it comes and keeps the first write error. A signal cuts these
// waits short, but the results are still collected, the panels closed and their release awaited.
// The exit code is settled last, from the signal, the write error and the verdicts.
class TranscriptLines final : public BenchPanelListener {
 public:
  TranscriptLines(std::FILE* out, std::function<void(int)> on_write_error)
      : out_(out), on_write_error_(std::move(on_write_error)) {}

  void PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) override {
    Line(panel.PortName(), kind, text);
  }
  void Line(const std::string& port, const std::string& kind, const std::string& text) {
    // The clock counts microseconds: 12345678 becomes 12345 ms and prints as [0012.345].
    long long ms = rt::Now() / 1000;
    // Cleared so that CheckWritten does not take an old errno for this line's failure.
    errno = 0;
    std::fprintf(out_, "[%04lld.%03lld] %s %s: %s\n", ms / 1000, ms % 1000, port.c_str(),
                 kind.c_str(), text.c_str());
    CheckWritten();
  }
  void Plain(const std::string& text) {
    errno = 0;
    std::fprintf(out_, "%s\n", text.c_str());
    CheckWritten();
  }
  // The errno of the first line that could not be written; 0 while all went through.
  int WriteError() const { return write_error_; }

 private:
  // Flushed line by line: someone may be watching. A stream in error stays so; later lines are
  // tried all the same.
  void CheckWritten() {
    if (std::fflush(out_) != EOF && std::ferror(out_) == 0) return;
    // Some failures leave errno at 0, which would read as no error at all, so EIO stands in.
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(out_);
    // Only the first failure is kept and reported to the callback.
    if (write_error_ != 0) return;
    write_error_ = error;
    if (on_write_error_) on_write_error_(error);
  }

  std::FILE* out_;
  std::function<void(int)> on_write_error_;
  int write_error_ = 0;
};

}  // namespace

int RunBenchHeadless(const std::vector<BenchPort>& ports, const Options& options, LossWatch* watch,
                     std::FILE* out, const int& interrupt,
                     const std::function<void(int error)>& on_write_error,
                     const std::function<void(Bench&)>& on_bench) {
  TranscriptLines transcript(out, on_write_error);
  ui::RtLoop loop;
  Bench bench(&transcript);
  // Called before any panel is added, so a callback set here sees all of them.
  if (on_bench) on_bench(bench);
  // Declared after `bench` and so destroyed before it, which its handler needs because it holds a
  // reference to the bench.
  LossReports losses(bench, watch);
  bench.SetStageChoice(options.zero_stage, options.time_stage, options.extended_range);
  for (const BenchPort& port : ports) bench.AddPanel()->SetPort(port.name, port.number);
  const auto& panels = bench.Panels();

  // Runs the loop until `condition` holds, `limit` passes or a signal came; false after a signal.
  auto run_until = [&](const std::function<bool()>& condition, rt::Micros limit) {
    // The signal is looked at together with the condition, so each wait made through here ends
    // early on it.
    loop.RunUntil([&] { return interrupt != 0 || condition(); }, limit);
    return interrupt == 0;
  };
  auto sessions_idle = [&] { return bench.AllSessionsIdle(); };
  auto idle = [&] { return bench.AllRunsIdle() && bench.AllSessionsIdle(); };
  // Panels whose phase is idle are passed over and get no note.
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
    // Counted from the start of the runs, not from now: with cancel_after 30 and 2 s already gone,
    // the wait is 28 s.
    rt::Micros at = start + static_cast<rt::Micros>(*options.cancel_after * 1e6);
    // The time check keeps the wait from being negative when the moment has already passed.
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
    // run_until tells only of signals, so running out of these ten seconds does not stop the steps
    // below.
    going = run_until(idle, rt::Sec(10));
  }

  if (going && options.write_correction) {
    for (const auto& panel : panels)
      if (panel->ButtonEnabled(verification::SessionButton::Correction)) panel->WriteCorrection();
    // The corrections are finished before the pulse weights are sent.
    going = run_until(sessions_idle, rt::kForever);
  }
  if (going && options.write_pulse_weight) {
    for (const auto& panel : panels) panel->WritePulseWeight(*options.write_pulse_weight);
    going = run_until(sessions_idle, rt::kForever);
  }

  // Taken before CloseAll, so nothing reported during closing can change them.
  std::vector<std::string> results;
  bool all_passed = true;
  for (const auto& panel : panels) {
    results.push_back(panel->PortName() + " result: " + panel->ResultText());
    all_passed = all_passed && panel->Passed();
  }
  // Closing releases every meter; a signal that comes meanwhile does not stop the releases (a
  // second one ends the process at once).
  bench.CloseAll();
  // Uses the loop directly, because run_until would return at once after a signal.
  loop.RunUntil([&] { return bench.AllReleased(); }, rt::kForever);
  const char* const ending = interrupt != 0 ? " interrupted" : "";
  for (const std::string& result : results) transcript.Plain(result + ending);
  // Read after the last line, so a failure in the results counts as well.
  const int write_error = transcript.WriteError();
  if (write_error != 0) {
    // The transcript has a gap; the verdicts still go where they can be read.
    std::fprintf(stderr, "zrpov: cannot write the transcript to standard output: %s\n",
                 std::strerror(write_error));
    for (const std::string& result : results)
      std::fprintf(stderr, "%s%s\n", result.c_str(), ending);
  }
  // A signal outranks a write failure, and that outranks the verdicts. Signal 2 gives 130.
  if (interrupt != 0) return 128 + interrupt;
  if (write_error != 0) return kExitWriteFailed;
  return all_passed ? 0 : 1;
}
