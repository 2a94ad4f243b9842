// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's documents: the protocol of a record and the export of a set of records, each
// to a file the technician chooses.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <algorithm>

#include "platform/qt_text/QtText.h"
#include "records/store/Settings.h"
#include "shell/journal/JournalWindow.h"

using qt_text::T;

std::vector<std::int64_t> JournalWindow::SelectedIds() const {
  // The selection model promises no order for its rows, so they are sorted into the table's order.
  // Rows picked as 5, then 2, give the ids of rows 2 and 5, and front() is the topmost selected
  // record, the one AskForProtocol takes.
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::int64_t> ids;
  for (const QModelIndex& row : rows) ids.push_back(model_->At(row.row()).id);
  return ids;
}

QString JournalWindow::SaveFolder() {
  const QString kept = QSettings("zrpov", "zrpov").value("documents/folder").toString();
  // A remembered folder may have been deleted or be on a drive that is gone; the home folder then
  // takes its place.
  return !kept.isEmpty() && QDir(kept).exists() ? kept : QDir::homePath();
}

void JournalWindow::KeepSaveFolder(const QString& path) {
  // Only the folder is kept: "/home/u/docs/a.pdf" stores "/home/u/docs".
  QSettings("zrpov", "zrpov").setValue("documents/folder", QFileInfo(path).absolutePath());
}

// Turns the outcome into one message, kept in report_ and shown in the status line. AskForProtocol
// shows the same report_ in a box when this returns false, so every outcome has to set it. A
// journal that is not open (null store_) counts as Unreadable.
bool JournalWindow::SaveProtocol(std::int64_t id, const QString& path) {
  std::string error;
  const QString record = T("Запись ") + QString::number(id);
  const records::ProtocolOutcome outcome =
      store_ == nullptr ? records::ProtocolOutcome::Unreadable
                        : records::WriteStoredProtocol(*store_, id, path.toStdString(), error);
  switch (outcome) {
    case records::ProtocolOutcome::Written:
      report_ = T("Протокол сохранён: ") + path;
      break;
    case records::ProtocolOutcome::NoRecord:
      report_ = record + T(": нет в журнале");
      break;
    case records::ProtocolOutcome::InProgress:
      report_ = record + T(": поверка ещё идёт, протокола пока нет");
      break;
    case records::ProtocolOutcome::Unreadable:
      report_ = T("Журнал недоступен: ") + QString::fromStdString(error);
      break;
    case records::ProtocolOutcome::NotWritten:
      report_ = T("Протокол не сохранён: ") + QString::fromStdString(error);
      break;
  }
  status_->setStyleSheet(outcome == records::ProtocolOutcome::Written ? QString()
                                                                      : "color: #c00000");
  status_->setText(report_);
  return outcome == records::ProtocolOutcome::Written;
}

// Builds report_ in two parts: a first line that says how the writing went, then a further line
// for records held back. True means the files were written, even if some of the chosen records are
// not in them; callers find that out from the extra lines in report_.
bool JournalWindow::Export(records::ExportFormat format, const std::vector<std::int64_t>& ids,
                           const QString& path) {
  std::string error;
  records::ExportOutcome out;
  bool written = false;
  if (store_ == nullptr) {
    report_ = T("Журнал недоступен");
  } else if (!records::ExportStored(*store_, ids, format, records::LoadRegistrySettings(),
                                    records::ExportApprovedOnly(), out, error)) {
    report_ = T("Журнал недоступен: ") + QString::fromStdString(error);
  } else if (out.files.empty()) {
    report_ = T("Файл не записан: ни одну запись нельзя выгрузить.");
  } else {
    std::vector<std::string> paths;
    // `paths` receives the files that were written. After a failure it may still name some, which
    // is how the messages below tell "nothing written" from "only some written".
    written = records::WriteNumberedFiles(path.toStdString(), out.files, paths, error);
    QStringList files;
    for (const std::string& p : paths) files << QString::fromStdString(p);
    // File names and error texts may contain a "%1" of their own. They are therefore filled in by
    // the last arg() or together in one call, so that no later arg() replaces anything inside
    // them.
    if (written && files.size() == 1)
      report_ = T("Выгружено записей: %1 в %2.").arg(out.exported.size()).arg(path);
    else if (written)
      report_ = T("Выгружено записей: %1 в файлы (не более %2 записей в каждом): %3.")
                    .arg(out.exported.size())
                    .arg(records::kRegistryResultsPerFile)
                    .arg(files.join(", "));
    else if (files.isEmpty())
      report_ = T("Файл не записан: ") + QString::fromStdString(error);
    else
      report_ = T("Записаны не все файлы: %1. Записаны: %2.")
                    .arg(QString::fromStdString(error), files.join(", "));
  }
  // These additions come after the branches above so that they also explain the case where no file
  // was made because every record was held back.
  if (out.unapproved > 0)
    report_ += T("\nНе утверждены и потому не выгружены записей: %1 (в настройках выгружаются "
                 "только утверждённые).")
                   .arg(out.unapproved);
  if (!out.skipped.empty()) {
    report_ += T("\nНе выгружены:");
    for (const records::SkippedRecord& s : out.skipped) {
      QStringList reasons;
      for (const std::string& r : s.reasons) reasons << QString::fromStdString(r);
      report_ += T("\nзапись %1: ").arg(s.record_id) + reasons.join("; ");
    }
  }
  // Skipped records turn the status red even when the files were written; unapproved ones do not,
  // since the settings ask for them to be left out.
  status_->setStyleSheet(written && out.skipped.empty() ? QString() : "color: #c00000");
  // The label has room for the first line only; AskForExport shows the whole text in a box.
  status_->setText(report_.section('\n', 0, 0));
  return written;
}

void JournalWindow::AskForProtocol() {
  const std::vector<std::int64_t> ids = SelectedIds();
  if (ids.empty()) return ShowProblem("Выберите запись в журнале.");
  // A run still going has no protocol yet: said before a file is asked for.
  std::string error;
  // A failed or empty lookup is not reported here: it falls through to the file dialog, and
  // SaveProtocol then looks the record up again and names the problem.
  const std::optional<records::Record> record =
      store_ == nullptr ? std::nullopt : store_->Get(ids.front(), error);
  if (record && record->state == records::State::InProgress) {
    report_ = T("Запись %1: поверка ещё идёт, протокола пока нет").arg(ids.front());
    QMessageBox::information(this, T("Протокол"), report_);
    return;
  }
  const QString path = QFileDialog::getSaveFileName(
      this, T("Сохранить протокол"),
      QDir(SaveFolder()).filePath(T("Протокол поверки %1.pdf").arg(ids.front())), "PDF (*.pdf)");
  if (path.isEmpty()) return;
  // Kept before the write, so the folder is remembered even if saving fails.
  KeepSaveFolder(path);
  if (!SaveProtocol(ids.front(), path)) QMessageBox::warning(this, T("Протокол"), report_);
}

void JournalWindow::AskForExport() {
  const std::vector<std::int64_t> ids = SelectedIds();
  if (ids.empty()) return ShowProblem("Выберите записи в журнале.");
  const QString registry = T("Выгрузка во ФГИС «Аршин» (*.xml)");
  const QString csv = T("Таблица CSV (*.csv)");
  // Goes in as the preselected filter and comes back as the one the technician chose. That choice,
  // not the suffix typed, decides the format.
  QString filter = registry;
  QString path = QFileDialog::getSaveFileName(this, T("Экспорт записей"),
                                              QDir(SaveFolder()).filePath(T("Поверки.xml")),
                                              registry + ";;" + csv, &filter);
  if (path.isEmpty()) return;
  KeepSaveFolder(path);
  const bool as_csv = filter == csv;
  const QString suffix = as_csv ? ".csv" : ".xml";
  // A suffix of the other format is not replaced but followed by the right one: "a.xml" with the
  // CSV filter becomes "a.xml.csv", while "a.XML" with the registry filter stays as it is.
  if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  const bool written =
      Export(as_csv ? records::ExportFormat::Csv : records::ExportFormat::Registry, ids, path);
  // A line break in report_ means that records were left out. With three written and one
  // unapproved, Export returns true, yet the box still appears, because the status line shows only
  // the first line.
  if (!written || report_.contains('\n')) QMessageBox::warning(this, T("Экспорт"), report_);
}
