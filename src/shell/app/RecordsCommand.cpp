// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/RecordsCommand.h"

#include <cstdio>

#include "records/store/RecordText.h"
#include "records/store/Settings.h"
#include "records/store/Store.h"
#include "records/stored_documents/StoredDocuments.h"
#include "shell/options/CommandLine.h"

namespace {

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "zrpov: %s\n", message.c_str());
  return status;
}

records::Filter FilterOf(const Options& o) {
  records::Filter filter;
  filter.serial = o.serial;
  filter.from = o.from;
  filter.to = o.to;
  return filter;
}

int List(records::Store& store, const Options& o) {
  std::string error;
  std::printf("%s\n", records::ListHeader().c_str());
  std::optional<records::Cursor> after;
  for (;;) {
    std::vector<records::Summary> page;
    if (!store.List(FilterOf(o), after, 500, page, error)) return Fail(error, 1);
    for (const records::Summary& s : page) std::printf("%s\n", records::ListLine(s).c_str());
    if (page.size() < 500) return 0;
    after = records::Cursor{page.back().started.utc_ms, page.back().id};
  }
}

int Show(records::Store& store, const Options& o) {
  std::string error;
  std::optional<records::Record> r = store.Get(o.record_id, error);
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
  const auto format =
      o.format == "registry" ? records::ExportFormat::Registry : records::ExportFormat::Csv;
  records::ExportOutcome out;
  if (!records::ExportStored(store, ids, format, records::LoadRegistrySettings(), out, error))
    return Fail(error, 1);
  for (const records::SkippedRecord& s : out.skipped) {
    std::string reasons;
    for (const std::string& r : s.reasons) reasons += (reasons.empty() ? "" : "; ") + r;
    std::fprintf(stderr, "zrpov: record %lld left out: %s\n", static_cast<long long>(s.record_id),
                 reasons.c_str());
  }
  if (out.bytes.isEmpty()) return Fail("no record could be exported: nothing written", 1);
  if (!records::WriteWholeFile(o.out, out.bytes, error)) return Fail(error, kExitWriteFailed);
  return out.skipped.empty() ? 0 : kExitSomeLeftOut;
}

}  // namespace

int RunRecordsCommand(const Options& o) {
  records::Location where;
  std::string error;
  if (!records::ChooseLocation(o.records, where, error)) return Fail(error, 2);
  std::unique_ptr<records::Store> store = records::Store::Open(where, error);
  if (store == nullptr) return Fail(error, 1);
  switch (o.command) {
    case Options::Command::RecordsShow:
      return Show(*store, o);
    case Options::Command::RecordsProtocol:
      return Protocol(*store, o);
    case Options::Command::RecordsExport:
      return Export(*store, o);
    case Options::Command::RecordsList:
    case Options::Command::Program:
      break;
  }
  return List(*store, o);
}
