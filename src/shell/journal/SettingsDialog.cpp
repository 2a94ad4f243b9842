// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt_text/QtText.h"
#include "platform/ui/qt/ScreenFit.h"
#include "records/store/Location.h"
#include "records/store/Settings.h"
#include "shell/journal/LabDataForm.h"
#include "shell/journal/MeansForm.h"
#include "shell/journal/RegistryForm.h"

using qt_text::T;

// Builds four tabs filled from the stored settings, and on "OK" reads them back, checks them in
// tab order and saves them together. The order of the addTab() calls is a contract: laboratory
// data is tab 0, the registry 1, the journal 2 and the means 3, and accept() brings up the tab at
// fault by these numbers, so a tab added or moved here must be matched there. The widgets belong
// to their Qt parents, and the member pointers only refer to them.
SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(T("Настройки"));
  tabs_ = new QTabWidget(this);
  form_ = new LabDataForm(tabs_);
  form_->Set(records::LoadLabData());
  tabs_->addTab(form_, T("Поверка"));

  // The registry's values are many: they scroll on a small screen.
  auto* scroll = new QScrollArea(tabs_);
  registry_ = new RegistryForm(scroll);
  registry_->Set(records::LoadRegistrySettings());
  scroll->setWidget(registry_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the fields take the keys; the area follows them
  tabs_->addTab(scroll, T("ФГИС «Аршин»"));

  auto* base = new QWidget(tabs_);
  auto* rows = new QFormLayout(base);
  database_ = new QLineEdit(QString::fromStdString(records::LoadDatabaseSetting()), base);
  // The placeholder shows only while the field is empty, and an empty field is a valid answer:
  // accept() saves it without parsing it.
  database_->setPlaceholderText(QString::fromStdString(records::DefaultLocation().path));
  rows->addRow(T("База данных:"), database_);
  rows->addRow(new QLabel(T("Файл SQLite или postgresql://пользователь@сервер/база;\n"
                            "пароль — в PGPASSWORD или ~/.pgpass."),
                          base));
  approved_only_ = new QCheckBox(T("Выгружать только утверждённые записи"), base);
  approved_only_->setChecked(records::ExportApprovedOnly());
  rows->addRow(approved_only_);
  tabs_->addTab(base, T("Журнал поверок"));

  means_ = new MeansForm(tabs_);
  means_->Set(records::LoadMeans());
  tabs_->addTab(means_, T("Средства поверки"));

  problem_ = new QLabel(this);
  problem_->setStyleSheet("color: #c00000");
  // A hidden label takes no room in the layout; accept() fills and shows it when a value does not
  // read.
  problem_->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  // Room for the registry tab's table of modifications, within the screen.
  resize(sizeHint().expandedTo(QSize(780, 560)).boundedTo(ui::AvailableArea(*this).size()));
}

// The chain stops at the first tab that does not read, so one reason is shown at a time and no
// setting is written until all of them have been read. The check box has no wrong state and is
// read only when saving.
void SettingsDialog::accept() {
  records::LabData lab;
  records::RegistrySettings registry;
  std::string error;
  const std::string database = database_->text().trimmed().toStdString();
  // Receives what ParseLocation() makes of the address and is then dropped; the text itself is
  // what gets saved.
  records::Location location;
  std::vector<records::LaboratoryMeans> means;
  if (!form_->Get(lab, error)) {
    error = "Поверка: " + error;
    tabs_->setCurrentIndex(0);
  } else if (!registry_->Get(registry, error)) {
    error = "ФГИС «Аршин»: " + error;
    tabs_->setCurrentIndex(1);
  } else if (!database.empty() && !records::ParseLocation(database, location, error)) {
    error = "База данных: " + error;
    tabs_->setCurrentIndex(2);
    database_->setFocus();
  } else if (!means_->Get(means, error)) {
    error = "Средства поверки: " + error;
    tabs_->setCurrentIndex(3);
  } else {
    records::SaveLabData(lab);
    records::SaveMeans(means);
    records::SaveRegistrySettings(registry);
    records::SaveDatabaseSetting(database);
    records::SaveExportApprovedOnly(approved_only_->isChecked());
    // Comes after the saves because it emits accepted(), on which WindowRecords refreshes the
    // journal: the new values must already be stored by then.
    QDialog::accept();
    return;
  }
  // Reached only on an error. QDialog::accept() was not called, so the dialog stays open with what
  // was typed.
  problem_->setText(QString::fromStdString(error));
  problem_->show();
}
