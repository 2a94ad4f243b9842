// SPDX-License-Identifier: GPL-3.0-or-later
// The records of one meter session's runs: connects the record hooks of its view (the window, a
// bench panel) to a records::Recorder. At each run start it reads where records go (--records=,
// else the setting, else the default file) and the laboratory data (the settings, with a
// headless run's --owner, --kind and conditions in their place), so a change in "Настройки"
// applies from the next run on. Built with Qt (Core and SQL only).
//
// Threads: construct, use and destroy it on the view's thread. `notify` runs on the recorder's
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/store/Recorder.h"
#include "records/store/Settings.h"
#include "shell/options/CommandLine.h"
#include "verification/SessionHost.h"

class RunRecords {
 public:
  // `device_path` names the device behind a port number, for the record; `station` chooses the
  // reference means of the settings that the runs use.
  RunRecords(verification::SessionHost& view, records::Station station, const Options& options,
             const std::string& program_version, std::function<std::string(int port)> device_path,
             std::function<void(const records::Notice&)> notify);
  // Finish(), and the view's hooks are taken off.
  ~RunRecords();
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  // The program is ending: a run in progress is recorded as interrupted; blocks until every
  // record is stored or spooled.
  void Finish() { recorder_->Finish(); }

  // The current run's record: its id in the database; none while it waits in the spool (then
  // Spooled()), when its latest write was lost (Lost()), or before the first run.
  std::optional<std::int64_t> CurrentId() const { return recorder_->CurrentId(); }
  bool Spooled() const {
    return recorder_->CurrentOutcome() == records::Recorder::Outcome::Spooled;
  }
  // Neither the database nor the spool took the current run's latest write, or the run could
  // not be recorded at all: a headless run then ends with a non-zero status.
  bool Lost() const {
    return unrecorded_ || recorder_->CurrentOutcome() == records::Recorder::Outcome::Lost;
  }
  // Where the current run's record goes; none before the first run.
  const std::optional<records::Location>& CurrentLocation() const { return current_where_; }
  // Blocks until every record write so far is stored or spooled (a database that does not
  // answer holds this up to its time-out).
  void Flush() { recorder_->Flush(); }

  // The laboratory data of a run now: the settings with the options' values in their place, the
  // reference means chosen for the station, and the PC clock's state.
  records::LabData LabData() const;

  // Asked before "Поверка" goes to the session when a reference means chosen for the station is
  // past its validity today, with the warning (ExpiredMeansWarning); true goes on, and the run
  // then concludes nothing. Until one is given, the warning goes to standard error
  // ("zrpov: warning: ...") and the run goes on.
  void AskBeforeRun(std::function<bool(const std::string& warning)> ask) { ask_ = std::move(ask); }

  // Asked when a run ends: true when its meter went away during it (a bench panel's loss), and
  // the record is then completed as interrupted, as the panel concludes it. Main thread.
  void EndsInterruptedWhen(std::function<bool()> lost) { lost_ = std::move(lost); }

 private:
  void RunStarted(const verification::VerificationRecord& record);
  bool VerifyQuery();

  verification::SessionHost& view_;
  const records::Station station_;
  std::function<bool(const std::string&)> ask_;
  std::function<bool()> lost_;
  const Options options_;
  const std::function<std::string(int)> device_path_;
  const std::function<void(const records::Notice&)> notify_;
  bool unrecorded_ = false;  // the latest run could not be recorded at all
  std::optional<records::Location> current_where_;
  std::unique_ptr<records::Recorder> recorder_;
};

// The warning before a run with reference means past their validity: each entry with its last
// valid day, and what follows for the run, in Russian; empty when `expired` is.
std::string ExpiredMeansWarning(const std::vector<records::MeansEntry>& expired);
// A headless run's answer: "zrpov: warning: WARNING" on standard error, and the run goes on.
bool WarnOnStandardError(const std::string& warning);
// The reference means of `lab` past their validity on the local day of now (the wall clock).
std::vector<records::MeansEntry> ExpiredToday(const records::LabData& lab);

// The line a notice makes on standard error: "record: ID started", "zrpov: records: ...", or
// nothing. With a bench's `port`: "COM2 record: ID started", "zrpov: records: COM2: ...".
std::string NoticeLine(const records::Notice& notice, const std::string& port = "");
// The last line of a headless run on standard error: "record: ID", "record: spooled",
// "record: lost" (neither the database nor the spool took it) or "record: none".
std::string FinalRecordLine(const RunRecords& records);
