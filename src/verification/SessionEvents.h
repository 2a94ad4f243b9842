// SPDX-License-Identifier: GPL-3.0-or-later
// What a meter session tells its view. Every call comes from the session's thread, in the order
// things happened, and must not block; a view on another thread queues them (QueuedEvents).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/MeterMemory.h"
#include "verification/SessionPhase.h"
#include "verification/VerificationRecord.h"

namespace verification {

enum class SessionButton : std::uint8_t {
  Verify,      // "Поверка"
  Correction,  // "Коррекция"
  Write,       // "Запись"
};

// What a view paints: the calls mirror what the window shows, so a view that applies them in
// order shows exactly what the window showed when the meter's logic ran on the window's thread.
class SessionDisplay {
 public:
  virtual ~SessionDisplay() = default;

  // The operations list: cleared; a line added (`step`: the selection moves on by one and the
  // list repaints at once; otherwise the line is only appended); a result pair (both added, the
  // selection moves on once so that it rests on the first, repainted).
  virtual void LogCleared() = 0;
  virtual void LogLine(const std::string& line, bool step) = 0;
  virtual void LogResult(const std::string& first, const std::string& second) = 0;
  // The device data list: cleared; a line added; repainted.
  virtual void DeviceDataCleared() = 0;
  virtual void DeviceDataLine(const std::string& line) = 0;
  virtual void DeviceDataShown() = 0;
  // The pulse-weight list rebuilt from `items`, `selected` selected when given, repainted when
  // asked.
  virtual void PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                            bool repaint) = 0;
  virtual void Status(const std::string& text, bool repaint) = 0;
  virtual void CorrectionLabel(const std::string& caption) = 0;
  virtual void ProgressMax(int max) = 0;
  virtual void ProgressPosition(int position) = 0;
  virtual void StageVerdict(Stage stage, Verdict verdict) = 0;
  virtual void ButtonEnabled(SessionButton button, bool enabled) = 0;
  virtual void Beep() = 0;
};

// The session's state as values, which views, drivers and the records read instead of any
// display text.
class SessionState {
 public:
  virtual ~SessionState() = default;

  // The phase changed (a run's part began, a write began, the session went idle).
  virtual void PhaseChanged(const PhaseReport& phase) = 0;
  // The meter's data were read at a run's start (before its link verdict).
  virtual void MeterRead(const MeterMemory& memory) = 0;
  // Whether a run is in progress changed (idle: no run starting, no stage ticking).
  virtual void RunIdle(bool idle) = 0;
  // "Поверка" started a run: its record as it stands before the link check (port, start time).
  virtual void RunStarted(const VerificationRecord& record) = 0;
  // The link check found the meter: the record as it stands then, with the meter's data and the
  // link verdict (the run goes on to its stages).
  virtual void LinkEstablished(const VerificationRecord& record) = 0;
  // The record of the last run, at its end and after every later write.
  virtual void RecordChanged(const VerificationRecord& record) = 0;
  // A command has been carried out (one call per command, in order).
  virtual void CommandDone() = 0;
  // The meter was released for closing; the session takes no further command.
  virtual void Released() = 0;
};

// Everything a session tells, in the order it happened: what to paint and its state.
class SessionEvents : public SessionDisplay, public SessionState {};

// Forwards every call through `post`, which must run the calls it is given in order on the
// targets' thread (the window's message queue): what to paint to `display`, the state to `state`
// (which may be the same object). Any thread.
std::unique_ptr<SessionEvents> QueuedEvents(SessionDisplay& display, SessionState& state,
                                            std::function<void(std::function<void()>)> post);

}  // namespace verification
