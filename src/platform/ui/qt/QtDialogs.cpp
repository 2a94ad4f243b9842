// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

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
  // Only the OK box is used by the program; it answers 1 (OK) when closed.
  SetMessageBoxHandler([parent](const MessageBoxCall& call) {
    QMessageBox box(IconOf(call.flags), QString::fromStdString(call.caption),
                    QString::fromStdString(call.text), QMessageBox::Ok,
                    parent ? parent() : nullptr);
    box.exec();
    return 1;
  });
  SetBeepHandler([] { QApplication::beep(); });
}

void RemoveQtDialogs() {
  SetMessageBoxHandler(nullptr);
  SetBeepHandler(nullptr);
}

}  // namespace ui
