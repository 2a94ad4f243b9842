// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of a record's parts: compact JSON text that reads back to equal values (every
// number, the raw bytes, the frames). Used by the database columns and by the spool. Any thread.
#pragma once

#include <optional>
#include <string>

#include "records/model/Record.h"
#include "verification/VerificationRecord.h"

namespace records {

std::string ResultToJson(const verification::VerificationRecord& result);
// False when `json` is not a record's JSON; `result` is then unspecified.
bool ResultFromJson(const std::string& json, verification::VerificationRecord& result);

std::string LabToJson(const LabData& lab);
bool LabFromJson(const std::string& json, LabData& lab);

// The sign-off: "" for none.
std::string ApprovalToJson(const std::optional<Approval>& approval);
bool ApprovalFromJson(const std::string& json, std::optional<Approval>& approval);

// The whole record (ids and state included): the spool's files.
std::string RecordToJson(const Record& record);
bool RecordFromJson(const std::string& json, Record& record);

}  // namespace records
