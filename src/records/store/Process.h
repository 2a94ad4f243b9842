// SPDX-License-Identifier: GPL-3.0-or-later
// Which process wrote a record that is still in progress, so that the next start can tell a run
// that is going on (in another program on this bench) from one whose program is gone. Linux only:
// reads /proc. Any thread; never blocks.
#pragma once

#include <string>

#include "records/model/Record.h"

namespace records {

// This process: "<boot id>:<pid>:<start time in clock ticks since boot>".
std::string ThisProcess();

// Whether the process a token names is running now: the same boot, a process with that pid,
// started at that time (a pid used again by a later process does not count). An unreadable token
// names no running process.
bool ProcessRunning(const std::string& token);

// The bench's host name.
std::string ThisHost();

// The wall clock now, with the local offset.
Stamp NowStamp();

// The system user this program runs as: the login name, or "uid <n>" when it has none.
std::string ThisUser();

}  // namespace records
