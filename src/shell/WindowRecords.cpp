/*
 * Ties the main window to run recording, the journal window, the settings dialog and one reusable
 * message box. The constructor starts the recorder, unless recording is off, and hooks the form's
 * two menu callbacks. Recorder notices are queued to the thread that made this object, where Show
 * either refreshes the journal or puts up a message. The destructor works in reverse: callbacks
 * off, recorder ended, then the windows deleted.
 */
#include "shell/WindowRecords.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "records/Settings.h"
#include "shell/JournalWindow.h"
#include "shell/RunRecords.h"
#include "shell/SettingsDialog.h"

struct WindowRecords::Impl {
  explicit Impl(TForm1& f, const Options& o) : form(f), options(o) {}

  void Show(const records::Notice& n) {
    using Kind = records::Notice::Kind;
    // Both kinds mean the journal has new rows, so an open journal is reloaded. Stored ends there
    // without a message; Replayed goes on to tell the user how many records were written late.
    if (n.kind == Kind::Stored || n.kind == Kind::Replayed) {
      if (journal != nullptr && journal->isVisible()) journal->Refresh();
      if (n.kind == Kind::Stored) return;
    }
    QString text;
    if (n.kind == Kind::Replayed)
      text = QString::fromUtf8("Отложенные записи сохранены в журнале: %1.").arg(n.count);
    else if (n.kind == Kind::Spooled)
      text = QString::fromUtf8(
                 "Запись о поверке пока не сохранена в журнале: база недоступна. "
                 "Она сохранена на этом компьютере и будет записана в базу "
                 "позже.\n\n") +
             QString::fromStdString(n.text);
    else
      text =
          QString::fromUtf8("Запись о поверке не сохранена!\n\n") + QString::fromStdString(n.text);
    // One box serves every notice: a later one replaces the icon and text of the one still
    // showing, so boxes never pile up.
    if (notice == nullptr) {
      notice = new QMessageBox();
      notice->setWindowTitle(QString::fromUtf8("Журнал поверок"));
      notice->setAttribute(Qt::WA_ShowWithoutActivating);
      notice->setModal(false);
    }
    notice->setIcon(n.kind == Kind::Replayed ? QMessageBox::Information : QMessageBox::Warning);
    notice->setText(text);
    notice->show();
  }

  bool Where(records::Location& where, std::string& error) const {
    return records::ChooseLocation(options.records, where, error);
  }

  TForm1& form;
  // A copy, because the journal's callback asks for the location long after the constructor's
  // argument may be gone.
  const Options options;
  QObject context;  // queued notices die with it
  std::unique_ptr<RunRecords> runs;
  // Both pointers turn null by themselves if Qt deletes the window, so the null tests here and the
  // deletes in the destructor stay valid.
  QPointer<JournalWindow> journal;
  QPointer<QMessageBox> notice;
};

WindowRecords::WindowRecords(TForm1& form, const Options& options,
                             const std::string& program_version,
                             std::function<std::string(int)> device_path)
    : impl_(std::make_unique<Impl>(form, options)) {
  Impl* impl = impl_.get();
  // With no_record set, runs stays null, but the journal and the settings can still be opened.
  if (!options.no_record)
    impl->runs = std::make_unique<RunRecords>(
        form, options, program_version, std::move(device_path), [impl](const records::Notice& n) {
          // The notice is captured by value, since the call runs later from the event loop, after
          // the recorder's callback has returned.
          QMetaObject::invokeMethod(
              &impl->context, [impl, n] { impl->Show(n); }, Qt::QueuedConnection);
        });
  form.OnJournal = [this] { OpenJournal(); };
  form.OnSettings = [this] { OpenSettings(); };
}

WindowRecords::~WindowRecords() {
  // The callbacks hold this object's address, so they are cleared before anything they use is
  // destroyed.
  impl_->form.OnJournal = nullptr;
  impl_->form.OnSettings = nullptr;
  impl_->runs.reset();  // the recorder's thread ends: no notice comes after
  delete impl_->journal;
  delete impl_->notice;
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
  auto* dialog = new SettingsDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Impl* impl = impl_.get();
  // With context as the receiver the connection ends together with Impl, so a dialog that is still
  // open later cannot call into a destroyed object.
  QObject::connect(dialog, &QDialog::accepted, &impl->context, [impl] {
    if (impl->journal != nullptr && impl->journal->isVisible()) impl->journal->Refresh();
  });
  dialog->open();
}

JournalWindow* WindowRecords::Journal() const {
  return impl_->journal;
}

QMessageBox* WindowRecords::Notice() const {
  return impl_->notice;
}
