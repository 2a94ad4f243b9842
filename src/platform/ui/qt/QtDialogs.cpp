// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/Dialogs.h"

namespace ui {
namespace {

// The icon bits of a message box's flags.
QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void InstallQtDialogs(std::function<QWidget*()> parent) {
  // The OK box answers kIdOk however it is closed; a question answers kIdNo unless "Да" was
  // pressed.
  SetMessageBoxHandler([parent](const MessageBoxCall& call) {
    QMessageBox box(IconOf(call.flags), QString::fromStdString(call.caption),
                    QString::fromStdString(call.text), QMessageBox::NoButton,
                    parent ? parent() : nullptr);
    if ((call.flags & 0x0F) != kMbYesNo) {
      box.addButton(QString::fromUtf8("ОК"), QMessageBox::AcceptRole);
      box.exec();
      return kIdOk;
    }
    QPushButton* yes = box.addButton(QString::fromUtf8("&Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8("&Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? kIdYes : kIdNo;
  });
  SetBeepHandler([] { QApplication::beep(); });
}

void RemoveQtDialogs() {
  SetMessageBoxHandler(nullptr);
  SetBeepHandler(nullptr);
}

}  // namespace ui
