// The headless run: the same TForm1 with transcript peers. Presses "Поверка" once the window is
// shown, runs until the run is idle (pressing "Отмена" when asked, or when a stage is still going
// after the stage limit), performs the requested writes, closes the window (which releases the
// meter) and prints the result line. Main thread only.
#pragma once

#include <atomic>

#include "platform/ui/Transcript.h"
#include "shell/CommandLine.h"
#include "shell/ZRpovMain.h"

// The exit status when an output (standard output, the trace file) could not be written whole.
inline constexpr int kExitWriteFailed = 3;

// Returns the exit status: 0 when no verdict failed and the run was not cancelled, else 1; after
// `interrupt` (a signal number set from the loop's thread) 128 + that number. When a line of the
// transcript could not be written, the result line also goes to standard error, after a line
// that says so, and the status is kExitWriteFailed unless a signal came.
int RunHeadless(TForm1& form, ui::TranscriptFrontEnd& front_end, const Options& options,
                const int& interrupt);

// "link=R zero=R time=R" (+ " cancelled"), from the record of the last run (every R "not-run"
// when no run has ended).
std::string ResultLine(const TForm1& form, bool& failed, bool& cancelled);
