/*
 * Lets the user edit the laboratory data and the database address, and stores them together. The
 * constructor fills the fields from the saved settings; accept() checks the fields and either
 * saves and closes or shows one problem and stays open.
 */
#include "shell/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "records/Location.h"
#include "records/Settings.h"
#include "shell/LabDataForm.h"

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Настройки"));
  form_ = new LabDataForm(this);
  form_->Set(records::LoadLabData());

  auto* base = new QGroupBox(QString::fromUtf8("Журнал поверок"), this);
  auto* rows = new QFormLayout(base);
  database_ = new QLineEdit(QString::fromStdString(records::LoadDatabaseSetting()), base);
  // The default path shows only as a hint while the field is empty, so it is not saved as a
  // setting.
  database_->setPlaceholderText(QString::fromStdString(records::DefaultLocation().path));
  rows->addRow(QString::fromUtf8("База данных:"), database_);
  rows->addRow(
      new QLabel(QString::fromUtf8("Файл SQLite или postgresql://пользователь@сервер/база;\n"
                                   "пароль — в PGPASSWORD или ~/.pgpass."),
                 base));

  problem_ = new QLabel(this);
  problem_->setStyleSheet("color: #c00000");
  problem_->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK reaches the override below, so the dialog closes only when that calls QDialog::accept().
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(form_);
  layout->addWidget(base);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

void SettingsDialog::accept() {
  records::LabData lab;
  std::string error;
  const std::string database = database_->text().trimmed().toStdString();
  records::Location location;
  if (!form_->Get(lab, error)) {
    error = "Поверка: " + error;
  } else if (!database.empty() && !records::ParseLocation(database, location, error)) {
    error = "База данных: " + error;
    database_->setFocus();
  } else {
    // Nothing is saved until both parts have passed, so a bad address leaves the laboratory data
    // unsaved too.
    records::SaveLabData(lab);
    records::SaveDatabaseSetting(database);
    QDialog::accept();
    return;
  }
  problem_->setText(QString::fromStdString(error));
  problem_->show();
}
