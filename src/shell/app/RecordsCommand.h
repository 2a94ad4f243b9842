// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov records list | show | protocol | export: the journal on standard output, a record's
// protocol or an export of records to a file. Needs a QCoreApplication (the database drivers);
// protocol and export need a QGuiApplication (the PDF writer's fonts), on any platform plugin
// (offscreen does). Main thread; blocks for the database and the file.
#pragma once

#include "shell/options/CommandLine.h"

// A file was written, but some records are not in it (each listed on standard error).
inline constexpr int kExitSomeLeftOut = 4;

// Returns the exit status: 0; 1 when the database cannot be read, there is no such record, its
// run is in progress or no record could be exported (a message on standard error, no file
// written); 2 when the database named cannot be used at all; 3 (kExitWriteFailed) when the file
// could not be written; kExitSomeLeftOut.
int RunRecordsCommand(const Options& options);
