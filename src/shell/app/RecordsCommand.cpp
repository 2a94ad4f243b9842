// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/RecordsCommand.h"

#include <algorithm>
#include <cstdio>

#include "records/store/Process.h"
#include "records/store/RecordText.h"
#include "records/store/Settings.h"
#include "records/store/Spool.h"
#include "records/store/Store.h"
#include "records/stored_documents/StoredDocuments.h"
#include "shell/options/CommandLine.h"

namespace {

// Prints the message on standard error and hands back the status, so a caller can report and
// return in one statement.
int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "zrpov: %s\n", message.c_str());
  return status;
}

// Writes that wait in the spool for `where` are not in the list yet: a line on standard error
// says how many.
void SayWhatWaits(const records::Location& where) {
  // With no data folder there is no spool to count, so the listing goes on without a remark.
  const std::string data = records::DataFolder();
  if (data.empty()) return;
  const records::Spool spool(data, where);
  if (const int waiting = spool.Count(); waiting > 0)
    std::fprintf(stderr,
                 "zrpov: records: %d %s in the spool %s for this database (the next run that "
                 "reaches it writes them)\n",
                 waiting, waiting == 1 ? "write waits" : "writes wait", spool.Folder().c_str());
}

// Shared by List and Export, so the same serial and date options select by the same filter in
// both.
records::Filter FilterOf(const Options& o) {
  records::Filter filter;
  filter.serial = o.serial;
  filter.from = o.from;
  filter.to = o.to;
  return filter;
}

// Prints the matching records page by page, so memory holds at most one page of them. If a later
// page fails, the lines already printed stay and the status is 1.
int List(records::Store& store, const Options& o) {
  std::string error;
  std::printf("%s\n", records::ListHeader().c_str());
  std::optional<records::Cursor> after;
  for (;;) {
    std::vector<records::Summary> page;
    if (!store.List(FilterOf(o), after, 500, page, error)) return Fail(error, 1);
    for (const records::Summary& s : page) std::printf("%s\n", records::ListLine(s).c_str());
    // A short page is the last one. 1200 matches come as 500, 500 and 200; exactly 1000 need a
    // third, empty page to end the loop. Past this test the page is full, so back() below is
    // valid.
    if (page.size() < 500) return 0;
    // The cursor pairs the start time with the id, which tells apart records started in the same
    // millisecond.
    after = records::Cursor{page.back().started.utc_ms, page.back().id};
  }
}

int Show(records::Store& store, const Options& o) {
  std::string error;
  std::optional<records::Record> r = store.Get(o.record_id, error);
  // An empty error means the read worked but found no such record; otherwise the store's own
  // message is shown.
  if (!r)
    return Fail(error.empty() ? "no record " + std::to_string(o.record_id) + " in " +
                                    store.location().Describe()
                              : error,
                1);
  std::fputs(records::DetailText(*r).c_str(), stdout);
  return 0;
}

int Protocol(records::Store& store, const Options& o) {
  std::string error;
  const std::string id = std::to_string(o.record_id);
  // Failures to find or read the record give 1; only a document that could not be written leaves
  // the switch, for kExitWriteFailed below.
  switch (records::WriteStoredProtocol(store, o.record_id, o.out, error)) {
    case records::ProtocolOutcome::Written:
      return 0;
    case records::ProtocolOutcome::NoRecord:
      return Fail("no record " + id + " in " + store.location().Describe(), 1);
    case records::ProtocolOutcome::InProgress:
      return Fail("record " + id + " is in progress: its run has not ended, so there is no " +
                      "protocol yet",
                  1);
    case records::ProtocolOutcome::Unreadable:
      return Fail(error, 1);
    case records::ProtocolOutcome::NotWritten:
      break;
  }
  return Fail(error, kExitWriteFailed);
}

int Export(records::Store& store, const Options& o) {
  std::string error;
  std::vector<std::int64_t> ids;
  if (!records::MatchingIds(store, FilterOf(o), ids, error)) return Fail(error, 1);
  if (ids.empty()) return Fail("no record matches: nothing exported", 1);
  // Any format other than "registry" is exported as CSV.
  const auto format =
      o.format == "registry" ? records::ExportFormat::Registry : records::ExportFormat::Csv;
  records::ExportOutcome out;
  if (!records::ExportStored(store, ids, format, records::LoadRegistrySettings(),
                             records::ExportApprovedOnly(), out, error))
    return Fail(error, 1);
  // Each skipped record is named on standard error with its reasons joined by "; ", and the export
  // goes on with the rest.
  for (const records::SkippedRecord& s : out.skipped) {
    std::string reasons;
    for (const std::string& r : s.reasons) reasons += (reasons.empty() ? "" : "; ") + r;
    std::fprintf(stderr, "zrpov: record %lld left out: %s\n", static_cast<long long>(s.record_id),
                 reasons.c_str());
  }
  // Left out by the laboratory's own choice, so not a failure of the export.
  if (out.unapproved > 0)
    std::fprintf(stderr,
                 "zrpov: %zu %s left out: not approved (the setting export/approved_only is on)\n",
                 out.unapproved, out.unapproved == 1 ? "record" : "records");
  // Reached when every match was skipped or unapproved: the status is then 1, even if approval was
  // the only obstacle.
  if (out.files.empty()) return Fail("no record could be exported: nothing written", 1);
  std::vector<std::string> written;
  // A failure is kept in `all` and reported only after the loop below, so that files already
  // written are still named.
  const bool all = records::WriteNumberedFiles(o.out, out.files, written, error);
  // The records go into the files in order, each file full but the last.
  std::size_t left = out.exported.size();
  const std::size_t per_file = format == records::ExportFormat::Registry
                                   ? records::kRegistryResultsPerFile
                                   : out.exported.size();
  for (const std::string& path : written) {
    // The count is worked out, not returned by the writer. If a registry file held 100 results,
    // 250 records would be reported as 100, 100 and 50. For CSV per_file is the whole export, so
    // the first file accounts for everything.
    const std::size_t n = std::min(left, per_file);
    std::printf("zrpov: wrote %s (%zu %s)\n", path.c_str(), n, n == 1 ? "record" : "records");
    left -= n;
  }
  if (!all) return Fail(error, kExitWriteFailed);
  // Records skipped with reasons change the status although the files were written; unapproved
  // ones do not.
  return out.skipped.empty() ? 0 : kExitSomeLeftOut;
}

int Approve(records::Store& store, const Options& o) {
  std::string error;
  // Holds the name given on the command line beside the user running the program and the current
  // time.
  const records::Approval approval{o.by, records::ThisUser(), records::NowStamp()};
  // On success the store returns an id, printed as the version number next to the record's own.
  const std::optional<std::int64_t> id = store.Approve(o.record_id, approval, error);
  if (!id) return Fail(error, 1);
  std::printf("record %lld approved by %s: version %lld\n", static_cast<long long>(o.record_id),
              o.by.c_str(), static_cast<long long>(*id));
  return 0;
}

int After(records::Store& store, const Options& o) {
  std::string error;
  const std::optional<std::int64_t> id = store.NameRemeasurement(o.record_id, o.run, error);
  if (!id) return Fail(error, 1);
  std::printf(
      "record %lld: the zero-time error after its correction is record %lld's: version %lld\n",
      static_cast<long long>(o.record_id), static_cast<long long>(o.run),
      static_cast<long long>(*id));
  return 0;
}

// Tells a check that could not be made (message on standard error) from one that found problems
// (result on standard output); both return 1.
int Verify(records::Store& store) {
  std::string error;
  records::ChainCheck check;
  if (!store.Verify(check, error)) return Fail(error, 1);
  if (check.ok()) {
    std::printf("records verify: %lld versions checked in %s, none changed\n",
                static_cast<long long>(check.checked), store.location().Describe().c_str());
    return 0;
  }
  // The total is added only above one: a single problem prints its text alone, three add " (3
  // problems in all)". The temporary string behind c_str() lives until the printf statement ends.
  std::printf("records verify: FAILED: %s%s\n", check.text.c_str(),
              check.problems > 1
                  ? (" (" + std::to_string(check.problems) + " problems in all)").c_str()
                  : "");
  return 1;
}

}  // namespace

// Checks run from cheap to costly: location, output target, then opening the store. An unusable
// location or target returns 2, a store that does not open returns 1, and after that the command
// decides.
int RunRecordsCommand(const Options& o) {
  records::Location where;
  std::string error;
  if (!records::ChooseLocation(o.records, where, error)) return Fail(error, 2);
  // Said before the store is opened, so the user learns of waiting writes even when the database
  // cannot be reached.
  if (o.command == Options::Command::RecordsList) SayWhatWaits(where);
  // A document goes to a new or a regular file: anything else is refused before any reading.
  if ((o.command == Options::Command::RecordsProtocol ||
       o.command == Options::Command::RecordsExport) &&
      !records::DocumentTargetUsable(o.out, error))
    return Fail("--out: " + error, 2);
  // These commands read: a database that is not there is never made.
  std::unique_ptr<records::Store> store =
      records::Store::Open(where, error, {.existing_only = true, .judge_open_runs = true});
  if (store == nullptr) return Fail(error, 1);
  switch (o.command) {
    case Options::Command::RecordsShow:
      return Show(*store, o);
    case Options::Command::RecordsProtocol:
      return Protocol(*store, o);
    case Options::Command::RecordsExport:
      return Export(*store, o);
    case Options::Command::RecordsApprove:
      return Approve(*store, o);
    case Options::Command::RecordsVerify:
      return Verify(*store);
    case Options::Command::RecordsAfter:
      return After(*store, o);
    // These leave the switch for the List call below, which also gives the function its final
    // return.
    case Options::Command::RecordsList:
    case Options::Command::Program:
      break;
  }
  return List(*store, o);
}
