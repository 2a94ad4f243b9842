// "Журнал поверок": the records, newest first, filtered by the meter's serial number and the
// days of the run start, with each stage's verdict and the run's; a record opens in a window of
// its own (double click, Enter, "Подробно…"). The table reads a page at a time, so it opens at
// once however long the journal is. The database is opened by Refresh(), on this thread: it
// blocks for the connection (PostgreSQL: up to its time-out). Qt Widgets; main thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "records/JournalModel.h"
#include "records/Location.h"
#include "records/Store.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;

class JournalWindow final : public QWidget {
 public:
  // `where` tells where the records are now (false with the reason when that is unusable).
  explicit JournalWindow(std::function<bool(records::Location&, std::string&)> where,
                         QWidget* parent = nullptr);
  ~JournalWindow() override;

  // Opens the database again (the setting may have changed) and shows the first page that
  // matches the filter.
  void Refresh();
  // Opens the record of the selected line (nothing when none is selected).
  void OpenSelected();
  // Called after a record of the journal got a new version.
  std::function<void()> OnChanged;

  records::JournalModel& Model() { return *model_; }
  records::Store* Store() const { return store_.get(); }
  QTableView* Table() const { return table_; }
  QLineEdit* Serial() const { return serial_; }
  QCheckBox* FromChecked() const { return from_on_; }
  QDateEdit* From() const { return from_; }
  QCheckBox* ToChecked() const { return to_on_; }
  QDateEdit* To() const { return to_; }
  QLabel* Status() const { return status_; }

 private:
  records::Filter CurrentFilter() const;
  void ShowProblem(const std::string& text);

  std::function<bool(records::Location&, std::string&)> where_;
  std::unique_ptr<records::Store> store_;
  records::JournalModel* model_;
  QTableView* table_;
  QLineEdit* serial_;
  QCheckBox* from_on_;
  QDateEdit* from_;
  QCheckBox* to_on_;
  QDateEdit* to_;
  QLabel* status_;
};
