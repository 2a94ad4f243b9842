// SPDX-License-Identifier: GPL-3.0-or-later
// The verification protocol ("Протокол поверки") of one record as a PDF/A-1b document: A4, in
// Russian, with the meter, the conditions, the checks and their verdicts, the conclusion, the
// verifier's and the approver's signatures, the record's short hash with a QR code of the record
// (QrPayload, DocumentText.h), and a page of charts when a stage was chosen.
//
// Needs a QGuiApplication (fonts); the offscreen platform is enough. Any thread once it exists,
// several at once: each call paints a writer of its own (Qt paints on printers and images off
// the GUI thread). Numbers and dates follow the process-wide format settings, as the window
// shows them. Blocks for the painting: a protocol with charts takes some 15 ms (the first of a
// process some 25 ms, loading the fonts).
#pragma once

#include <QByteArray>
#include <string>

#include "records/model/Record.h"

namespace records {

// The document's bytes; empty when there is no QGuiApplication. A record whose run is in progress
// has no protocol: callers leave it out.
QByteArray ProtocolPdf(const Record& record);

// Writes the document to `path` as WriteWholeFile does (DocumentFile.h). False, with a message
// in `error` (when given), when there is no QGuiApplication or the file cannot be written.
bool WriteProtocolPdf(const Record& record, const std::string& path, std::string* error = nullptr);

}  // namespace records
