// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/LabDataForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/qt_text/QtText.h"
#include "records/model/LabText.h"

namespace {

using qt_text::Q;

// Moves laboratory data into the form's fields and back. Set() keeps the whole structure in shown_
// and fills the fields from it; Get() starts from that copy, overwrites what the form shows and
// checks it, so parts without a field pass through unchanged. Get() stops at the first fault,
// gives that field the focus and names it in the error, and it assigns the caller's structure only
// when everything has passed. Number() and ReadNumber() convert the conditions, where an empty
// field stands for no value.
QString Number(const std::optional<double>& v) {
  // Up to ten significant digits with a decimal comma: 21.5 is shown as "21,5". A missing value
  // gives an empty text, not a zero.
  return v ? QString::number(*v, 'g', 10).replace('.', ',') : QString();
}

// Returns whether the text is acceptable, not whether there is a number: an empty field succeeds
// and clears the value. "21,5" and "21.5" both read as 21.5, while "1,234.5" becomes "1.234.5" and
// is refused. After a refusal the value is left as it was.
bool ReadNumber(const QLineEdit* field, std::optional<double>& value) {
  const QString text = field->text().trimmed().replace(',', '.');
  if (text.isEmpty()) {
    value.reset();
    return true;
  }
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (ok) value = v;
  return ok;
}

// Why a text may not enter a record, in Russian.
std::string FaultText(records::LabTextFault fault, std::size_t max) {
  switch (fault) {
    case records::LabTextFault::TooLong:
      return "длиннее " + std::to_string(max) + " знаков";
    case records::LabTextFault::NotUtf8:
      return "недопустимые символы";
    case records::LabTextFault::Control:
      return "управляющий символ в тексте";
    case records::LabTextFault::None:
      // No fault gives an empty text; the callers ask only after they have found one.
      break;
  }
  return "";
}

}  // namespace

QComboBox* NewKindBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  // The items must stand in the order of the enumerators' values, because Set() and Get() cast
  // between the index and the kind without a lookup.
  for (records::VerificationKind kind :
       {records::VerificationKind::Unset, records::VerificationKind::Primary,
        records::VerificationKind::Periodic})
    box->addItem(QString::fromUtf8(records::KindText(kind)));
  return box;
}

LabDataForm::LabDataForm(QWidget* parent) : QWidget(parent) {
  auto* laboratory = new QGroupBox(QString::fromUtf8("Лаборатория"), this);
  auto* once = new QFormLayout(laboratory);
  once->addRow(QString::fromUtf8("Организация:"), organisation_ = new QLineEdit(laboratory));
  once->addRow(QString::fromUtf8("Поверитель:"), verifier_ = new QLineEdit(laboratory));
  once->addRow(QString::fromUtf8("Методика поверки:"), methodology_ = new QLineEdit(laboratory));
  // The means with a validity are entries of their own tab; these lines are kept as they are.
  once->addRow(QString::fromUtf8("Прочие средства поверки\n(по одному в строке):"),
               means_ = new QPlainTextEdit(laboratory));
  // One means a line; Tab moves on to the next field, as in every other field of the form.
  means_->setTabChangesFocus(true);
  means_->setPlaceholderText(QString::fromUtf8(records::kPcClock));
  means_->setFixedHeight(70);

  auto* run = new QGroupBox(QString::fromUtf8("Поверка"), this);
  auto* each = new QFormLayout(run);
  each->addRow(QString::fromUtf8("Владелец СИ:"), owner_ = new QLineEdit(run));
  each->addRow(QString::fromUtf8("Вид поверки:"), kind_ = NewKindBox(run));
  each->addRow(QString::fromUtf8("Температура, °C:"), temperature_ = new QLineEdit(run));
  each->addRow(QString::fromUtf8("Давление, кПа:"), pressure_ = new QLineEdit(run));
  each->addRow(QString::fromUtf8("Влажность, %:"), humidity_ = new QLineEdit(run));

  // What the protocol prints whole; a paste cannot go beyond it either.
  organisation_->setMaxLength(static_cast<int>(records::kMaxOrganisation));
  // The limits repeat those Get() checks, so typing stops where the check would refuse. The field
  // for the means has no such limit, and its lines are checked in Get() alone.
  verifier_->setMaxLength(static_cast<int>(records::kMaxVerifier));
  methodology_->setMaxLength(static_cast<int>(records::kMaxMethodology));
  owner_->setMaxLength(static_cast<int>(records::kMaxOwner));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(laboratory);
  layout->addWidget(run);
}

void LabDataForm::Set(const records::LabData& lab) {
  // Kept whole, since Get() builds its result on this copy; without a Set() it would start from
  // default data.
  shown_ = lab;
  organisation_->setText(Q(lab.organisation));
  verifier_->setText(Q(lab.verifier));
  methodology_->setText(Q(lab.methodology));
  QStringList means;
  for (const std::string& m : lab.means) means << Q(m);
  // One entry a line, the same split that Get() undoes.
  means_->setPlainText(means.join('\n'));
  owner_->setText(Q(lab.owner));
  kind_->setCurrentIndex(static_cast<int>(lab.kind));
  temperature_->setText(Number(lab.conditions.temperature_c));
  pressure_->setText(Number(lab.conditions.pressure_kpa));
  humidity_->setText(Number(lab.conditions.humidity_percent));
}

bool LabDataForm::Get(records::LabData& lab, std::string& error) const {
  records::LabData l = shown_;
  // The lines are appended again from the field below; without clearing, each Get() would return
  // the earlier entries as well.
  l.means.clear();
  // Each row ties a field to its target, its limit and the name used in the error. The targets
  // point into the local copy, so a fault found halfway leaves the caller's data untouched.
  const struct {
    QLineEdit* field;
    std::string* text;
    std::size_t max;
    const char* name;
  } texts[] = {{organisation_, &l.organisation, records::kMaxOrganisation, "организация"},
               {verifier_, &l.verifier, records::kMaxVerifier, "поверитель"},
               {methodology_, &l.methodology, records::kMaxMethodology, "методика поверки"},
               {owner_, &l.owner, records::kMaxOwner, "владелец СИ"}};
  for (const auto& t : texts) {
    *t.text = records::TrimLabText(t.field->text().toStdString());
    // The check follows the trimming, so blanks trimmed from the text do not count towards the
    // limit.
    if (const auto fault = records::CheckLabText(*t.text, t.max);
        fault != records::LabTextFault::None) {
      error = std::string(t.name) + ": " + FaultText(fault, t.max);
      t.field->setFocus();
      return false;
    }
  }
  for (const QString& line : means_->toPlainText().split('\n')) {
    const std::string m = records::TrimLabText(line.toStdString());
    // Blank lines are skipped: "A", an empty line and "B" give two entries, and an empty field
    // gives none.
    if (m.empty()) continue;
    if (const auto fault = records::CheckLabText(m, records::kMaxMeans);
        fault != records::LabTextFault::None) {
      error = "средства поверки: " + FaultText(fault, records::kMaxMeans);
      means_->setFocus();
      return false;
    }
    l.means.push_back(m);
  }
  // Counted after the blank lines are gone, so they never use up the allowance.
  if (l.means.size() > records::kMaxMeansCount) {
    error = "средства поверки: не больше " + std::to_string(records::kMaxMeansCount) + " строк";
    means_->setFocus();
    return false;
  }
  l.kind = static_cast<records::VerificationKind>(kind_->currentIndex());
  const std::pair<QLineEdit*, std::optional<double>*> numbers[] = {
      {temperature_, &l.conditions.temperature_c},
      {pressure_, &l.conditions.pressure_kpa},
      {humidity_, &l.conditions.humidity_percent}};
  // The names, the range texts and the checks below are matched to numbers by index, so all four
  // must keep the same order. The range texts are only wording: a changed limit in a check needs
  // its text changed too.
  const char* names[] = {"температура", "давление", "влажность"};
  const char* ranges[] = {"от −100 до 100 °C", "от 0 до 200 кПа", "от 0 до 100 %"};
  bool (*fits[])(double) = {records::TemperatureFits, records::PressureFits, records::HumidityFits};
  for (int i = 0; i < 3; ++i) {
    if (!ReadNumber(numbers[i].first, *numbers[i].second)) {
      error = std::string("не число: ") + names[i];
      numbers[i].first->setFocus();
      return false;
    }
    // The first dereference reaches the optional and the second its number; a condition left empty
    // skips the range check and stays without a value.
    if (*numbers[i].second && !fits[i](**numbers[i].second)) {
      error = std::string(names[i]) + " вне пределов (" + ranges[i] + ")";
      numbers[i].first->setFocus();
      return false;
    }
  }
  // The only write to the caller's structure, reached after every check has passed.
  lab = l;
  return true;
}
