// SPDX-License-Identifier: GPL-3.0-or-later
// A stored record as the documents take it (protocol, registry upload, spreadsheet). Plain
// values; any thread.
#pragma once

#include <optional>

#include "records/model/ProtocolData.h"
#include "records/model/Record.h"

namespace records {

// The record's results and data for its documents; none while its run is in progress (there is
// nothing to conclude yet). A record whose run never completed, or ended with a chosen stage
// unfinished (the journal's "прервана"), gives an interrupted protocol. The laboratory's
// protocol number is the record id.
std::optional<DocumentInput> DocumentInputOf(const Record& record);

// The kind of verification as the documents and as the records name it.
ProtocolKind ProtocolKindOf(VerificationKind kind);
VerificationKind VerificationKindOf(ProtocolKind kind);

}  // namespace records
