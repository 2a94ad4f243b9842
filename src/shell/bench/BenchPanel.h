// SPDX-License-Identifier: GPL-3.0-or-later
// One meter on the bench: the view of one MeterSession, as the classic window is of its own. It
// keeps what the meter's panel shows — the port, the serial number once read, each stage's
// verdict, the current operation, the progress and the time left, which commands are available,
// the operations list, the record of the last run — and tells its listener of every change.
//
// A meter that goes away while its port is open (an adapter pulled, a line hung up) fails the
// run the way it fails the classic window's: the session ends the stage under way at once with
// "связь с прибором потеряна". The panel, told of the loss (LinkLost), adds that line only
// during the run start, where the session's link check merely finds no meter, and marks its
// result " lost". After any other "связь отсутствует" it adds why, from the run's record: "порт
// не открыт", "прибор не отвечает" or "прибор отвечает неверно".
//
// Threads: construct, command and destroy it on the main thread (whose message queue is the
// runtime's Main()); the session's reports are applied there between that loop's messages, in
// the order the session made them. Nothing here blocks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "verification/SessionEvents.h"
#include "verification/SessionHost.h"

class BenchPanel;

// Who draws a panel: the bench window's widget, or the headless bench's transcript.
class BenchPanelListener {
 public:
  virtual ~BenchPanelListener() = default;
  // A visible change as a transcript line: KIND is log, data, pulses ("<lines> <selected>"),
  // status, label, progress ("<position>/<max>"), verdict ("zero passed"), enabled
  // ("correction 1"), beep; each only when what it shows changed.
  virtual void PanelLine(BenchPanel& /*panel*/, const std::string& /*kind*/,
                         const std::string& /*text*/) {}
  // Anything the panel shows may have changed.
  virtual void PanelChanged(BenchPanel& /*panel*/) {}
};

// Runs and records are told through the host's hooks (OnRunStarted, OnRecordChanged), for the
// program's entry to keep.
class BenchPanel final : private verification::SessionDisplay {
 public:
  // Starts the panel's session, on no port yet. `listener` may be null and must outlive the
  // panel.
  explicit BenchPanel(BenchPanelListener* listener, std::string session_name = "bench session");
  ~BenchPanel() override;
  BenchPanel(const BenchPanel&) = delete;
  BenchPanel& operator=(const BenchPanel&) = delete;

  // --- Commands: each returns at once; the session carries it out when it is idle ---------
  // The port the meter is on (`name` as the technician knows it: "COM2", "/dev/ttyUSB0";
  // `number` as the serial backend opens it). Taken only while no run is in progress.
  bool SetPort(std::string name, int number);
  void SetStageChoice(bool zero, bool time, bool extended);
  // "Поверка": only with a port, while the panel offers it, and unless the host's
  // OnVerifyQuery says no.
  bool Verify();
  // "Отмена": taken at once (CancelTaken), carried out by the session's next tick.
  void Cancel();
  void WriteCorrection();            // "Коррекция"
  void WritePulseWeight(int index);  // "Запись" with line `index` of the pulse list
  // Measures the zero-time error again after the correction (MeterSession::Recheck).
  void Recheck();
  // The last run wrote a correction not yet measured again, and nothing is under way.
  bool RecheckOffered() const;
  // Releases the meter (4800 ms on the session's thread); Released() once done.
  void Close();
  // The meter's device went away while the port was open (a run or a write under way).
  void LinkLost();
  // The reference means the run just started uses, and its start as the records stamp it, so
  // that the panel's conclusion is the record's (a means past its validity concludes nothing).
  void NoteRunMeans(std::vector<records::MeansEntry> means, records::Stamp started);

  // --- What the panel shows -----------------------------------------------------------------
  const std::string& PortName() const { return port_name_; }
  int PortNumber() const { return port_number_; }
  bool HasPort() const { return port_number_ != 0; }
  // The meter's serial number as the device data shows it; empty until read, and after a
  // failed link check (what was read then was no meter's).
  const std::string& SerialNumber() const { return serial_; }
  // A stage's verdict as the session last reported it.
  verification::Verdict ShownVerdict(verification::Stage stage) const;
  // The operation under way: the last line of the operations list without its dot leaders.
  const std::string& Operation() const { return operation_; }
  const std::string& Status() const { return status_; }
  const std::string& CorrectionCaption() const { return label_; }
  int ProgressMax() const { return progress_max_; }
  int ProgressPosition() const { return progress_position_; }
  // Nominal seconds until the run or write ends, as the session's phase gives it; none while
  // it is idle.
  std::optional<double> SecondsLeft() const;
  // "осталось 2 мин 05 с", or empty.
  std::string TimeLeftText() const;
  bool ButtonEnabled(verification::SessionButton button) const;
  bool CancelEnabled() const { return RunUnderWay() && !closing_ && !cancel_taken_; }
  // "Отмена" was pressed during the run under way, which has not ended yet.
  bool CancelTaken() const { return cancel_taken_; }
  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<std::string>& PulseItems() const { return pulse_items_; }
  int PulseSelected() const { return pulse_selected_; }
  // Counts the pulse list's rebuilds, so a view knows when to rebuild its own.
  int PulseGeneration() const { return pulse_generation_; }
  // What the session is doing, as it last reported.
  verification::Phase CurrentPhase() const { return host_->Phase().phase; }
  // A run is under way: from "Поверка" until the session reports its end.
  bool RunUnderWay() const;

  // --- State for drivers and tests ------------------------------------------------------------
  // No run is starting and no stage is ticking, as the session last reported.
  bool RunIdle() const { return host_->RunIdle(); }
  // Every command given has been carried out.
  bool SessionIdle() const { return host_->SessionIdle(); }
  bool IsReleased() const { return host_->IsReleased(); }
  bool Lost() const { return lost_; }
  // The meter went away while its last run was under way: the run concludes nothing, here and in
  // its record. A meter that goes away after its run ended leaves the run's conclusion as it was.
  bool LostDuringRun() const { return lost_in_run_; }
  const std::optional<verification::VerificationRecord>& LastRecord() const {
    return host_->LastRecord();
  }
  // The last run ended with no stage failed, not cancelled, and its meter still there.
  bool Passed() const;
  // The last run's conclusion as the records give it ("Заключение: пригоден"); empty before the
  // first run and while a run is under way. A run whose meter went away during it concludes
  // nothing.
  std::string ConclusionText() const;
  // The result line's text for the last run (every verdict "not-run" before the first), with
  // " lost" when the meter went away.
  std::string ResultText() const {
    return verification::ResultText(LastRecord().value_or(verification::VerificationRecord{}),
                                    lost_);
  }
  verification::SessionHost& Host() { return *host_; }
  const verification::SessionHost& Host() const { return *host_; }
  const verification::MeterSession& Session() const { return host_->Session(); }

  // A line of the operations list without the dot leaders that pad it, nor its spaces.
  static std::string WithoutLeaders(const std::string& line);

 private:
  void Emit(const std::string& kind, const std::string& text);
  void Changed();
  void AddLog(const std::string& line);
  void StateChanged();

  // SessionDisplay, on the main thread.
  void LogCleared() override;
  void LogLine(const std::string& line, bool step) override;
  void LogResult(const std::string& first, const std::string& second) override;
  void DeviceDataCleared() override;
  void DeviceDataLine(const std::string& line) override;
  void DeviceDataShown() override {}
  void PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                    bool repaint) override;
  void Status(const std::string& text, bool repaint) override;
  void CorrectionLabel(const std::string& caption) override;
  void ProgressMax(int max) override;
  void ProgressPosition(int position) override;
  void StageVerdict(verification::Stage stage, verification::Verdict verdict) override;
  void ButtonEnabled(verification::SessionButton button, bool enabled) override;
  void Beep() override;

  BenchPanelListener* listener_;
  std::string port_name_;
  int port_number_ = 0;

  std::string serial_;
  std::array<verification::Verdict, 3> verdicts_{};
  std::string operation_, status_, label_;
  int progress_max_ = 100, progress_position_ = 0;
  std::array<bool, 3> buttons_ = {true, false, false};
  std::vector<std::string> log_;
  std::vector<std::string> pulse_items_;
  int pulse_selected_ = -1;
  int pulse_generation_ = 0;
  bool closing_ = false;
  bool lost_ = false;
  bool lost_in_run_ = false;
  bool cancel_taken_ = false;
  bool fault_pending_ = false;                  // the link check failed; its record tells why
  std::vector<records::MeansEntry> run_means_;  // as noted at the run's start
  records::Stamp run_started_;

  std::unique_ptr<verification::SessionHost> host_;
};
