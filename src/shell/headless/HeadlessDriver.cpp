// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/headless/HeadlessDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/rt/Runtime.h"
#include "resources/Texts.h"

namespace {

bool RunUnderWay(verification::SessionHost& host) {
  const verification::Phase phase = host.Phase().phase;
  return !host.RunIdle() || phase == verification::Phase::LinkCheck ||
         phase == verification::Phase::ZeroStage || phase == verification::Phase::TimeStage;
}

}  // namespace

int DriveHeadless(const std::vector<HeadlessMeter*>& meters, const Options& options,
                  ui::RtLoop& loop, HeadlessTranscript transcript, const int& interrupt) {
  auto note = [&](HeadlessMeter& meter, const std::string& text) {
    if (transcript.flush) transcript.flush();
    transcript.writer.Line(meter.Prefix(), "note", text);
  };
  // Runs the loop until `condition` holds, `limit` passes or a signal came; false after a signal.
  auto run_until = [&](const std::function<bool()>& condition, rt::Micros limit) {
    loop.RunUntil([&] { return interrupt != 0 || condition(); }, limit);
    return interrupt == 0;
  };
  auto sessions_idle = [&] {
    for (HeadlessMeter* m : meters)
      if (!m->Host().SessionIdle()) return false;
    return true;
  };
  auto idle = [&] {
    for (HeadlessMeter* m : meters)
      if (RunUnderWay(m->Host())) return false;
    return sessions_idle();
  };
  // Presses go through the loop, as the technician's clicks would, and count as done once every
  // session has carried out what they asked.
  auto press = [&](const std::function<void(HeadlessMeter&)>& action,
                   const std::function<bool(HeadlessMeter&)>& which) {
    bool done = false;
    loop.Post([&] {
      for (HeadlessMeter* m : meters)
        if (which(*m)) action(*m);
      done = true;
    });
    return run_until([&] { return done && sessions_idle(); }, rt::kForever);
  };
  auto every = [](HeadlessMeter&) { return true; };
  auto running = [](HeadlessMeter& m) { return RunUnderWay(m.Host()); };
  const std::string cancel_note =
      "stage limit reached: pressing \"" + std::string(texts::kButtonCancel) + "\"";

  const rt::Micros start = rt::Now();
  const rt::Micros limit = start + static_cast<rt::Micros>(options.stage_limit * 1e6);
  bool going = press([](HeadlessMeter& m) { m.PressVerify(); }, every);
  if (going && options.cancel_after) {
    // A "Отмена" asked for after the stage limit waits no longer than the limit: the limit
    // cancels the run first.
    const rt::Micros at = start + static_cast<rt::Micros>(*options.cancel_after * 1e6);
    const rt::Micros until = std::min(at, limit);
    if (!idle() && rt::Now() < until) going = run_until(idle, until - rt::Now());
    if (going && !idle() && rt::Now() >= at)
      going = press([](HeadlessMeter& m) { m.PressCancel(); }, running);
  }
  if (going && !idle() && rt::Now() < limit) going = run_until(idle, limit - rt::Now());
  if (going && !idle()) {
    going = press(
                [&](HeadlessMeter& m) {
                  note(m, cancel_note);
                  m.Host().NoteStageLimit();
                  m.PressCancel();
                },
                running) &&
            run_until(idle, rt::Sec(10));
  }

  if (going && options.write_correction)
    going = press([](HeadlessMeter& m) { m.PressCorrection(); },
                  [](HeadlessMeter& m) { return m.CorrectionOffered(); });
  if (going && options.recheck) {
    auto corrected = [](HeadlessMeter& m) {
      const auto& record = m.Host().LastRecord();
      return record && record->zero.correction_written;
    };
    going = press([](HeadlessMeter& m) { m.Host().Recheck(); }, corrected);
    const rt::Micros until = rt::Now() + static_cast<rt::Micros>(options.stage_limit * 1e6);
    if (going && !idle()) going = run_until(idle, until - rt::Now());
    if (going && !idle())
      going = press(
                  [&](HeadlessMeter& m) {
                    note(m, cancel_note);
                    m.PressCancel();
                  },
                  running) &&
              run_until(idle, rt::Sec(10));
  }
  if (going && options.write_pulse_weight) {
    const int index = *options.write_pulse_weight;
    going = press([index](HeadlessMeter& m) { m.PressWrite(index); }, every);
  }

  // Closing releases every meter; a signal that comes meanwhile does not stop the releases (a
  // second one ends the process at once).
  for (HeadlessMeter* m : meters) m->Close();
  loop.RunUntil(
      [&] {
        for (HeadlessMeter* m : meters)
          if (!m->Closed()) return false;
        return true;
      },
      rt::kForever);
  // The results are taken once the meters are released: a run that a signal left under way
  // goes on to its next point of return, and its record keeps what it measured until then; the
  // result line says the same.
  std::vector<std::string> results;
  bool all_passed = true;
  for (HeadlessMeter* m : meters) {
    const auto& record = m->Host().LastRecord();
    // A run that never ended (a signal came) says what it measured before.
    const auto& latest = m->Host().LatestRun();
    results.push_back(
        m->Prefix() + "result: " +
        verification::ResultText(latest.value_or(verification::VerificationRecord{}), m->Lost()));
    // No record: the run never ended, which is no pass.
    all_passed = all_passed && record && record->Passed() && !m->Lost();
  }
  const char* const ending = interrupt != 0 ? " interrupted" : "";
  if (transcript.flush) transcript.flush();
  for (const std::string& result : results) transcript.writer.Plain(result + ending);
  const int write_error = transcript.writer.WriteError();
  if (write_error != 0) {
    // The transcript has a gap; the verdicts still go where they can be read.
    std::fprintf(stderr, "zrpov: cannot write the transcript to standard output: %s\n",
                 std::strerror(write_error));
    for (const std::string& result : results)
      std::fprintf(stderr, "%s%s\n", result.c_str(), ending);
  }
  if (interrupt != 0) return 128 + interrupt;
  if (write_error != 0) return kExitWriteFailed;
  return all_passed ? 0 : 1;
}
