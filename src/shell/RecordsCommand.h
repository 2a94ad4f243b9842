// zrpov records list | show: the journal on standard output. Needs a QCoreApplication (the
// database drivers). Main thread; blocks for the database.
#pragma once

#include "shell/CommandLine.h"

// Returns the exit status: 0; 1 when the database cannot be read or there is no such record (a
// message on standard error); 2 when the database named cannot be used at all.
int RunRecordsCommand(const Options& options);
