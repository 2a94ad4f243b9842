// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Chain.h"

#include <QCryptographicHash>
#include <QString>

namespace records {

const std::vector<SealedColumn>& SealedColumns() {
  static const std::vector<SealedColumn> columns = {
      {"id", true},
      {"uid", false},
      {"state", false},
      {"started_local", false},
      {"started_utc_ms", true},
      {"started_offset", true},
      {"ended_local", false},
      {"ended_utc_ms", true},
      {"ended_offset", true},
      {"serial", true},
      {"link", false},
      {"zero", false},
      {"time", false},
      {"cancelled", true},
      {"port", true},
      {"device_path", false},
      {"program_version", false},
      {"host", false},
      {"process", false},
      {"lab", false},
      {"result", false},
      {"previous_id", true},
      {"version", true},
      {"reason", false},
      {"overall", false},
      {"owner_key", false},
      {"os_user", false},
      {"approval", false},
      {"protocol_number", false},
      {"chain_seq", true},
  };
  return columns;
}

const std::string& SealedColumnList() {
  static const std::string list = [] {
    std::string text;
    for (const SealedColumn& c : SealedColumns())
      text += (text.empty() ? "" : ", ") + std::string(c.name);
    return text;
  }();
  return list;
}

int SealedIndex(const char* name) {
  const std::vector<SealedColumn>& columns = SealedColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (std::string_view(columns[i].name) == name) return static_cast<int>(i);
  return -1;
}

std::string ChainHash(const std::string& previous, const std::vector<QVariant>& row) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const QByteArray head = "zrpov-record-1\n" + QByteArray::fromStdString(previous) + "\n";
  hash.addData(head);
  const std::vector<SealedColumn>& columns = SealedColumns();
  for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    const QVariant& v = row[i];
    QByteArray item;
    if (v.isNull()) {
      item = "N;";
    } else if (columns[i].integer) {
      item = "I" + QByteArray::number(v.toLongLong()) + ";";
    } else {
      const QByteArray text = v.toString().toUtf8();
      item = "T" + QByteArray::number(text.size()) + ":" + text;
    }
    hash.addData(item);
  }
  return hash.result().toHex().toStdString();
}

std::string NumberPatternProblem(const std::string& pattern) {
  const QString p = QString::fromStdString(pattern);
  if (p.size() > 64) return "longer than 64 characters";
  for (QChar c : p)
    if (c.category() == QChar::Other_Control) return "a control character";
  if (!p.contains(QStringLiteral("{номер}"))) return "no {номер} in it";
  QString rest = p;
  rest.replace(QStringLiteral("{номер}"), QString()).replace(QStringLiteral("{год}"), QString());
  if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
    return "a field other than {год} and {номер}";
  return "";
}

std::string ExpandNumberPattern(const std::string& pattern, int year, std::int64_t number) {
  QString p = QString::fromStdString(pattern);
  p.replace(QStringLiteral("{год}"), QString::number(year));
  p.replace(QStringLiteral("{номер}"), QString::number(number));
  return p.toStdString();
}

}  // namespace records
