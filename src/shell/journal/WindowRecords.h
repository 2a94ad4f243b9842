// SPDX-License-Identifier: GPL-3.0-or-later
// The records in the window: every run is recorded (RunRecords); "Журнал поверок" opens the
// journal window, "Настройки" the settings dialog, "Протокол последней поверки" saves the
// protocol of the window's last run as a PDF file the technician chooses; trouble with the
// database shows in a notice that does not take the focus from the window (the run goes on; the
// record waits in the spool). Before "Поверка" with a reference means past its validity, the
// technician is asked whether to go on (AskAboutExpiredMeans).
// Qt Widgets. Main thread: construct it once the window exists, destroy it before the Qt front
// end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/options/CommandLine.h"
#include "shell/window/ZRpovMain.h"

class JournalWindow;
class QMessageBox;
class QWidget;

// The question before a run with a reference means past its validity: the warning, "Продолжить"
// (the run goes on and concludes nothing) or "Остановить" (the default, and Esc). Blocks in a
// modal box until answered; true goes on.
bool AskAboutExpiredMeans(QWidget* parent, const std::string& warning);

class WindowRecords {
 public:
  WindowRecords(TForm1& form, const Options& options, const std::string& program_version,
                std::function<std::string(int port)> device_path);
  // Records a run still in progress as interrupted, closes the journal and the notice.
  ~WindowRecords();
  WindowRecords(const WindowRecords&) = delete;
  WindowRecords& operator=(const WindowRecords&) = delete;

  // What the menu items do.
  void OpenJournal();
  void OpenSettings();
  // Asks for a file and writes the protocol there, or says why there is none.
  void SaveLastProtocol();
  // Records of this program stored elsewhere (the bench's): the journal, when shown, follows.
  void RecordsStored();

  // Writes the protocol of the last run's record (its latest version) to `path`. First waits
  // until the recorder has stored what the run gave (up to the database's time-out). False with
  // the reason in Russian: no run yet, runs not recorded, the record waiting in the spool, the
  // run still going, or trouble with the database or the file.
  bool WriteLastProtocol(const std::string& path, std::string& error);

  // For tests: the journal window once opened, the notice once shown.
  JournalWindow* Journal() const;
  QMessageBox* Notice() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
