// SPDX-License-Identifier: GPL-3.0-or-later
// "Журнал поверок": the records, newest first, filtered by the meter's serial number and the
// days of the run start, with each stage's verdict and the run's; a record opens in a window of
// its own (double click, Enter, "Подробно…"). "Протокол…" saves the protocol of the selected
// record as PDF, "Экспорт…" the selected records (several may be selected) as the registry's XML
// upload or as CSV. The table reads a page at a time, so it opens at once however long the
// journal is. "Утвердить…" signs the selected record off; the chain of hashes is checked each
// time a database opens (AwaitIntegrity). The database is opened by Refresh(), on this thread: it
// blocks for the connection (PostgreSQL: up to its time-out); the documents block for their reads
// and painting. Qt Widgets; main thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/store/JournalModel.h"
#include "records/store/Location.h"
#include "records/store/Store.h"
#include "records/stored_documents/StoredDocuments.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class RecordWindow;

class JournalWindow final : public QWidget {
 public:
  // `where` tells where the records are now (false with the reason when that is unusable).
  explicit JournalWindow(std::function<bool(records::Location&, std::string&)> where,
                         QWidget* parent = nullptr);
  ~JournalWindow() override;

  // Opens the database again (the setting may have changed) and shows the first page that
  // matches the filter.
  void Refresh();
  // Reads the table again with the same filter, keeping the selected records selected: the
  // program's own records call it as they are stored, and a timer every kFollowMs while the
  // window is shown, for the records of other programs (only while the database is open). A
  // database that is not open is opened afresh, as Refresh() does. Nothing while hidden.
  void Follow();
  static constexpr int kFollowMs = 3000;
  // Opens the record of the selected line (nothing when none is selected).
  void OpenSelected();
  // The record windows opened from it that are still open, the first opened first.
  std::vector<RecordWindow*> RecordWindows() const;
  // The records of the selected lines, in the table's order.
  std::vector<std::int64_t> SelectedIds() const;
  // Write the protocol of record `id`, or the export of `ids`, to `path`; false when nothing was
  // written. Report() then says what was done and what was left out (in Russian).
  bool SaveProtocol(std::int64_t id, const QString& path);
  bool Export(records::ExportFormat format, const std::vector<std::int64_t>& ids,
              const QString& path);
  const QString& Report() const { return report_; }
  // Signs record `id` off as `name` (a new version with the system user and the time); false
  // when refused (in progress, approved already, the database away). Report() says how it went.
  bool Approve(std::int64_t id, const QString& name);
  // Each time the journal opens a database it checks the chain of hashes of every record, on a
  // thread of its own with a connection of its own, so that the journal opens at once; the
  // finding shows in Integrity(), plainly and in red when a record was changed. AwaitIntegrity()
  // waits for the check in progress and shows its finding.
  void AwaitIntegrity();
  QLabel* Integrity() const { return integrity_; }
  // The folder the documents were last saved in (the home folder at first), and keeping it.
  static QString SaveFolder();
  static void KeepSaveFolder(const QString& path);
  // Called after a record of the journal got a new version.
  std::function<void()> OnChanged;

  records::JournalModel& Model() { return *model_; }

  records::Store* Store() const { return store_.get(); }
  QTableView* Table() const { return table_; }
  QLineEdit* Serial() const { return serial_; }
  QLineEdit* Owner() const { return owner_; }
  QComboBox* ConclusionChoice() const { return conclusion_; }
  QCheckBox* FromChecked() const { return from_on_; }
  QDateEdit* From() const { return from_; }
  QCheckBox* ToChecked() const { return to_on_; }
  QDateEdit* To() const { return to_; }
  QLabel* Status() const { return status_; }

 protected:
  // Its size and place are kept for the next time it opens.
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowCount();  // "Записей: N   База: ..." in the status line
  records::Filter CurrentFilter() const;
  void ShowProblem(const std::string& text);
  void CloseRecordWindows();
  // What the buttons do: ask for a file, write, tell how it went.
  void AskForProtocol();
  void AskForExport();
  void AskForApproval();
  void StartIntegrityCheck(const records::Location& where);
  void ShowIntegrity(bool read, const records::ChainCheck& check, const std::string& error);

  std::function<bool(records::Location&, std::string&)> where_;
  std::unique_ptr<records::Store> store_;
  records::JournalModel* model_;
  QTableView* table_;
  QLineEdit* serial_;
  QLineEdit* owner_;
  QComboBox* conclusion_;
  QCheckBox* from_on_;
  QDateEdit* from_;
  QCheckBox* to_on_;
  QDateEdit* to_;
  QLabel* status_;
  QLabel* integrity_;
  QString report_;
  std::thread check_;
  int check_generation_ = 0;  // the check whose finding counts
};
