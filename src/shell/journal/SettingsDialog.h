// SPDX-License-Identifier: GPL-3.0-or-later
// "Настройки": the laboratory data, the values of the registry upload, the records database and
// whether exports take only approved records, and the reference means with their choice per
// bench, kept with QSettings (records/Settings), each on a tab of its own. Opens filled with the
// settings; "OK" saves them when every field reads (a condition that is not a number, a sign
// cipher that is not Cyrillic capitals, a means' date that does not read, or a database address
// that cannot be used keeps the dialog open with the reason shown, on the tab at fault). The next
// run and the next export use what was saved. Qt Widgets; main thread.
#pragma once

#include <QDialog>

class LabDataForm;
class MeansForm;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class RegistryForm;

class SettingsDialog final : public QDialog {
 public:
  explicit SettingsDialog(QWidget* parent = nullptr);

  // Saves and closes, or shows why not.
  void accept() override;

  LabDataForm* Form() const { return form_; }
  RegistryForm* Registry() const { return registry_; }
  QLineEdit* Database() const { return database_; }
  QCheckBox* ApprovedOnly() const { return approved_only_; }
  MeansForm* Means() const { return means_; }
  QLabel* Problem() const { return problem_; }
  QTabWidget* Tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_;
  LabDataForm* form_;
  RegistryForm* registry_;
  QLineEdit* database_;
  QCheckBox* approved_only_;
  MeansForm* means_;
  QLabel* problem_;
};
