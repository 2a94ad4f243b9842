// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's rows as CSV that a spreadsheet in a Russian locale opens without asking: UTF-8
// with a byte order mark, ';' between fields, CRLF line ends, numbers with the process-wide
// decimal separator (a comma in a Russian locale), dates as the window shows them, the
// laboratory's texts as text (CsvText). A header row, then one row per record in the order
// given. Pure function; any thread.
#pragma once

#include <string>
#include <vector>

#include "records/model/Record.h"

namespace records {

// A record whose run is in progress has no row: callers leave it out.
std::string JournalCsv(const std::vector<Record>& records);

// One field as the CSV writes it: quoted (quotes doubled) when it holds ';', '"', a line break
// or leading or trailing spaces; as it stands otherwise.
std::string CsvField(const std::string& text);

// A laboratory text (owner, verifier) as a cell that a spreadsheet shows as text, never runs as a
// formula: one that begins with '=', '+', '-', '@', a tab or a carriage return gets a leading
// apostrophe.
std::string CsvText(const std::string& text);

}  // namespace records
