// SPDX-License-Identifier: GPL-3.0-or-later
// Trouble with the records database, told to the technician in a notice that does not take the
// focus from the window in front (the run goes on; the record waits in the spool). One notice
// box, its text replaced by each new notice. Qt Widgets.
//
// Threads: construct and destroy on the main thread; Post() from any thread (the recorders'
// own).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "records/store/Recorder.h"

class QMessageBox;

class RecordsNotice {
 public:
  RecordsNotice() = default;
  // Closes the box; notices posted but not yet shown are dropped.
  ~RecordsNotice();
  RecordsNotice(const RecordsNotice&) = delete;
  RecordsNotice& operator=(const RecordsNotice&) = delete;

  // Shows `notice` on the main thread, its text after `port` when one is named. A record
  // stored shows nothing.
  void Post(const records::Notice& notice, const std::string& port = "");

  // On the main thread, after a record reached the database (stored, or written from the spool).
  std::function<void()> OnStored;

  // The box once shown (for tests).
  QMessageBox* Box() const;

 private:
  void Show(const records::Notice& notice, const std::string& port);

  QObject context_;  // notices queued for it die with it
  QPointer<QMessageBox> box_;
};
