// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's reference means in "Настройки": a table of entries (name and type, serial
// number, registry number, certificate, valid until) with "Добавить" and "Удалить", and for each
// entry the benches it is chosen for ("Окно", "Стенд": checkboxes, Space toggles the current
// one). The date is typed as ДД.ММ.ГГГГ (or ГГГГ-ММ-ДД) and may stay empty for no limit. Qt
// Widgets; main thread.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "records/store/Settings.h"

class QTableWidget;

class MeansForm final : public QWidget {
 public:
  explicit MeansForm(QWidget* parent = nullptr);

  void Set(const std::vector<records::LaboratoryMeans>& means);
  // A row at the end, the current cell its first.
  void AddEntry(const records::LaboratoryMeans& means);
  // The entries as entered, each text trimmed; rows left wholly empty are dropped. False with
  // `error` in Russian (the row and field at fault, which gets the focus) when a text is too long
  // or holds a control character, a date does not read, or there are too many entries.
  bool Get(std::vector<records::LaboratoryMeans>& means, std::string& error) const;

  QTableWidget* Table() const { return table_; }

 private:
  QTableWidget* table_;
};
