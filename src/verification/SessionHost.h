// SPDX-License-Identifier: GPL-3.0-or-later
// Hosts one MeterSession for a view on the thread that makes the host (the classic window, each
// bench panel): the session's reports come to that thread through its message queue, in order,
// and are dropped once the host is gone; what is painted goes on to the view's SessionDisplay,
// the state is kept here as values (idle, phase, the meter's data, the last record, the commands
// not carried out yet) and told through the hooks.
//
// Threads: construct, command, read and destroy it on one thread, the one whose message queue
// is rt::Current().Main() (the program's main thread). Nothing here blocks except the destructor,
// which lets the session finish the command it is carrying out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "verification/MeterSession.h"
#include "verification/SessionEvents.h"

namespace verification {

class SessionHost final : private SessionState {
 public:
  // Starts the session. `display` must outlive the host.
  SessionHost(SessionDisplay& display, std::string session_name);
  ~SessionHost() override;
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // --- Commands: each returns at once and counts as pending until the session has done it ----
  // From a write's command until the session has done it, "Поверка", "Коррекция" and "Запись"
  // are dropped here: the session disables them for the write, but a press given before the
  // view showed that would otherwise run once the write is over.
  void SetPortNumber(std::int32_t port);
  bool Verify();                     // "Поверка"; false when dropped
  void Cancel();                     // "Отмена"
  void WriteCorrection();            // "Коррекция"
  void WritePulseWeight(int index);  // "Запись" with line `index` of the pulse list
  // Measures the zero-time error again after a correction (MeterSession::Recheck).
  void Recheck();
  // Releases the meter (4800 ms on the session's thread); Released() once done.
  void Close();
  // The stage boxes and the range option; read by the session where the run looks at them.
  void SetStageChoice(bool zero, bool time, bool extended);
  // The next "Отмена" of the run is pressed because the run outlasted its time limit (a
  // headless run's --stage-limit), not by the operator: its record says so. Not a command.
  void NoteStageLimit();

  // --- What the session last reported ---------------------------------------------------------
  // No run is starting and no stage is ticking.
  bool RunIdle() const { return run_idle_; }
  // Every command given has been carried out.
  bool SessionIdle() const { return pending_.empty(); }
  // A write ("Коррекция", "Запись") has been given and is not done yet.
  bool WriteUnderWay() const;
  bool IsReleased() const { return released_; }
  const PhaseReport& Phase() const { return phase_; }
  // The meter's data as read at the last run's start; none before that, nor when that run's
  // readout gave none (the port did not open, or an answer did not come whole).
  const std::optional<MeterMemory>& Meter() const { return meter_; }
  // The record of the last run (its end, and every write after it); none before the first end.
  const std::optional<VerificationRecord>& LastRecord() const { return record_; }
  // The latest run as far as the session reported it: its start, then its progress, then its
  // end and the writes after it; none before the first start.
  const std::optional<VerificationRecord>& LatestRun() const { return latest_run_; }
  const MeterSession& Session() const { return *session_; }

  // Asked by Verify before "Поверка" goes to the session; false drops the press. It may ask the
  // technician (a modal question) and so take as long as they do.
  std::function<bool()> OnVerifyQuery;

  // --- Hooks, called on the host's thread after the state above has changed ------------------
  // A run started (its record as it stands before the link check).
  std::function<void(const VerificationRecord&)> OnRunStarted;
  // The run in progress as far as it went (SessionState::RunProgress).
  std::function<void(const VerificationRecord&)> OnRunProgress;
  // The record of the last run changed: its end, and every write after it.
  std::function<void(const VerificationRecord&)> OnRecordChanged;
  // Anything of the state above changed.
  std::function<void()> OnStateChanged;
  // The meter was released for closing.
  std::function<void()> OnReleased;

 private:
  enum class Command : std::uint8_t { Other, Write };
  void Count(Command command = Command::Other);
  void StateChanged();

  // The session's state, on the host's thread (what it paints goes to the view directly).
  void PhaseChanged(const PhaseReport& phase) override;
  void MeterRead(const MeterMemory& memory) override;
  void RunIdle(bool idle) override;
  void RunStarted(const VerificationRecord& record) override;
  void RunProgress(const VerificationRecord& record) override;
  void RecordChanged(const VerificationRecord& record) override;
  void CommandDone() override;
  void Released() override;

  bool run_idle_ = true;
  std::deque<Command> pending_;  // given, not done yet, in order
  bool released_ = false;
  PhaseReport phase_;
  std::optional<MeterMemory> meter_;
  std::optional<VerificationRecord> record_;
  std::optional<VerificationRecord> latest_run_;

  // Reports queued for this host are dropped once it is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<SessionEvents> queued_;
  std::unique_ptr<MeterSession> session_;
};

}  // namespace verification
