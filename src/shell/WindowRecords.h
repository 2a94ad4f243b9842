// The records in the window: every run is recorded (RunRecords); "Журнал поверок" opens the
// journal window, "Настройки" the settings dialog; trouble with the database shows in a notice
// that does not take the focus from the window (the run goes on; the record waits in the spool).
// Qt Widgets. Main thread: construct it once the window exists, destroy it before the Qt front
// end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/CommandLine.h"
#include "shell/ZRpovMain.h"

class JournalWindow;
class QMessageBox;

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

  // For tests: the journal window once opened, the notice once shown.
  JournalWindow* Journal() const;
  QMessageBox* Notice() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
