// "Настройки": the laboratory data and the records database, kept with QSettings
// (records/Settings). Opens filled with the settings; "OK" saves them when every field reads
// (a condition that is not a number, or a database address that cannot be used, keeps the
// dialog open with the reason shown). The next run uses what was saved. Qt Widgets; main thread.
#pragma once

#include <QDialog>

class LabDataForm;
class QLabel;
class QLineEdit;

class SettingsDialog final : public QDialog {
 public:
  explicit SettingsDialog(QWidget* parent = nullptr);

  // Saves and closes, or shows why not.
  void accept() override;

  LabDataForm* Form() const { return form_; }
  QLineEdit* Database() const { return database_; }
  QLabel* Problem() const { return problem_; }

 private:
  LabDataForm* form_;
  QLineEdit* database_;
  QLabel* problem_;
};
