// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/RegistryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/MeterMemory.h"
#include "platform/qt_text/QtText.h"
#include "shell/journal/LabDataForm.h"

namespace {

using qt_text::Q;
using qt_text::T;

// Shows the registry settings as form fields and reads them back checked. Set overwrites the
// fields, and Get builds a fresh settings object that reaches the caller only when every check has
// passed. Table rows are made by AddModification, which puts a combo box, two checkable items and
// a text item in the columns numbered here; Get relies on finding each of them. Lists of values
// are edited as text with one value a line, converted by JoinLines and SplitLines.
enum Column { kDn, kDisplay, kRs485, kText };

QPlainTextEdit* LinesField(QWidget* parent, const char* placeholder) {
  auto* field = new QPlainTextEdit(parent);
  field->setPlaceholderText(T(placeholder));
  field->setFixedHeight(54);
  // One value a line; Tab moves on to the next field, as in every other field of the form.
  field->setTabChangesFocus(true);
  return field;
}

// SplitLines undoes this for values that are trimmed, not blank and free of line breaks.
QString JoinLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& l : lines) list << Q(l);
  return list.join('\n');
}

// Trims each line and drops blank ones: "11111-22", an empty line and " 33333-44 " give two
// values. Order and duplicates are kept.
std::vector<std::string> SplitLines(const QPlainTextEdit* field) {
  std::vector<std::string> lines;
  for (const QString& line : field->toPlainText().split('\n'))
    if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed().toStdString());
  return lines;
}

// Without Qt::ItemIsEditable the cell can be ticked but takes no text.
QTableWidgetItem* CheckItem(bool on) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

RegistryForm::RegistryForm(QWidget* parent) : QWidget(parent) {
  auto* meter = new QGroupBox(T("Средство измерений"), this);
  auto* meter_rows = new QFormLayout(meter);
  meter_rows->addRow(T("Номер типа СИ в Госреестре:"), type_number_ = new QLineEdit(meter));
  type_number_->setPlaceholderText("12345-67");
  modifications_ = new QTableWidget(0, 4, meter);
  modifications_->setHorizontalHeaderLabels(
      {T("Ду"), T("ЖКИ"), T("RS485"), T("Модификация (как в описании типа)")});
  modifications_->horizontalHeader()->setStretchLastSection(true);
  modifications_->verticalHeader()->hide();
  modifications_->setFixedHeight(110);
  // The arrows move from cell to cell; Tab goes on to the row's lists and the buttons.
  modifications_->setTabKeyNavigation(false);
  auto* add = new QPushButton(T("Добавить"), meter);
  auto* remove = new QPushButton(T("Удалить"), meter);
  // The row starts without a text, and Get refuses the form until one is typed or the row is
  // removed.
  connect(add, &QPushButton::clicked, this, [this] { AddModification({7, true, false, ""}); });
  // With no current cell the row is -1, which removeRow ignores.
  connect(remove, &QPushButton::clicked, this,
          [this] { modifications_->removeRow(modifications_->currentRow()); });
  auto* table_buttons = new QVBoxLayout;
  table_buttons->addWidget(add);
  table_buttons->addWidget(remove);
  table_buttons->addStretch();
  auto* table = new QHBoxLayout;
  table->addWidget(modifications_, 1);
  table->addLayout(table_buttons);
  meter_rows->addRow(T("Модификации:"), table);

  auto* mark = new QGroupBox(T("Поверка"), this);
  auto* mark_rows = new QFormLayout(mark);
  mark_rows->addRow(T("Условный шифр знака поверки:"), sign_cipher_ = new QLineEdit(mark));
  sign_cipher_->setPlaceholderText(T("1–3 прописные русские буквы"));
  // Limits the length only; which letters are allowed is checked in Get.
  sign_cipher_->setMaxLength(3);
  sign_in_passport_ = new QCheckBox(T("в паспорте"), mark);
  sign_on_instrument_ = new QCheckBox(T("на СИ"), mark);
  auto* marks = new QHBoxLayout;
  marks->addWidget(sign_in_passport_);
  marks->addWidget(sign_on_instrument_);
  marks->addStretch();
  mark_rows->addRow(T("Знак поверки:"), marks);
  mark_rows->addRow(T("Межповерочный интервал, лет:"), interval_ = new QSpinBox(mark));
  // The lowest value, 0, is displayed as the special text set below, and Get returns it as 0.
  interval_->setRange(0, 50);
  interval_->setSpecialValueText(T("не указывать"));
  mark_rows->addRow(T("Эталоны (номера в реестре,\nпо одному в строке):"),
                    standards_ = LinesField(mark, "11111-22"));
  mark_rows->addRow(T("Эталоны единиц величин:"), unit_standards_ = LinesField(mark, ""));
  mark_rows->addRow(T("Вспомогательные СИ\n(номер типа; заводской №):"),
                    auxiliary_ = LinesField(mark, "22222-01; 1234"));

  auto* defaults = new QGroupBox(T("Если в записи не указаны"), this);
  auto* default_rows = new QFormLayout(defaults);
  default_rows->addRow(T("Владелец СИ:"), default_owner_ = new QLineEdit(defaults));
  default_rows->addRow(T("Методика поверки:"), default_methodology_ = new QLineEdit(defaults));
  default_rows->addRow(T("Вид поверки:"), default_kind_ = NewKindBox(defaults));

  date_with_offset_ = new QCheckBox(T("Даты с часовым поясом (2025-03-14+03:00)"), this);
  measured_errors_ = new QCheckBox(T("Измеренные погрешности в прочих сведениях"), this);
  attach_protocol_ = new QCheckBox(T("Прикладывать протокол поверки (PDF)"), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(meter);
  layout->addWidget(mark);
  layout->addWidget(defaults);
  layout->addWidget(date_with_offset_);
  layout->addWidget(measured_errors_);
  layout->addWidget(attach_protocol_);
  layout->addStretch();
  // Comes last because Set writes to fields created throughout the constructor. It puts the form
  // on the values of a default-constructed settings object.
  Set({});
}

void RegistryForm::AddModification(const records::ModificationText& m) {
  const int row = modifications_->rowCount();
  modifications_->insertRow(row);
  auto* dn = new QComboBox(modifications_);
  // Entry 0 of DnLabels is left out, and each item carries its DN index as data. Position and
  // index therefore differ by one: position 0 holds index 1, position 6 holds index 7.
  for (int index = 1; index < static_cast<int>(DnLabels.size()); ++index)
    dn->addItem(QString::fromUtf8(DnLabels[static_cast<std::size_t>(index)]), index);
  // findData gives -1 for an index that is not in the list, and max turns that into the first
  // item. A DN index of 0 would thus be shown, and read back by Get, as 1.
  dn->setCurrentIndex(std::max(0, dn->findData(m.dn_index)));
  // The table takes ownership of the combo box. Get casts this cell's widget back to QComboBox, so
  // the type must not change here alone.
  modifications_->setCellWidget(row, kDn, dn);
  // A row's list comes after the row above it, not after the dialog's buttons (it is made last).
  QWidget::setTabOrder(
      row == 0 ? static_cast<QWidget*>(modifications_) : modifications_->cellWidget(row - 1, kDn),
      dn);
  modifications_->setItem(row, kDisplay, CheckItem(m.display));
  modifications_->setItem(row, kRs485, CheckItem(m.rs485));
  modifications_->setItem(row, kText, new QTableWidgetItem(Q(m.text)));
  modifications_->resizeColumnToContents(kDn);
}

void RegistryForm::Set(const records::RegistrySettings& s) {
  type_number_->setText(Q(s.type_number));
  // Removes the old rows, so the settings' variants replace them instead of being added below.
  modifications_->setRowCount(0);
  for (const records::ModificationText& m : s.modifications) AddModification(m);
  sign_cipher_->setText(Q(s.sign_cipher));
  sign_in_passport_->setChecked(s.sign_in_passport);
  sign_on_instrument_->setChecked(s.sign_on_instrument);
  // The spin box clamps to its range: 60 would be shown, and read back, as 50.
  interval_->setValue(s.interval_years);
  standards_->setPlainText(JoinLines(s.reference_standards));
  unit_standards_->setPlainText(JoinLines(s.unit_standards));
  QStringList auxiliary;
  // Type 22222-01 with serial 1234 becomes "22222-01; 1234"; without a serial the semicolon is
  // left out too. Get takes the line apart again at the first semicolon.
  for (const records::AuxiliaryInstrument& a : s.auxiliary)
    auxiliary << Q(a.type_number) + (a.serial.empty() ? QString() : "; " + Q(a.serial));
  auxiliary_->setPlainText(auxiliary.join('\n'));
  default_owner_->setText(Q(s.default_owner));
  default_methodology_->setText(Q(s.default_methodology));
  // Set and Get convert between list position and VerificationKind by a plain cast, so the items
  // of the box must stand in the order of the enum's values, counted from 0.
  default_kind_->setCurrentIndex(static_cast<int>(s.default_kind));
  date_with_offset_->setChecked(s.date_with_offset);
  measured_errors_->setChecked(s.measured_errors_as_info);
  attach_protocol_->setChecked(s.attach_protocol);
}

// Works on a local object and copies it out at the end, so a refusal leaves `settings` untouched.
// Checks follow the order of the form and stop at the first fault, whose field gets the focus.
bool RegistryForm::Get(records::RegistrySettings& settings, std::string& error) const {
  records::RegistrySettings s;
  s.type_number = type_number_->text().trimmed().toStdString();
  for (int row = 0; row < modifications_->rowCount(); ++row) {
    records::ModificationText m;
    // Takes the index stored with the selected item, not its position, which is one lower.
    m.dn_index =
        static_cast<QComboBox*>(modifications_->cellWidget(row, kDn))->currentData().toInt();
    m.display = modifications_->item(row, kDisplay)->checkState() == Qt::Checked;
    m.rs485 = modifications_->item(row, kRs485)->checkState() == Qt::Checked;
    m.text = modifications_->item(row, kText)->text().trimmed().toStdString();
    // A row without a text is refused, not skipped, whatever its other cells hold. The message
    // counts rows from 1.
    if (m.text.empty()) {
      error = "модификации: в строке " + std::to_string(row + 1) + " не указан текст";
      modifications_->setFocus();
      return false;
    }
    s.modifications.push_back(m);
  }
  s.sign_cipher = sign_cipher_->text().trimmed().toStdString();
  // An empty cipher passes as not given; only one that was typed has to satisfy ValidSignCipher.
  if (!s.sign_cipher.empty() && !records::ValidSignCipher(s.sign_cipher)) {
    error = "условный шифр знака поверки: от 1 до 3 прописных русских букв А–Я";
    sign_cipher_->setFocus();
    return false;
  }
  s.sign_in_passport = sign_in_passport_->isChecked();
  s.sign_on_instrument = sign_on_instrument_->isChecked();
  s.interval_years = interval_->value();
  s.reference_standards = SplitLines(standards_);
  s.unit_standards = SplitLines(unit_standards_);
  for (const std::string& line : SplitLines(auxiliary_)) {
    const QString text = Q(line);
    // The type is what stands before the first semicolon, the serial all that follows, further
    // semicolons included: "22222-01; 12;34" gives "22222-01" and "12;34". A line without a
    // semicolon is all type, with an empty serial.
    const QString type = text.section(';', 0, 0).trimmed();
    // Catches a line such as "; 1234"; blank lines were already dropped by SplitLines.
    if (type.isEmpty()) {
      error = "вспомогательные СИ: не указан номер типа в строке «" + line + "»";
      auxiliary_->setFocus();
      return false;
    }
    s.auxiliary.push_back({type.toStdString(), text.section(';', 1).trimmed().toStdString()});
  }
  s.default_owner = default_owner_->text().trimmed().toStdString();
  s.default_methodology = default_methodology_->text().trimmed().toStdString();
  s.default_kind = static_cast<records::VerificationKind>(default_kind_->currentIndex());
  s.date_with_offset = date_with_offset_->isChecked();
  s.measured_errors_as_info = measured_errors_->isChecked();
  s.attach_protocol = attach_protocol_->isChecked();
  settings = s;
  return true;
}
