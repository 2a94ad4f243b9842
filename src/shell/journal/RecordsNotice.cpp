// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/RecordsNotice.h"

#include <QMessageBox>

// Carries notices about records from the posting thread to a single message box. Post copies its
// arguments into a call queued on context_; Show then runs in that object's thread, signals
// OnStored where it applies, and creates the box or reuses it.
RecordsNotice::~RecordsNotice() {
  // The box has no parent to delete it. If none was created the pointer is null and this does
  // nothing.
  delete box_;
}

QMessageBox* RecordsNotice::Box() const {
  return box_;
}

void RecordsNotice::Post(const records::Notice& notice, const std::string& port) {
  QMetaObject::invokeMethod(
      &context_, [this, notice, port] { Show(notice, port); }, Qt::QueuedConnection);
}

void RecordsNotice::Show(const records::Notice& n, const std::string& port) {
  using Kind = records::Notice::Kind;
  if (n.kind == Kind::Stored || n.kind == Kind::Replayed || n.kind == Kind::Updated) {
    if (OnStored) OnStored();
    // A Replayed notice both calls OnStored and goes on to inform the user; the other two kinds
    // end here.
    if (n.kind != Kind::Replayed) return;
  }
  QString text = port.empty() ? QString() : QString::fromStdString(port) + ": ";
  if (n.kind == Kind::Replayed)
    text += QString::fromUtf8("Отложенные записи сохранены в журнале: %1.").arg(n.count);
  else if (n.kind == Kind::Spooled)
    text += QString::fromUtf8(
                "Запись о поверке пока не сохранена в журнале: база недоступна. "
                "Она сохранена на этом компьютере и будет записана в базу "
                "позже.\n\n") +
            QString::fromStdString(n.text);
  else
    text +=
        QString::fromUtf8("Запись о поверке не сохранена!\n\n") + QString::fromStdString(n.text);
  if (box_ == nullptr) {
    box_ = new QMessageBox();
    box_->setWindowTitle(QString::fromUtf8("Журнал поверок"));
    box_->setAttribute(Qt::WA_ShowWithoutActivating);
    box_->setModal(false);
  }
  box_->setIcon(n.kind == Kind::Replayed ? QMessageBox::Information : QMessageBox::Warning);
  box_->setText(text);
  box_->show();
}
