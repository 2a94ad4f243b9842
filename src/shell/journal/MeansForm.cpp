// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/MeansForm.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt_text/QtText.h"
#include "records/model/LabText.h"

namespace {

using qt_text::Q;
using qt_text::T;

// Edits a list of reference means in a table and hands it back checked. Set clears the table and
// refills it through AddEntry, which the add button uses too; between Set and Get the entries live
// only in the table's cells. Get reads the rows back, trims and checks their texts, and touches
// the caller's vector only when the whole table passes. The enum's first five columns index the
// table, the names used in error messages and the field array in Get, so all of these must keep
// the same order.
enum MeansColumn {
  kMeansName,
  kMeansSerial,
  kMeansRegistry,
  kMeansCertificate,
  kMeansValidUntil,
  kMeansWindow,
  kMeansBench,
  kMeansColumns
};

// Indexed by column number when Get words an error, so it needs one name for each text column, in
// enum order. The two checkbox columns have none.
const char* const kMeansFieldNames[] = {"наименование, тип", "заводской номер",
                                        "регистрационный номер", "свидетельство",
                                        "действительно до"};

// Leaves out Qt::ItemIsEditable: the box can be toggled, but no text can be typed into the cell.
QTableWidgetItem* CheckBoxItem(bool on) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return item;
}

// A cell that was never given an item yields a null pointer, which reads as empty text here.
QString MeansCellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

// "2027-02-01" from what the technician typed ("01.02.2027", "1.2.2027", "2027-02-01"); the
// text itself when it is no date, for the check to refuse.
std::string MeansIsoDate(const std::string& typed) {
  const QString text = Q(typed);
  // The first format that gives a valid date wins: "1.2.2027" becomes "2027-02-01". "31.02.2027"
  // is no real day in any of them, so it falls through and is returned as typed.
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"})
    if (const QDate date = QDate::fromString(text, QLatin1String(format)); date.isValid())
      return date.toString(Qt::ISODate).toStdString();
  return typed;
}

}  // namespace

MeansForm::MeansForm(QWidget* parent) : QWidget(parent) {
  table_ = new QTableWidget(0, kMeansColumns, this);
  table_->setHorizontalHeaderLabels({T("Наименование, тип"), T("Зав. №"), T("Рег. №"),
                                     T("Свидетельство"), T("Действительно до"), T("Окно"),
                                     T("Стенд")});
  table_->horizontalHeader()->setSectionResizeMode(kMeansName, QHeaderView::Stretch);
  table_->verticalHeader()->hide();
  table_->setTabKeyNavigation(false);  // Tab leaves the table, arrows move within it
  auto* add = new QPushButton(T("&Добавить"), this);
  auto* remove = new QPushButton(T("&Удалить"), this);
  connect(add, &QPushButton::clicked, this, [this] {
    // AddEntry makes the new row's first cell current, which the editItem call below depends on.
    AddEntry({});
    // Typing starts in the new row's first cell.
    table_->setFocus();
    table_->editItem(table_->currentItem());
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    // currentRow() is -1 when no cell is current, as in an empty table.
    if (table_->currentRow() >= 0) table_->removeRow(table_->currentRow());
  });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(table_, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addWidget(new QLabel(
      T("Дата — ДД.ММ.ГГГГ, последний день действия свидетельства; пусто — без срока.\n"
        "«Окно» и «Стенд»: средство поверки выбрано для поверок в окне программы и на стенде.\n"
        "Поверка средством с истёкшим сроком действия не даёт заключения о пригодности."),
      this));
}

void MeansForm::Set(const std::vector<records::LaboratoryMeans>& means) {
  // Clearing first makes Set replace the list instead of appending to it.
  table_->setRowCount(0);
  for (const records::LaboratoryMeans& m : means) AddEntry(m);
}

// Gives every column of the new row an item. Get reads the two checkbox items without a null
// check, so rows have to be made complete here.
void MeansForm::AddEntry(const records::LaboratoryMeans& m) {
  const int row = table_->rowCount();
  table_->insertRow(row);
  const records::MeansEntry& e = m.entry;
  table_->setItem(row, kMeansName, new QTableWidgetItem(Q(e.name_type)));
  table_->setItem(row, kMeansSerial, new QTableWidgetItem(Q(e.serial)));
  table_->setItem(row, kMeansRegistry, new QTableWidgetItem(Q(e.registry_number)));
  table_->setItem(row, kMeansCertificate, new QTableWidgetItem(Q(e.certificate)));
  table_->setItem(row, kMeansValidUntil,
                  new QTableWidgetItem(Q(records::ValidUntilText(e.valid_until))));
  table_->setItem(row, kMeansWindow, CheckBoxItem(m.window));
  table_->setItem(row, kMeansBench, CheckBoxItem(m.bench));
  table_->setCurrentCell(row, kMeansName);
}

// Collects into a local vector and moves it out at the very end, so a refusal leaves `means` as it
// was. It stops at the first fault; within a row the texts are checked from left to right, then
// the date, then the presence of a name.
bool MeansForm::Get(std::vector<records::LaboratoryMeans>& means, std::string& error) const {
  std::vector<records::LaboratoryMeans> entries;
  for (int row = 0; row < table_->rowCount(); ++row) {
    records::LaboratoryMeans m;
    // Lets the loops below fill and check the fields by column number.
    std::string* fields[] = {&m.entry.name_type, &m.entry.serial, &m.entry.registry_number,
                             &m.entry.certificate, &m.entry.valid_until};
    bool empty = true;
    for (int column = kMeansName; column <= kMeansValidUntil; ++column) {
      *fields[column] = records::TrimLabText(MeansCellText(table_, row, column).toStdString());
      empty = empty && fields[column]->empty();
    }
    // Only the five texts count: a row with nothing but a ticked checkbox is dropped as well.
    if (empty) continue;
    // Done before the checks, so that they see the ISO form. Text that is no date passes through
    // unchanged and is left for ValidUntilReads.
    m.entry.valid_until = MeansIsoDate(m.entry.valid_until);
    // Returns false so that Get can return its result directly. Rows count from 0 here and from 1
    // in the message, so row 2 is reported as "строка 3"; dropped empty rows are counted too,
    // which keeps the number in step with the screen.
    auto refuse = [&](int column, const std::string& why) {
      error = "строка " + std::to_string(row + 1) + ", " + kMeansFieldNames[column] + ": " + why;
      table_->setCurrentCell(row, column);
      table_->setFocus();
      return false;
    };
    for (int column = kMeansName; column <= kMeansValidUntil; ++column) {
      switch (records::CheckLabText(*fields[column], records::kMaxMeans)) {
        case records::LabTextFault::None:
          // Inside the switch this continues the enclosing for loop, moving on to the next column.
          continue;
        case records::LabTextFault::TooLong:
          return refuse(column, "длиннее " + std::to_string(records::kMaxMeans) + " знаков");
        case records::LabTextFault::NotUtf8:
          return refuse(column, "недопустимые символы");
        case records::LabTextFault::Control:
          return refuse(column, "управляющий символ в тексте");
      }
    }
    if (!records::ValidUntilReads(m.entry.valid_until))
      return refuse(kMeansValidUntil, "не дата ДД.ММ.ГГГГ");
    // Empty rows are gone by now, so this catches a row with, say, a serial number but no name.
    if (m.entry.name_type.empty()) return refuse(kMeansName, "не указано");
    m.window = table_->item(row, kMeansWindow)->checkState() == Qt::Checked;
    m.bench = table_->item(row, kMeansBench)->checkState() == Qt::Checked;
    entries.push_back(std::move(m));
  }
  // Counts only the rows kept, so blank rows do not use up the limit; exactly kMaxMeansCount
  // entries still pass.
  if (entries.size() > records::kMaxMeansCount) {
    error = "не больше " + std::to_string(records::kMaxMeansCount) + " средств поверки";
    return false;
  }
  means = std::move(entries);
  return true;
}
