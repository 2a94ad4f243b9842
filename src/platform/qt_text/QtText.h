// SPDX-License-Identifier: GPL-3.0-or-later
// Text handed to Qt and back. The program's strings are UTF-8 (std::string and literals alike);
// QString takes them and gives them back only through these, so no call site guesses the
// encoding. Pure functions: any
// thread may call them.
#pragma once

#include <QJsonValue>
#include <QString>
#include <string>

namespace qt_text {

// A std::string of UTF-8 text as a QString.
inline QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// A UTF-8 literal (or any NUL-terminated UTF-8 text) as a QString.
inline QString T(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A JSON value's text as UTF-8; empty for a value that is not a string.
inline std::string S(const QJsonValue& value) {
  return value.toString().toStdString();
}

}  // namespace qt_text
