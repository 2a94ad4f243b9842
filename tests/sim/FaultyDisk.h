// SPDX-License-Identifier: GPL-3.0-or-later
// The records' database on a disk that fails when told to: an SQLite file system (VFS) over the
// real one, made the default for every connection of this process (Qt's SQLite driver uses the
// same library). Each attempt to take a database's write lock is counted from 1; attempts in the
// fault's window meet it:
//   Locked  another writer holds the lock: the attempt is refused as busy (the busy time-out's
//           waits pass at once, so a run of seeds is not held up by them)
//   Full    the disk takes no more: every write of the transaction fails as SQLITE_FULL
//   Away    the database cannot be reached: the attempt fails with an I/O error
// Files outside the window, and the spool (plain files), are not touched.
//
// Threads: Install() once, before the first connection; Set() from any thread (the databases'
// threads read it at each attempt).
#pragma once

#include "sim/Scenario.h"

namespace sim {

void InstallFaultyDisk();
// The fault from now on; the count of attempts starts again at 0.
void SetDiskFault(const DatabaseFault& fault);

}  // namespace sim
