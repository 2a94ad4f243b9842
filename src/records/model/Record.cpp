// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/model/Record.h"

#include <chrono>
#include <cstdio>

#include "records/model/Conclusion.h"

namespace records {

using verification::Verdict;

// Converts a record's enumerations to stored names and to Russian wording, parses names back,
// formats time stamps and derives the outcome of a run. The parsers compare against the same
// functions that write the names, so the two directions cannot drift apart. Stamps are shifted to
// local time first and split into calendar fields by ToCivil, which both text forms share. The
// outcome comes from FindingOf, reduced to one value by OverallOf.
const char* KindText(VerificationKind kind) {
  switch (kind) {
    case VerificationKind::Primary:
      return "первичная";
    case VerificationKind::Periodic:
      return "периодическая";
    case VerificationKind::Unset:
      break;
  }
  return "";
}

bool ParseKind(const std::string& text, VerificationKind& kind) {
  // On success `kind` is set, and empty text counts as Unset; on unknown text the function returns
  // false and leaves `kind` as it was.
  if (text == KindText(VerificationKind::Primary) || text == "primary") {
    kind = VerificationKind::Primary;
  } else if (text == KindText(VerificationKind::Periodic) || text == "periodic") {
    kind = VerificationKind::Periodic;
  } else if (text.empty()) {
    kind = VerificationKind::Unset;
  } else {
    return false;
  }
  return true;
}

namespace {

struct Civil {
  int year;
  unsigned month, day, hour, minute, second, millis;
};

Civil ToCivil(std::int64_t local_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds(local_ms)};
  // floor rounds towards the earlier day, so the rest of the day is never negative, even before
  // 1970: -1 ms gives 1969-12-31 and a rest of 86399999 ms, which splits into 23:59:59.999.
  const sys_days days = floor<std::chrono::days>(t);
  const year_month_day ymd{days};
  const auto rest = t - days;
  const auto h = duration_cast<hours>(rest);
  const auto m = duration_cast<minutes>(rest - h);
  const auto s = duration_cast<seconds>(rest - h - m);
  const auto ms = duration_cast<milliseconds>(rest - h - m - s);
  return {static_cast<int>(ymd.year()),     static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()), static_cast<unsigned>(h.count()),
          static_cast<unsigned>(m.count()), static_cast<unsigned>(s.count()),
          static_cast<unsigned>(ms.count())};
}

}  // namespace

std::string Stamp::Local() const {
  // The offset is added before the split, so the date rolls over with the local day: 22:30 UTC
  // with an offset of 10800 s becomes 01:30 on the next day. The product is computed in 64 bits.
  const Civil c = ToCivil(utc_ms + std::int64_t{offset_s} * 1000);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%03u", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.millis);
  return text;
}

std::string Stamp::Display() const {
  const Civil c = ToCivil(utc_ms + std::int64_t{offset_s} * 1000);
  // The sign is printed separately because division would lose it for offsets under an hour: -1800
  // s gives 0 hours and 30 minutes, shown as UTC-00:30. Seconds of the offset are dropped.
  const int offset = offset_s < 0 ? -offset_s : offset_s;
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02u:%02u:%02u UTC%c%02d:%02d", c.day, c.month,
                c.year, c.hour, c.minute, c.second, offset_s < 0 ? '-' : '+', offset / 3600,
                offset % 3600 / 60);
  return text;
}

const char* StateName(State state) {
  switch (state) {
    case State::Completed:
      return "completed";
    case State::Interrupted:
      return "interrupted";
    case State::InProgress:
      break;
  }
  return "in-progress";
}

bool ParseState(const std::string& text, State& state) {
  for (State s : {State::InProgress, State::Completed, State::Interrupted})
    if (text == StateName(s)) return state = s, true;
  return false;
}

const char* OverallName(Overall overall) {
  switch (overall) {
    case Overall::Passed:
      return "passed";
    case Overall::Failed:
      return "failed";
    case Overall::Cancelled:
      return "cancelled";
    case Overall::Interrupted:
      return "interrupted";
    case Overall::NoConclusion:
      return "no-conclusion";
    case Overall::InProgress:
      break;
  }
  return "in-progress";
}

const char* OverallText(Overall overall) {
  switch (overall) {
    case Overall::Passed:
      return "пройдена";
    case Overall::Failed:
      return "не пройдена";
    case Overall::Cancelled:
      return "отменена";
    case Overall::Interrupted:
      return "прервана";
    case Overall::NoConclusion:
      return "без заключения";
    case Overall::InProgress:
      break;
  }
  return "идёт";
}

bool ParseOverall(const std::string& text, Overall& overall) {
  // An outcome has to be in this list to be parsed back; one added to the enumeration and to
  // OverallName alone would be written but rejected on reading.
  for (Overall o : {Overall::InProgress, Overall::Passed, Overall::Failed, Overall::Cancelled,
                    Overall::Interrupted, Overall::NoConclusion})
    if (text == OverallName(o)) return overall = o, true;
  return false;
}

Overall OverallOf(const Record& record) {
  const Finding f = FindingOf(record);
  // The order sets the priority: a run that is unfinished, interrupted or cancelled reports that,
  // and its fitness is not looked at.
  if (f.in_progress) return Overall::InProgress;
  if (f.interrupted) return Overall::Interrupted;
  if (f.cancelled) return Overall::Cancelled;
  switch (f.fitness) {
    case Fitness::Fit:
      return Overall::Passed;
    case Fitness::Unfit:
      return Overall::Failed;
    case Fitness::None:
      break;
  }
  return Overall::NoConclusion;
}

Overall OverallOf(State state, const verification::VerificationRecord& result) {
  // Only the state and the result are filled in; everything else FindingOf may look at has the
  // defaults of a new Record.
  Record record;
  record.state = state;
  record.result = result;
  return OverallOf(record);
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "пройден";
    case Verdict::Failed:
      return "не пройден";
    case Verdict::Corrected:
      return "коррекция";
    case Verdict::NotRun:
      break;
  }
  return "—";
}

const char* NotReadText(const verification::VerificationRecord& result) {
  switch (result.readout_fault) {
    case verification::ReadoutFault::kNoAnswer:
      return "ответ прибора не получен";
    case verification::ReadoutFault::kGarbled:
      return "ответ прибора искажён";
    // No fault covers both a clean readout and none at all, so callers should ask for this text
    // only once they know the data were not read.
    case verification::ReadoutFault::kNone:
      break;
  }
  return "связь с прибором не установлена";
}

std::optional<std::uint32_t> Record::Serial() const {
  // Both conditions are needed: data that were read still give no serial number when the link
  // verdict is Failed, Corrected or NotRun.
  if (!result.device_read || result.link != Verdict::Passed) return std::nullopt;
  return result.device.DeviceRecord.SerialNumber;
}

bool DocumentsInterrupted(const Record& record) {
  // Tests the derived outcome rather than the stored state, so the documents follow what the
  // journal shows.
  return record.overall() == Overall::Interrupted;
}

}  // namespace records
