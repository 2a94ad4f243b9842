// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of stored records: one record's protocol, and the registry upload or the
// spreadsheet of a set of records, read through a Store. The store's rules hold (its thread; each
// call blocks for the reads); a protocol, and a registry upload that attaches protocols, also
// need a QGuiApplication (ProtocolPdf.h) and block for the painting.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/documents/DocumentFile.h"
#include "records/documents/RegistryXml.h"
#include "records/model/RegistrySettings.h"
#include "records/store/Store.h"

namespace records {

enum class ExportFormat { Registry, Csv };

// The current versions that match `filter`, newest first, as the journal lists them. False with
// `error` on database trouble.
bool MatchingIds(Store& store, const Filter& filter, std::vector<std::int64_t>& ids,
                 std::string& error);

enum class ProtocolOutcome {
  Written,
  NoRecord,    // no record has that id
  InProgress,  // its run has not ended: nothing to conclude yet
  Unreadable,  // database trouble: `error` says what
  NotWritten,  // the file could not be written (or no QGuiApplication): `error` says why
};
// Writes the protocol of record `id` (any version) to `path` as WriteWholeFile does.
ProtocolOutcome WriteStoredProtocol(Store& store, std::int64_t id, const std::string& path,
                                    std::string& error);

struct ExportOutcome {
  // The files, to go where WriteNumberedFiles puts them: one CSV, or the registry upload in
  // files of at most kRegistryResultsPerFile results; none when no record could be exported.
  std::vector<QByteArray> files;
  std::vector<std::int64_t> exported;
  // Records left out, with their reasons (in Russian): a run in progress, a record gone or whose
  // stored data cannot be read, and for the registry each value it lacks.
  std::vector<SkippedRecord> skipped;
  // Records left out because no second person approved them (`approved_only`): counted, not
  // listed, since they lack nothing but the sign-off.
  std::size_t unapproved = 0;
};
// Reads the records `ids` and makes the files of `format` from those that can go into it, in the
// order given; with `approved_only` (the setting ExportApprovedOnly) only the records whose
// version carries a sign-off. False with `error` on database trouble (nothing is made then).
bool ExportStored(Store& store, const std::vector<std::int64_t>& ids, ExportFormat format,
                  const RegistrySettings& settings, bool approved_only, ExportOutcome& out,
                  std::string& error);

}  // namespace records
