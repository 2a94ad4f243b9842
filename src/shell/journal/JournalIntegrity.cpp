// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's check of the hash chain, and "Утвердить…".
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTableView>

#include "platform/qt_text/QtText.h"
#include "records/store/Process.h"
#include "shell/journal/JournalWindow.h"

using qt_text::T;

// Checks the hash chain of a whole database on a worker thread and signs single records off. The
// worker reads through a store of its own and posts its finding back to the window's thread, where
// ShowIntegrity() writes it into the label; the label, check_ and check_generation_ are touched on
// that thread only, so they need no lock. Approval works on store_ instead: Approve() leaves its
// outcome in report_ and has Follow() reread the table, and AskForApproval() puts the dialogs
// around it.
void JournalWindow::StartIntegrityCheck(const records::Location& where) {
  // The previous thread must be joined before check_ is assigned below: assigning to a joinable
  // std::thread ends the program.
  AwaitIntegrity();
  integrity_->setStyleSheet(QString());
  integrity_->setText(T("Проверка контрольных сумм записей…"));
  // The worker carries its number by value, so a finding of check 1 that arrives once check 2 has
  // begun compares 1 with 2 and is dropped.
  const int generation = ++check_generation_;
  // A connection of the check's own, on its own thread (a connection serves one thread): the
  // journal answers while the whole database is read.
  check_ = std::thread([this, where, generation] {
    std::string error;
    records::ChainCheck check;
    bool read = false;
    {
      std::unique_ptr<records::Store> store =
          records::Store::Open(where, error, {.existing_only = true, .judge_open_runs = false});
      // A failed open skips Verify(), so both failures give false; a chain that was read but does
      // not hold is reported in check, with read still true.
      read = store != nullptr && store->Verify(check, error);
    }
    // Delivered on the window's thread; dropped with the window (its destructor waits for this
    // thread first).
    QMetaObject::invokeMethod(
        this,
        [this, generation, read, check, error] {
          if (generation == check_generation_) ShowIntegrity(read, check, error);
        },
        Qt::QueuedConnection);
  });
}

void JournalWindow::AwaitIntegrity() {
  if (!check_.joinable()) return;
  check_.join();
  // The joined worker has already queued its finding; sending the queued calls here shows it
  // before this method returns, not at the next turn of the event loop.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void JournalWindow::ShowIntegrity(bool read, const records::ChainCheck& check,
                                  const std::string& error) {
  if (!read) {
    integrity_->setStyleSheet("color: #c00000");
    integrity_->setText(T("Контрольные суммы записей проверить не удалось: ") +
                        QString::fromStdString(error));
  } else if (check.ok()) {
    integrity_->setStyleSheet(QString());
    integrity_->setText(
        T("Контрольные суммы записей сходятся: изменений нет (версий: %1)").arg(check.checked));
  } else {
    integrity_->setStyleSheet("color: #c00000; font-weight: bold");
    QString text =
        T("Внимание: записи изменены вне программы — ") + QString::fromStdString(check.russian);
    // A single problem is told by its text alone; with 3 the text gains " (нарушений: 3)".
    if (check.problems > 1) text += T(" (нарушений: %1)").arg(check.problems);
    integrity_->setText(text + T(". Результатам этой базы нельзя доверять, пока причина не "
                                 "выяснена (zrpov records verify)."));
  }
}

bool JournalWindow::Approve(std::int64_t id, const QString& name) {
  if (store_ == nullptr) {
    report_ = T("Журнал недоступен");
    return false;
  }
  std::string error;
  const records::Approval approval{name.trimmed().toStdString(), records::ThisUser(),
                                   records::NowStamp()};
  const std::optional<std::int64_t> version = store_->Approve(id, approval, error);
  // An empty result is a refusal, and nothing is reread or announced for it.
  if (!version) {
    report_ = T("Запись %1 не утверждена: ").arg(id) + QString::fromStdString(error);
    return false;
  }
  report_ = T("Запись %1 утверждена: %2 (новая версия — запись %3)")
                .arg(id)
                .arg(name.trimmed())
                .arg(*version);
  // Follow() does nothing while the window is hidden, so OnChanged is called separately and
  // listeners hear of the new version either way.
  Follow();
  if (OnChanged) OnChanged();
  return true;
}

void JournalWindow::AskForApproval() {
  const std::vector<std::int64_t> ids = SelectedIds();
  // Several lines may be selected, but only the first is approved; the prompt names its number.
  if (ids.empty()) return ShowProblem("Выберите запись в журнале.");
  QSettings settings("zrpov", "zrpov");
  bool given = false;
  const QString name = QInputDialog::getText(
      this, T("Утвердить запись"), T("Запись %1 утверждает (фамилия и инициалы):").arg(ids.front()),
      QLineEdit::Normal, settings.value("journal/approver").toString(), &given);
  if (!given) return;
  if (name.trimmed().isEmpty()) {
    QMessageBox::warning(this, T("Утвердить"), T("Укажите, кто утверждает запись."));
    return;
  }
  // Kept before the attempt, so the name is offered again even after a refusal.
  settings.setValue("journal/approver", name.trimmed());
  if (Approve(ids.front(), name))
    QMessageBox::information(this, T("Утвердить"), report_);
  else
    QMessageBox::warning(this, T("Утвердить"), report_);
}
