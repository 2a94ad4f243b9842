// SPDX-License-Identifier: GPL-3.0-or-later
// One record of the journal in full (the text `zrpov records show` prints, and the charts of its
// measurements on a tab of their own, as the protocol draws them), with its versions:
// "Предыдущая версия" and "Следующая версия" move along them, "Изменить данные…" makes a new
// version with other laboratory data and a reason, the old one staying as it was. Reads and
// writes through the journal's store, on this thread. Qt Widgets; main thread.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>

#include "records/model/Record.h"
#include "records/store/Store.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace records {
class RecordChartsWidget;
}

class RecordWindow final : public QDialog {
 public:
  // `store` must outlive the window.
  RecordWindow(records::Store& store, std::int64_t id, QWidget* parent = nullptr);

  // Shows record `id` (any version).
  void ShowRecord(std::int64_t id);
  // Makes a new version of the record shown, with `lab` and `reason`, and shows it. False with
  // the reason shown when the store refuses (the record was replaced meanwhile, say).
  bool Amend(const records::LabData& lab, const std::string& reason);
  // After a new version was made.
  std::function<void()> OnChanged;

  const std::optional<records::Record>& Shown() const { return record_; }
  QPlainTextEdit* Text() const { return text_; }
  records::RecordChartsWidget* Charts() const { return charts_; }
  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* Previous() const { return previous_; }
  QPushButton* Next() const { return next_; }
  QPushButton* Change() const { return change_; }

 private:
  void AskForChange();

  records::Store& store_;
  std::optional<records::Record> record_;
  QTabWidget* tabs_;
  QPlainTextEdit* text_;
  records::RecordChartsWidget* charts_;
  QLabel* problem_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* change_;
};
