// SPDX-License-Identifier: GPL-3.0-or-later
// The one driver of a run without a window, for one meter (the classic window with transcript
// peers) or many (the bench): it presses "Поверка" on every meter, runs until every run has
// ended (pressing "Отмена" at --cancel-after, and for a run still going at the stage limit),
// performs the requested writes, releases every meter, and writes one result line per meter,
//   PREFIXresult: link=R zero=R time=R[ lost| cancelled][ interrupted]
// in the order the meters were given; a run that a signal interrupted says what it measured
// before (its link verdict, the stages it finished). Main thread only; the runtime, the serial
// backend and the meters are set up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/RtLoop.h"
#include "platform/ui/TranscriptWriter.h"
#include "shell/options/CommandLine.h"
#include "verification/SessionHost.h"

// One meter as the driver presses it: its buttons, as a technician would press them.
class HeadlessMeter {
 public:
  virtual ~HeadlessMeter() = default;
  // Before its transcript lines' kind: "" for the classic run, "COM2 " on the bench.
  virtual const std::string& Prefix() const = 0;
  virtual verification::SessionHost& Host() = 0;
  virtual void PressVerify() = 0;
  virtual void PressCancel() = 0;
  // "Коррекция" is enabled.
  virtual bool CorrectionOffered() const = 0;
  virtual void PressCorrection() = 0;
  // Selects line `index` of the pulse list and presses "Запись".
  virtual void PressWrite(int index) = 0;
  // Closes its view, which releases the meter; Closed() once it has.
  virtual void Close() = 0;
  virtual bool Closed() const = 0;
  // The meter went away during the run.
  virtual bool Lost() const { return false; }
};

// Where the driver's own lines go: `writer`, after `flush` (may be null) has written what the
// front end still holds back.
struct HeadlessTranscript {
  ui::TranscriptWriter& writer;
  std::function<void()> flush;
};

// Returns the exit status: 0 when every meter passed (no verdict failed, no run cancelled, no
// meter lost), else 1; after `interrupt` (a signal number set from the loop's thread) 128 + it.
// When a line of the transcript could not be written, the result lines also go to standard
// error after a line that says so, and the status is kExitWriteFailed unless a signal came.
int DriveHeadless(const std::vector<HeadlessMeter*>& meters, const Options& options,
                  ui::RtLoop& loop, HeadlessTranscript transcript, const int& interrupt);
