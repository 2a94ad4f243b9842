// SPDX-License-Identifier: GPL-3.0-or-later
// The classic headless run: the same TForm1 with transcript peers, driven by the headless
// driver as one meter. Main thread only.
#pragma once

#include "platform/ui/Transcript.h"
#include "shell/options/CommandLine.h"
#include "shell/window/ZRpovMain.h"

// Shows the form, sets the stage boxes from `options`, and drives it (DriveHeadless): the exit
// status as that gives it.
int RunHeadless(TForm1& form, ui::TranscriptFrontEnd& front_end, const Options& options,
                const int& interrupt);
