// SPDX-License-Identifier: GPL-3.0-or-later
// The upload of verification results to the national registry (namespace
// urn://fgis-arshin.gost.ru/module-verifications/import/2020-06-19): one `result` per record that
// has every required value, in the schema's element order, UTF-8, in files of at most
// kRegistryResultsPerFile results. A record without a required value (or without a conclusion of
// fitness) is left out and listed with its reasons.
// resources/registry/ holds the XSD the output is checked against. Any thread; when the settings
// attach protocols a QGuiApplication must exist (see ProtocolPdf.h).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "records/model/RegistrySettings.h"

namespace records {

inline constexpr const char* kRegistryNamespace =
    "urn://fgis-arshin.gost.ru/module-verifications/import/2020-06-19";

struct SkippedRecord {
  std::int64_t record_id = 0;
  std::vector<std::string> reasons;  // in Russian, one each: "не задан условный шифр знака ..."
};

// The most results one upload file holds: the registry takes no larger files.
inline constexpr std::size_t kRegistryResultsPerFile = 4000;

struct RegistryExport {
  // The upload files, each a whole document of at most kRegistryResultsPerFile results, the
  // records in the order of the input; none when no record could be exported (the schema wants
  // one result).
  std::vector<QByteArray> files;
  std::vector<std::int64_t> exported;  // record ids, in the order of the input
  std::vector<SkippedRecord> skipped;
};

// Why `record` cannot be uploaded; empty when it can. A record whose run is in progress has no
// documents: callers leave it out.
std::vector<std::string> RegistryProblems(const Record& record, const RegistrySettings& settings);

RegistryExport RegistryXml(const std::vector<Record>& records, const RegistrySettings& settings);

}  // namespace records
