// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/stored_documents/StoredDocuments.h"

#include <QString>
#include <algorithm>
#include <unordered_map>

#include "records/documents/JournalCsv.h"
#include "records/documents/ProtocolPdf.h"

namespace records {

// Gathers stored records through a Store and turns them into documents. MatchingIds walks the
// journal page by page for ids, WriteStoredProtocol makes the PDF of one record, and ExportStored
// reads a set of ids and passes those fit for export to the registry or CSV writer. Both document
// makers hold back a record whose run is in progress. In an export a damaged record is listed as
// skipped, while database trouble ends the call.
bool MatchingIds(Store& store, const Filter& filter, std::vector<std::int64_t>& ids,
                 std::string& error) {
  constexpr int kPage = 500;
  ids.clear();
  std::optional<Cursor> after;
  for (;;) {
    std::vector<Summary> page;
    if (!store.List(filter, after, kPage, page, error)) return false;
    for (const Summary& s : page) ids.push_back(s.id);
    // A short page is the last one. With exactly 500 matches the first page is full, so a second,
    // empty one is read before the end is known. This return also keeps page.back() from being
    // called on an empty page.
    if (page.size() < static_cast<std::size_t>(kPage)) return true;
    after = Cursor{page.back().started.utc_ms, page.back().id};
  }
}

ProtocolOutcome WriteStoredProtocol(Store& store, std::int64_t id, const std::string& path,
                                    std::string& error) {
  const std::optional<Record> record = store.Get(id, error);
  // Get leaves `error` empty when the id simply has no row, and that is what separates the two
  // outcomes.
  if (!record) return error.empty() ? ProtocolOutcome::NoRecord : ProtocolOutcome::Unreadable;
  if (record->state == State::InProgress) return ProtocolOutcome::InProgress;
  return WriteProtocolPdf(*record, path, &error) ? ProtocolOutcome::Written
                                                 : ProtocolOutcome::NotWritten;
}

bool ExportStored(Store& store, const std::vector<std::int64_t>& ids, ExportFormat format,
                  const RegistrySettings& settings, bool approved_only, ExportOutcome& out,
                  std::string& error) {
  out = {};
  std::vector<Record> records;
  std::vector<SkippedRecord> unread;
  for (std::int64_t id : ids) {
    bool damaged = false;
    std::optional<Record> record = store.Get(id, error, &damaged);
    if (damaged) {
      // One record whose stored data cannot be read leaves the others' export as it is.
      unread.push_back({id, {"данные записи повреждены и не читаются"}});
      error.clear();
      continue;
    }
    // Must come after the damaged case, which sets `error` too; what is left here is database
    // trouble.
    if (!record && !error.empty()) return false;
    if (!record) {
      unread.push_back({id, {"запись не найдена"}});
    } else if (record->state == State::InProgress) {
      unread.push_back({id, {"поверка ещё идёт: запись не завершена"}});
    } else if (approved_only && !record->approval) {
      ++out.unapproved;
    } else {
      records.push_back(std::move(*record));
    }
  }
  if (format == ExportFormat::Registry) {
    RegistryExport registry = RegistryXml(records, settings);
    out.files = std::move(registry.files);
    out.exported = std::move(registry.exported);
    out.skipped = std::move(registry.skipped);
  } else if (!records.empty()) {
    const std::string csv = JournalCsv(records);
    out.files.emplace_back(csv.data(), static_cast<qsizetype>(csv.size()));
    for (const Record& record : records) out.exported.push_back(record.id);
  }
  // In the order the records were asked for.
  std::unordered_map<std::int64_t, std::size_t> position;
  // emplace keeps the first place of a repeated id: in 7, 9, 7 the record 7 stands at 0.
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
  for (SkippedRecord& s : unread) out.skipped.push_back(std::move(s));
  // The registry's refusals were put in first and the unread records after them, so both are
  // merged by requested place. The stable sort keeps entries for the same id in the order they
  // were added.
  std::stable_sort(out.skipped.begin(), out.skipped.end(),
                   [&position](const SkippedRecord& a, const SkippedRecord& b) {
                     return position[a.record_id] < position[b.record_id];
                   });
  return true;
}

}  // namespace records
