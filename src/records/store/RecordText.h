// SPDX-License-Identifier: GPL-3.0-or-later
// A record as text: the detail that `zrpov records show` prints and the journal's record window
// shows (Russian, one item per line), and the line of `zrpov records list`. Any thread; the
// meter's data use the current number and date formats (as the window shows them).
#pragma once

#include <string>

#include "records/model/Record.h"
#include "records/store/Store.h"

namespace records {

std::string DetailText(const Record& record);

// "ID<TAB>START<TAB>SERIAL<TAB>LINK<TAB>ZERO<TAB>TIME<TAB>RESULT": START the local time of the
// run start with its UTC offset ("2024-05-06T10:00:00.123+03:00"), SERIAL "-" when the meter was
// not read, the verdicts as the headless result line names them, RESULT passed, failed,
// cancelled, interrupted or in-progress.
std::string ListLine(const Summary& summary);
std::string ListHeader();

// "2024-05-06T10:00:00.123+03:00".
std::string IsoText(const Stamp& stamp);

}  // namespace records
