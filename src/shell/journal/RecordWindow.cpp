// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/RecordWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUuid>
#include <QVBoxLayout>

#include "platform/qt_text/QtText.h"
#include "records/store/RecordText.h"
#include "shell/journal/LabDataForm.h"
#include "shell/journal/RecordChartsWidget.h"

namespace {

using qt_text::T;

// The new laboratory data of a record and why they change.
class ChangeDialog final : public QDialog {
 public:
  // Starts from the record's present laboratory data, so the user edits it rather than typing it
  // anew.
  ChangeDialog(const records::LabData& current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(T("Изменить данные записи"));
    form_ = new LabDataForm(this);
    form_->Set(current);
    reason_ = new QLineEdit(this);
    problem_ = new QLabel(this);
    problem_->setStyleSheet("color: #c00000");
    auto* why = new QFormLayout;
    why->addRow(T("Причина изменения:"), reason_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    // Leads to the override below, which may refuse and keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ChangeDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(T("Запись не изменяется: создаётся её новая версия, прежняя "
                                   "остаётся в журнале."),
                                 this));
    layout->addWidget(form_);
    layout->addLayout(why);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
  }
  // Closes the dialog only with a non-blank reason and laboratory data that the form accepts. The
  // reason is checked first, so when both are at fault only the reason is reported.
  void accept() override {
    std::string error;
    if (reason_->text().trimmed().isEmpty()) {
      error = "укажите причину изменения";
      reason_->setFocus();
    } else if (form_->Get(lab, error)) {
      reason = reason_->text().trimmed().toStdString();
      // Has to come after `lab` and `reason` are filled: it emits accepted(), and the handler in
      // AskForChange reads both.
      QDialog::accept();
      return;
    }
    problem_->setText(QString::fromStdString(error));
  }
  // The results, meant to be read once accepted() is emitted.
  records::LabData lab;
  std::string reason;

 private:
  LabDataForm* form_;
  QLineEdit* reason_;
  QLabel* problem_;
};

}  // namespace

RecordWindow::RecordWindow(records::Store& store, std::int64_t id, QWidget* parent)
    : QDialog(parent), store_(store) {
  // The window deletes itself on closing, so it must be created with new, and a plain pointer to
  // it dangles afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  tabs_ = new QTabWidget(this);
  text_ = new QPlainTextEdit(tabs_);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  charts_ = new records::RecordChartsWidget(tabs_);
  tabs_->addTab(text_, T("Запись"));
  tabs_->addTab(charts_, T("Графики"));
  problem_ = new QLabel(this);
  problem_->setStyleSheet("color: #c00000");
  problem_->hide();
  previous_ = new QPushButton(T("Предыдущая версия"), this);
  next_ = new QPushButton(T("Следующая версия"), this);
  change_ = new QPushButton(T("Изменить данные…"), this);
  auto* close = new QPushButton(T("Закрыть"), this);
  connect(previous_, &QPushButton::clicked, this, [this] {
    // The id is passed by value, so it stays good while ShowRecord overwrites the record it came
    // from.
    if (record_ && record_->previous_id) ShowRecord(*record_->previous_id);
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (record_ && record_->next_id) ShowRecord(*record_->next_id);
  });
  connect(change_, &QPushButton::clicked, this, [this] { AskForChange(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(previous_);
  buttons->addWidget(next_);
  buttons->addStretch();
  buttons->addWidget(change_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(problem_);
  layout->addLayout(buttons);
  resize(720, 600);
  // Comes last because it writes to the tabs, the problem label and the buttons created above.
  ShowRecord(id);
}

// Brings the whole window in line with one read from the store. If that gives no record, the
// message is shown, the text and charts are emptied and the three version buttons are disabled.
void RecordWindow::ShowRecord(std::int64_t id) {
  std::string error;
  // Read anew on every call, so links to versions added since the last look are picked up.
  record_ = store_.Get(id, error);
  problem_->setVisible(!record_);
  // Without an error text from the store the message names the id, as in "нет записи 42".
  if (!record_)
    problem_->setText(
        QString::fromStdString(error.empty() ? "нет записи " + std::to_string(id) : error));
  setWindowTitle(T("Запись ") + QString::number(id));
  text_->setPlainText(record_ ? QString::fromStdString(records::DetailText(*record_)) : QString());
  // A blank record is set when the read gave none, so the previous record's charts do not stay
  // behind.
  charts_->SetRecord(record_ ? record_->result : verification::VerificationRecord{});
  // A run that chose no stage has nothing to draw.
  tabs_->setTabEnabled(tabs_->indexOf(charts_), record_ && (record_->result.zero_stage_chosen ||
                                                            record_->result.time_stage_chosen));
  previous_->setEnabled(record_ && record_->previous_id);
  next_->setEnabled(record_ && record_->next_id);
  // A run in progress has no versions yet; only the latest version gets a successor.
  change_->setEnabled(record_ && !record_->next_id && record_->state != records::State::InProgress);
}

// Addresses the record by its uid, while the window moves on by the id the store returns for the
// new version. On failure the old record stays on show with the store's error beneath it, and
// OnChanged is not called.
bool RecordWindow::Amend(const records::LabData& lab, const std::string& reason) {
  if (!record_) return false;
  records::Change change;
  // Each attempt gets a uid of its own.
  change.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  change.reason = reason;
  change.lab = lab;
  std::string error;
  const std::optional<std::int64_t> id = store_.AddVersion(record_->uid, change, error);
  if (!id) {
    problem_->setText(QString::fromStdString("Не записано: " + error));
    problem_->show();
    return false;
  }
  // Done before OnChanged runs, so a handler that looks at Shown() finds the new version if it
  // could be read.
  ShowRecord(*id);
  if (OnChanged) OnChanged();
  return true;
}

// Returns at once: open() does not wait for the user, and the change is made later, in the
// accepted() handler.
void RecordWindow::AskForChange() {
  if (!record_) return;
  auto* dialog = new ChangeDialog(record_->lab, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog still exists when this runs, because its deletion on close is deferred to the event
  // loop. open() makes it modal to this window, so the user cannot step to another version before
  // Amend uses record_.
  connect(dialog, &QDialog::accepted, this, [this, dialog] { Amend(dialog->lab, dialog->reason); });
  dialog->open();
}
