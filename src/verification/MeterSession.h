// SPDX-License-Identifier: GPL-3.0-or-later
// One meter on one port: its TCommPort, its timer, the service link, the meter's data, the run
// with its two stages, the cancel request, the zero-time correction byte, and the record of the
// last run. It runs on a thread of its own with the rules a window's thread has: a message queue
// served only when idle, port events delivered to it only then, at most one pending tick,
// nothing nested. Its handlers keep the window's names (Button1Click is "Поверка", ...), pace the
// meter with the same blocking sleeps, and tell the view everything through SessionEvents.
//
// Threads: construct, command and destroy it from one thread (the view's). Commands return at
// once; each runs on the session's thread once it is idle, in the order given, and is
// acknowledged with SessionEvents::CommandDone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "commport/CommPort.h"
#include "link/MeterMemory.h"
#include "link/ServiceLink.h"
#include "platform/rt/MessageQueue.h"
#include "platform/rt/Thread.h"
#include "platform/ui/RtLoop.h"
#include "platform/ui/Timer.h"
#include "verification/SessionEvents.h"
#include "verification/VerificationRecord.h"

namespace verification {

class MeterSession {
 public:
  // Starts the session's thread. `events` must outlive the session.
  explicit MeterSession(SessionEvents& events, std::string name = "session");
  // Lets the command that is running finish, drops the ones still queued, closes the port and
  // ends the thread. It does not release the meter: Close() does.
  ~MeterSession();
  MeterSession(const MeterSession&) = delete;
  MeterSession& operator=(const MeterSession&) = delete;

  // --- Commands (queued) --------------------------------------------------------------------
  // The port the link operations open from now on.
  void SetPortNumber(std::int32_t port);
  void Verify();                     // "Поверка"
  void Cancel();                     // "Отмена": carried out by the next tick
  void WriteCorrection();            // "Коррекция"
  void WritePulseWeight(int index);  // "Запись" with line `index` of the pulse list
  // Measures the zero-time error again after "Коррекция" was written: the zero-time stage alone,
  // on the wire as in a run (about 2 min), its result kept as the record's `zero_after`. Ignored
  // unless the last run is idle and wrote a correction. "Отмена" abandons it, keeping the run's
  // record as it was.
  void Recheck();
  // Closing the window: releases the meter on the port (4800 ms), then Released; later commands
  // and ticks are ignored.
  void Close();

  // The stage boxes and the range option as the window shows them now. The run reads them at
  // the moments it looks at the boxes. Any thread; never blocks.
  void SetStageChoice(bool zero, bool time, bool extended);
  // The next "Отмена" of the run in progress is the stage limit's (a headless run's
  // --stage-limit), not the operator's: the record says so. Any thread; never blocks.
  void NoteStageLimit() { stage_limit_.store(true); }

  // For tests: the port and the timer, read while the session is idle (in virtual time, from
  // the thread that runs the loop between handlers).
  const TCommPort& Port() const { return *CommPort1; }
  const ui::TTimer& Timer() const { return *Timer1; }

 private:
  class Thread;
  void CreateComponents();
  void ThreadBody();
  void Post(std::function<void()> command);
  // After each handler: reports a change of RunIdle, and completes the record when a run ends.
  void AfterHandler();

  // --- Handlers, on the session's thread ----------------------------------------------------
  void FormCreate();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click(int index);
  void Timer1Timer();
  void CommPort1DataReceived(std::uint32_t count);
  bool RunIdle() const;

  // The service link on PortNumber, with " Соединение" / " Разъединение" shown meanwhile
  // (repainted at once unless `repaint` is false) and an empty status after.
  void OpenLinkShowingStatus(bool repaint = true);
  void CloseLinkShowingStatus(bool repaint = true);
  // The 22 reads into memory_ (whatever they gave: the release writes from it, as it always
  // has); the meter's data are told only when every answer came whole. Why not, if not.
  ReadoutFault ReadDeviceRecord();
  void ShowDeviceRecord();

  void StartZeroTimeStage();
  void ReadZeroTimeFrame();
  void ZeroTimeTick();
  void FinishZeroTimeStage(const char* failure = nullptr);
  void StartTimeStage();
  void ReadTimeFrame();
  void FinishTimeStage();
  // Ends the time stage as failed with `failure`; the next tick releases the meter.
  void FailTimeStage(const char* failure);

  // "Коррекция" and "Запись": wakes the meter, writes one settings byte with the progress bar at
  // 60 and 120 of 120, releases the meter. How it went.
  enum class WriteOutcome : std::uint8_t { Written, PortNotOpen, LinkLost };
  WriteOutcome WriteToMeter(int address, int value);
  // A write disables "Поверка", "Коррекция" and "Запись" while it lasts (HoldButtons returns
  // how they were); the caller gives them back as they are to be after it.
  using ButtonStates = std::array<bool, 3>;
  ButtonStates HoldButtons();
  void RestoreButtons(const ButtonStates& states);
  // The run has become idle: "Поверка" comes back, "Запись" after an established link, and
  // "Коррекция" when it waited for the end of the run.
  void RunEnded();
  // Tells the view the phase that begins now; `following` from the stages chosen after it.
  void EnterPhase(Phase phase);

  void LogOperation(const std::string& text) { events_.LogLine(text, true); }
  void SetStatus(const std::string& text) { events_.Status(text, false); }
  void SetVerdict(Stage stage, Verdict verdict);
  // A command of a button reaches the session only while the button is enabled, as a queued
  // click reached a disabled button and did nothing.
  void SetButton(SessionButton button, bool enabled) {
    button_enabled_[static_cast<std::size_t>(button)] = enabled;
    events_.ButtonEnabled(button, enabled);
  }
  bool ButtonEnabled(SessionButton button) const {
    return button_enabled_[static_cast<std::size_t>(button)];
  }

  SessionEvents& events_;
  std::string name_;
  std::atomic<bool> zero_checked_{false}, time_checked_{false}, extended_checked_{false};
  std::atomic<bool> stage_limit_{false};

  rt::MessageQueue queue_;
  ui::RtLoop loop_;
  std::unique_ptr<Thread> thread_;

  // Session thread only from here on.
  std::unique_ptr<TCommPort> CommPort1;
  std::unique_ptr<ServiceLink> link_;
  std::unique_ptr<ui::TTimer> Timer1;
  std::int32_t PortNumber = 0;
  bool CancelRequested = false;
  // The meter's zero-time correction byte (sign and magnitude): read at the zero-time stage's
  // launch, replaced by the proposed correction at its end, written by "Коррекция".
  std::uint32_t ZeroCorrection = 0;
  MeterMemory memory_;
  VerificationRecord record_;
  bool run_in_progress_ = false;
  PhaseReport phase_;
  bool reported_idle_ = true;
  bool closed_ = false;
  ButtonStates button_enabled_ = {true, false, false};  // as the window is created

  // Run state.
  // A re-measurement after a correction is under way; the run's own zero-time result waits in
  // zero_before_ while the stage fills record_.zero.
  bool rechecking_ = false;
  bool recheck_cancelled_ = false;
  ZeroTimeResult zero_before_;
  void RecheckZeroTime();
  void FinishRecheck();
  bool FZeroStageActive = false;
  bool FTimeStageActive = false;
  bool FTimeStageDone = false;
  bool FCorrectionNeeded = false;
  bool FRunStarting = false;         // inside Button1Click
  bool FCorrectionDeferred = false;  // "Коррекция" is enabled when the run ends
  // Zero-time stage.
  std::int32_t FZeroTick = 0;
  std::int32_t FZeroSum = 0;
  bool FSumStarted = false;
  bool FCapturing = false;
  std::int32_t FZeroFrames = 0;
  // Time stage.
  bool FReferencePending = false;
  std::uint32_t FLastCounter = 0;
  std::int32_t FCounterChanges = 0;
  std::int32_t FTimeProgress = 0;
  double FIntervalStart = 0;
  rt::Micros FIntervalStartMicros = 0;
  std::uint8_t FRxBuffer[100] = {};
};

// The local time of day in seconds since midnight, to the hundredth.
double ClockSeconds();

}  // namespace verification
