// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/recording/RunRecords.h"

#include <QDate>
#include <cstdio>

#include "platform/rt/PcClock.h"
#include "records/store/Settings.h"

// Connects a session host's events to a records::Recorder and puts the outcome into words. The
// constructor takes four of the host's hooks: the query before a run looks for expired means, a
// run start picks the location and gathers the lab data, and progress and changes go straight on
// to the recorder. The destructor empties those hooks, so the host must outlive this object. The
// free functions build the texts of warnings, notices and final lines.
RunRecords::RunRecords(verification::SessionHost& view, records::Station station,
                       const Options& options, const std::string& program_version,
                       std::function<std::string(int)> device_path,
                       std::function<void(const records::Notice&)> notify)
    : view_(view),
      station_(station),
      options_(options),
      device_path_(std::move(device_path)),
      notify_(std::move(notify)) {
  recorder_ = std::make_unique<records::Recorder>(records::DataFolder(), program_version,
                                                  [this](const records::Notice& n) { notify_(n); });
  view_.OnVerifyQuery = [this] { return VerifyQuery(); };
  view_.OnRunStarted = [this](const verification::VerificationRecord& r) { RunStarted(r); };
  view_.OnRunProgress = [this](const verification::VerificationRecord& r) {
    recorder_->RunProgress(r);
  };
  view_.OnRecordChanged = [this](const verification::VerificationRecord& r) {
    // Without a lost_ callback, or when it answers false, the record counts as completed.
    recorder_->RecordChanged(
        r, lost_ && lost_() ? records::State::Interrupted : records::State::Completed);
  };
  // Records an earlier start left in the spool go first.
  records::Location where;
  std::string ignored;
  // `where` is used only once the choice has succeeded, hence the order of the tests. A failure is
  // passed over here; RunStarted makes the same choice for each run and reports it.
  if (records::ChooseLocation(options_.records, where, ignored) &&
      records::Spool(records::DataFolder(), where).Count() > 0)
    recorder_->ReplaySpool(where);
}

RunRecords::~RunRecords() {
  // The hooks capture this and use recorder_, so they are cleared before it is destroyed.
  view_.OnVerifyQuery = nullptr;
  view_.OnRunStarted = nullptr;
  view_.OnRunProgress = nullptr;
  view_.OnRecordChanged = nullptr;
  // Ended here while notify_ still exists, because the recorder's callback calls it.
  recorder_.reset();
}

// Starts from the saved lab data and lets the given options override it field by field; an option
// not given leaves the saved value. Everything is read afresh at each call, so the query before a
// run and the run's start each see the settings, chosen means and clock state of that moment.
records::LabData RunRecords::LabData() const {
  records::LabData lab = records::LoadLabData();
  if (options_.owner) lab.owner = *options_.owner;
  if (!options_.kind.empty()) records::ParseKind(options_.kind, lab.kind);
  if (options_.temperature) lab.conditions.temperature_c = options_.temperature;
  if (options_.pressure) lab.conditions.pressure_kpa = options_.pressure;
  if (options_.humidity) lab.conditions.humidity_percent = options_.humidity;
  lab.means_entries = records::ChosenMeans(station_);
  const rt::ClockDiscipline clock = rt::PcClockDiscipline();
  lab.pc_clock = records::PcClockState{clock.synchronised, clock.esterror_us, clock.maxerror_us};
  return records::ForRun(lab);
}

// True lets the run go on. With no expired means nobody is asked; without ask_ the warning is
// printed and the run goes on.
bool RunRecords::VerifyQuery() {
  const std::vector<records::MeansEntry> expired = ExpiredToday(LabData());
  if (expired.empty()) return true;
  const std::string warning = ExpiredMeansWarning(expired);
  return ask_ ? ask_(warning) : WarnOnStandardError(warning);
}

bool WarnOnStandardError(const std::string& warning) {
  std::fprintf(stderr, "zrpov: warning: %s\n", warning.c_str());
  return true;
}

std::vector<records::MeansEntry> ExpiredToday(const records::LabData& lab) {
  // The local day the record's start will have, from the clock the recorder stamps it with.
  return records::ExpiredMeans(lab.means_entries,
                               QDate::currentDate().toString(Qt::ISODate).toStdString());
}

std::string ExpiredMeansWarning(const std::vector<records::MeansEntry>& expired) {
  if (expired.empty()) return "";
  std::string text = expired.size() == 1 ? "Истёк срок действия средства поверки: "
                                         : "Истёк срок действия средств поверки: ";
  for (std::size_t i = 0; i < expired.size(); ++i) {
    const records::MeansEntry& e = expired[i];
    // The separator goes before each entry but the first, so A and B read "«A» — ...; «B» — ...".
    // A validity date that cannot be read is quoted as it stands.
    text += (i == 0 ? "«" : "; «") + records::MeansEntryName(e) + "» — " +
            (records::ValidUntilReads(e.valid_until)
                 ? "действительно до " + records::ValidUntilText(e.valid_until)
                 : "срок действия «" + e.valid_until + "» не читается");
  }
  return text + (expired.size() == 1 ? ". Поверка с ним" : ". Поверка с ними") +
         " не даст заключения о пригодности прибора.";
}

void RunRecords::RunStarted(const verification::VerificationRecord& record) {
  records::Location where;
  std::string error;
  if (!records::ChooseLocation(options_.records, where, error)) {
    unrecorded_ = true;
    // Raised on the caller's thread, before this method returns. For port P1, NoticeLine turns it
    // into "zrpov: records: P1: ERROR: the run is not recorded (the record is lost)", where ERROR
    // is the text from ChooseLocation.
    notify_({records::Notice::Kind::Lost, 0, records::State::InProgress, 0,
             error + ": the run is not recorded"});
    return;
  }
  // Clears the mark that an earlier failed start may have left.
  unrecorded_ = false;
  current_where_ = where;
  recorder_->RunStarted(record, where, LabData(), device_path_(record.port));
}

// Empty text means that the notice has no line to print, so a caller must expect it.
std::string NoticeLine(const records::Notice& n, const std::string& port) {
  const std::string record = port.empty() ? "record: " : port + " record: ";
  const std::string message = port.empty() ? "zrpov: records: " : "zrpov: records: " + port + ": ";
  switch (n.kind) {
    case records::Notice::Kind::Stored:
      // Id 17 on port P1 gives "P1 record: 17 started"; storing any other state gives no line.
      if (n.state == records::State::InProgress) return record + std::to_string(n.id) + " started";
      return "";
    case records::Notice::Kind::Spooled:
      return message + n.text;
    case records::Notice::Kind::Lost:
      return message + n.text + " (the record is lost)";
    case records::Notice::Kind::Replayed:
      return message + std::to_string(n.count) + " writes kept in the spool reached the database";
    case records::Notice::Kind::Updated:
      return "";
  }
  return "";
}

// The order of the tests decides: a loss hides an id, and an id hides spooling, so a lost record
// that has id 17 reads "record: lost".
std::string FinalRecordLine(const RunRecords& records) {
  if (records.Lost()) return "record: lost";
  if (const auto id = records.CurrentId()) return "record: " + std::to_string(*id);
  return records.Spooled() ? "record: spooled" : "record: none";
}
