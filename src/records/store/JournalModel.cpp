// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/JournalModel.h"

namespace records {

// Serves journal rows to a table view from memory: Show resets the model with a count and a first
// page, and fetchMore appends later pages. The next page is asked for by the start time and id of
// the last row held, so rows_ must stay in the order the store gave. Paging ends when at_end_ is
// set, by a page shorter than kPage or by a failed read.
JournalModel::JournalModel(QObject* parent) : QAbstractTableModel(parent) {}

bool JournalModel::Show(Store* store, const Filter& filter, std::string& error) {
  beginResetModel();
  store_ = store;
  filter_ = filter;
  rows_.clear();
  total_ = 0;
  at_end_ = true;
  error_.clear();
  bool ok = true;
  if (store_ != nullptr) {
    total_ = store_->Count(filter_, error);
    // A negative count means failure, and the list is then not queried.
    ok = total_ >= 0 && store_->List(filter_, std::nullopt, kPage, rows_, error);
    if (!ok) {
      rows_.clear();
      total_ = 0;
      error_ = error;
    }
    // With exactly 200 matches the first page is full, so paging stays open; the next read finds
    // nothing and closes it.
    at_end_ = !ok || static_cast<int>(rows_.size()) < kPage;
  }
  endResetModel();
  return ok;
}

int JournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Summary& s = At(index.row());
  if (role == Qt::TextAlignmentRole && index.column() != kStarted)
    return QVariant::fromValue(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kId:
      return QString::number(s.id);
    case kStarted:
      return QString::fromStdString(s.started.Display());
    case kSerial:
      // Padded with zeros to eight digits: 1234 shows as 00001234.
      return s.serial ? QStringLiteral("%1").arg(*s.serial, 8, 10, QLatin1Char('0'))
                      : QStringLiteral("—");
    case kLink:
      return QString::fromUtf8(VerdictText(s.link));
    case kZero:
      return QString::fromUtf8(VerdictText(s.zero));
    case kTime:
      return QString::fromUtf8(VerdictText(s.time));
    case kOverall:
      return QString::fromUtf8(OverallText(s.overall));
    case kVersion:
      return s.version;
    default:
      return {};
  }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumns] = {"Запись", "Начало",         "Прибор №",
                                                "Связь",  "Временной нуль", "Измерение времени",
                                                "Итог",   "Версия"};
  return section >= 0 && section < kColumns ? QString::fromUtf8(kTitles[section]) : QVariant();
}

bool JournalModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !at_end_;
}

void JournalModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || at_end_ || rows_.empty()) return;
  const Summary& last = rows_.back();
  std::vector<Summary> page;
  std::string error;
  if (!store_->List(filter_, Cursor{last.started.utc_ms, last.id}, kPage, page, error)) {
    // The rows already read stay on show; at_end_ keeps the view from repeating the failing query
    // until the next Show.
    error_ = error;
    at_end_ = true;
    return;
  }
  at_end_ = static_cast<int>(page.size()) < kPage;
  // An empty page must not reach beginInsertRows: its last row would come before its first.
  if (page.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
  rows_.insert(rows_.end(), page.begin(), page.end());
  endInsertRows();
}

}  // namespace records
