// SPDX-License-Identifier: GPL-3.0-or-later
// The journal as a table model: the current versions of the records that match a filter, newest
// first, read a page at a time as the view scrolls (Qt's fetchMore), so a journal of any length
// opens with one page read. One row per record; the columns are Column's.
//
// Threads: the thread of its store (the window's); each fetch blocks for one page's query.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "records/store/Store.h"

namespace records {

class JournalModel final : public QAbstractTableModel {
 public:
  enum Column { kId, kStarted, kSerial, kLink, kZero, kTime, kOverall, kVersion, kColumns };
  static constexpr int kPage = 200;

  explicit JournalModel(QObject* parent = nullptr);

  // Shows the records of `store` (not owned; null shows none) that match `filter`: counts them
  // and reads the first page. False with `error` on database trouble (the model is then empty).
  bool Show(Store* store, const Filter& filter, std::string& error);

  // How many records match (all pages); the rows read so far are rowCount().
  std::int64_t Total() const { return total_; }
  const Summary& At(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // The error of the last page that could not be read, if any.
  const std::string& Error() const { return error_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  Store* store_ = nullptr;
  Filter filter_;
  std::vector<Summary> rows_;
  std::int64_t total_ = 0;
  bool at_end_ = true;
  std::string error_;
};

}  // namespace records
