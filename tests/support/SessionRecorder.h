// SPDX-License-Identifier: GPL-3.0-or-later
// A view for a meter session in tests: every event as a time-stamped line, the last record, and
// the counts a driver waits on. Used on the test's main thread through QueuedEvents.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rt/MessageQueue.h"
#include "platform/rt/Runtime.h"
#include "verification/MeterSession.h"
#include "verification/SessionEvents.h"

namespace test {

// Turns a session's events into plain data a test can compare after the fact. A session is handed
// Queued(), whose wrapper passes the calls on through the main message queue, so the overrides run
// there one after another and the public members need no lock. Events with something to show go
// through Add and become lines in arrival order; the others only overwrite a last value, a flag or
// a count.
class SessionRecorder final : public verification::SessionEvents {
 public:
  SessionRecorder()
      : queued_(verification::QueuedEvents(*this, *this, [](std::function<void()> fn) {
          // The runtime is looked up at each post, not when the recorder is built, so the event
          // joins the queue of whichever runtime is current then.
          rt::Current().Main().Post(rt::MessageQueue::Kind::Message, std::move(fn));
        })) {}

  verification::SessionEvents& Queued() { return *queued_; }

  std::vector<std::string> lines;
  std::optional<verification::VerificationRecord> record;
  std::vector<verification::VerificationRecord> started;  // each run start's record
  std::optional<verification::VerificationRecord> identified;  // at the last link established
  std::vector<verification::PhaseReport> phases;
  std::optional<MeterMemory> meter;
  // True before any run, so a wait on this flag alone ends at once if the run has not yet reported
  // itself busy.
  bool idle = true;
  int done = 0;
  bool released = false;

  void LogCleared() override { Add("log-cleared", ""); }
  void LogLine(const std::string& l, bool step) override { Add(step ? "log" : "log+", l); }
  void LogResult(const std::string& a, const std::string& b) override {
    Add("result", a + "|" + b);
  }
  void DeviceDataCleared() override { Add("data-cleared", ""); }
  void DeviceDataLine(const std::string& l) override { Add("data", l); }
  void DeviceDataShown() override { Add("data-shown", ""); }
  void PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                    bool repaint) override {
    // -1 stands for no selection, which keeps it apart from index 0: three items, none selected,
    // with a repaint give "pulses: 3 -1 repaint".
    Add("pulses", std::to_string(items.size()) + " " + std::to_string(selected.value_or(-1)) +
                      (repaint ? " repaint" : ""));
  }
  void Status(const std::string& t, bool repaint) override {
    Add(repaint ? "status!" : "status", t);
  }
  void CorrectionLabel(const std::string& c) override { Add("label", c); }
  void ProgressMax(int m) override { Add("max", std::to_string(m)); }
  void ProgressPosition(int p) override { Add("position", std::to_string(p)); }
  void StageVerdict(verification::Stage s, verification::Verdict v) override {
    // The stage is written as its enumerator's number, so reordering verification::Stage changes
    // the expected lines; the verdict goes by name.
    Add("verdict", std::to_string(static_cast<int>(s)) + " " + verification::VerdictName(v));
  }
  void ButtonEnabled(verification::SessionButton b, bool e) override {
    Add("button", std::to_string(static_cast<int>(b)) + (e ? " 1" : " 0"));
  }
  void Beep() override { Add("beep", ""); }
  void PhaseChanged(const verification::PhaseReport& p) override {
    phases.push_back(p);
    Add("phase", verification::PhaseName(p.phase));
  }
  void MeterRead(const MeterMemory& m) override { meter = m; }
  void RunIdle(bool i) override { idle = i; }
  void RunStarted(const verification::VerificationRecord& r) override {
    Add("run-started", "COM" + std::to_string(r.port));
    started.push_back(r);
  }
  void LinkEstablished(const verification::VerificationRecord& r) override { identified = r; }
  void RecordChanged(const verification::VerificationRecord& r) override { record = r; }
  // Nothing here resets the count, so a driver compares it with the value it noted before its
  // command.
  void CommandDone() override { ++done; }
  void Released() override { released = true; }

 private:
  void Add(const char* kind, const std::string& text) {
    char stamp[32];
    // Microseconds become whole milliseconds, the rest cut off: 12345678 gives 12345, stamped
    // "[0012.345] ".
    long long ms = rt::Now() / 1000;
    std::snprintf(stamp, sizeof stamp, "[%04lld.%03lld] ", ms / 1000, ms % 1000);
    lines.push_back(stamp + std::string(kind) + ": " + text);
  }
  std::unique_ptr<verification::SessionEvents> queued_;
};

}  // namespace test
