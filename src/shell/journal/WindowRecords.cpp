// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/WindowRecords.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "records/store/Settings.h"
#include "records/stored_documents/StoredDocuments.h"
#include "shell/journal/JournalWindow.h"
#include "shell/journal/RecordsNotice.h"
#include "shell/journal/SettingsDialog.h"
#include "shell/recording/RunRecords.h"

// Connects the main window's menu hooks to the journal window, the settings dialog and the
// protocol of the last run, and owns the recorder behind them. RunRecords reports through a
// callback into RecordsNotice, whose OnStored lets an open journal follow; a run with expired
// means first asks the question below. The hooks and callbacks hold raw pointers to WindowRecords
// or its Impl, so the destructor undoes them in a fixed order.
bool AskAboutExpiredMeans(QWidget* parent, const std::string& warning) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8("Средства поверки"),
                  QString::fromStdString(warning) + QString::fromUtf8("\n\nПродолжить поверку?"),
                  QMessageBox::NoButton, parent);
  QPushButton* go_on = box.addButton(QString::fromUtf8("&Продолжить"), QMessageBox::AcceptRole);
  QPushButton* stop = box.addButton(QString::fromUtf8("&Остановить"), QMessageBox::RejectRole);
  // Enter and Esc both lead to stopping, so going on takes a deliberate press of the other button.
  box.setDefaultButton(stop);
  box.setEscapeButton(stop);
  box.exec();
  return box.clickedButton() == go_on;
}

struct WindowRecords::Impl {
  explicit Impl(TForm1& f, const Options& o) : form(f), options(o) {}

  bool Where(records::Location& where, std::string& error) const {
    return records::ChooseLocation(options.records, where, error);
  }

  TForm1& form;
  // A copy, so the caller's Options need not outlive this object.
  const Options options;
  QObject context;  // queued signals die with it
  RecordsNotice notice;
  // Null with --no-record, so each use checks it first. Declared after `notice`, which its
  // callback posts to, and so destroyed before it.
  std::unique_ptr<RunRecords> runs;
  // Null until the journal is first opened, and null again should Qt delete the window;
  // OpenJournal() then makes a new one.
  QPointer<JournalWindow> journal;
};

WindowRecords::WindowRecords(TForm1& form, const Options& options,
                             const std::string& program_version,
                             std::function<std::string(int)> device_path)
    : impl_(std::make_unique<Impl>(form, options)) {
  // The callbacks below capture this pointer rather than `this`; the Impl stays at one heap
  // address for as long as it lives.
  Impl* impl = impl_.get();
  if (!options.no_record)
    impl->runs = std::make_unique<RunRecords>(
        form.Host(), records::Station::Window, options, program_version, std::move(device_path),
        [impl](const records::Notice& n) { impl->notice.Post(n); });
  if (impl->runs != nullptr)
    impl->runs->AskBeforeRun([](const std::string& warning) {
      return AskAboutExpiredMeans(QApplication::activeWindow(), warning);
    });
  // A hidden journal is left alone: OpenJournal() refreshes it before showing it again.
  impl->notice.OnStored = [impl] {
    if (impl->journal != nullptr && impl->journal->isVisible()) impl->journal->Follow();
  };
  form.OnJournal = [this] { OpenJournal(); };
  form.OnSettings = [this] { OpenSettings(); };
  form.OnLastProtocol = [this] { SaveLastProtocol(); };
}

// The hooks go first, since the form outlives this object and would call into it. The journal goes
// before impl_ does, because its location callback points there.
WindowRecords::~WindowRecords() {
  impl_->form.OnJournal = nullptr;
  impl_->form.OnSettings = nullptr;
  impl_->form.OnLastProtocol = nullptr;
  impl_->runs.reset();  // the recorder's thread ends: no notice comes after
  delete impl_->journal;
}

void WindowRecords::OpenJournal() {
  Impl* impl = impl_.get();
  if (impl->journal == nullptr)
    impl->journal = new JournalWindow(
        [impl](records::Location& where, std::string& error) { return impl->Where(where, error); });
  impl->journal->Refresh();
  impl->journal->show();
  impl->journal->raise();
  impl->journal->activateWindow();
}

void WindowRecords::OpenSettings() {
  // open() returns at once, so the dialog has to live on the heap and delete itself when closed.
  auto* dialog = new SettingsDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Impl* impl = impl_.get();
  // With `context` as the receiver, the connection ends with the Impl; a dialog still open then
  // cannot reach a destroyed one.
  QObject::connect(dialog, &QDialog::accepted, &impl->context, [impl] {
    if (impl->journal != nullptr && impl->journal->isVisible()) impl->journal->Refresh();
  });
  dialog->open();
}

bool WindowRecords::WriteLastProtocol(const std::string& path, std::string& error) {
  RunRecords* runs = impl_->runs.get();
  if (runs == nullptr) return error = "записи о поверках не ведутся (--no-record)", false;
  // The id and location are read only after the recorder has caught up, otherwise a run that has
  // just ended might not show yet.
  runs->Flush();
  const std::optional<std::int64_t> id = runs->CurrentId();
  // Without an id or a location there is nothing to open; Spooled() tells a record still waiting
  // on this computer from a window that has had no run.
  if (!id || !runs->CurrentLocation()) {
    error = runs->Spooled() ? "запись последней поверки ещё не сохранена в журнале: база "
                              "недоступна, запись ждёт на этом компьютере"
                            : "в этом окне ещё не было поверки";
    return false;
  }
  // Takes the location from the recorder and not from Where(), whose answer may change with the
  // settings after the run.
  std::unique_ptr<records::Store> store = records::Store::Open(*runs->CurrentLocation(), error);
  if (store == nullptr) return error = "журнал недоступен: " + error, false;
  // Only Written returns true; the other outcomes set or prefix the reason and fall through to the
  // false below.
  switch (records::WriteStoredProtocol(*store, *id, path, error)) {
    case records::ProtocolOutcome::Written:
      return true;
    case records::ProtocolOutcome::NoRecord:
      error = "нет записи " + std::to_string(*id) + " в журнале";
      break;
    case records::ProtocolOutcome::InProgress:
      error = "поверка ещё идёт: протокол будет после её окончания";
      break;
    case records::ProtocolOutcome::Unreadable:
      error = "журнал недоступен: " + error;
      break;
    case records::ProtocolOutcome::NotWritten:
      error = "файл не записан: " + error;
      break;
  }
  return false;
}

void WindowRecords::SaveLastProtocol() {
  QWidget* parent = QApplication::activeWindow();
  const QString title = QString::fromUtf8("Протокол последней поверки");
  std::optional<std::int64_t> id;
  if (impl_->runs != nullptr) {
    // Flushed here as well as in WriteLastProtocol(), because the id is needed earlier, for the
    // proposed file name: record 42 gives "Протокол поверки 42.pdf".
    impl_->runs->Flush();
    id = impl_->runs->CurrentId();
  }
  const QString name = QDir(JournalWindow::SaveFolder())
                           .filePath(QString::fromUtf8("Протокол поверки %1.pdf")
                                         .arg(id ? QString::number(*id) : QString()));
  std::string error;
  if (id) {
    const QString path = QFileDialog::getSaveFileName(parent, title, name, "PDF (*.pdf)");
    // An empty path means the file dialog was cancelled, which is no error and shows no warning.
    if (path.isEmpty()) return;
    JournalWindow::KeepSaveFolder(path);
    if (WriteLastProtocol(path.toStdString(), error)) return;
  } else {
    WriteLastProtocol({}, error);  // only says why there is none
  }
  QMessageBox::warning(parent, title,
                       QString::fromUtf8("Протокол не сохранён: ") + QString::fromStdString(error));
}

void WindowRecords::RecordsStored() {
  if (impl_->journal != nullptr && impl_->journal->isVisible()) impl_->journal->Follow();
}

JournalWindow* WindowRecords::Journal() const {
  return impl_->journal;
}

QMessageBox* WindowRecords::Notice() const {
  return impl_->notice.Box();
}
