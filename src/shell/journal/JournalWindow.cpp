// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/JournalWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt_text/QtText.h"
#include "platform/ui/qt/ScreenFit.h"
#include "records/store/Spool.h"
#include "shell/journal/RecordWindow.h"

namespace {

using qt_text::T;

// Builds the journal window and carries records from the store into its table. Refresh() asks
// where_ for the database, opens it when none is open or the location differs, and shows the rows
// that match CurrentFilter(); Follow() rereads through the open store and puts the selection back
// by record id. The model and the record windows read through store_, so Refresh() detaches the
// one and closes the others before it opens another database. A null store_ means the database is
// away, and the timer then leaves it alone.
QDateEdit* DateField(QWidget* parent) {
  auto* field = new QDateEdit(QDate::currentDate(), parent);
  field->setDisplayFormat("dd.MM.yyyy");
  field->setCalendarPopup(true);
  // Disabled to match its unchecked box; the box's toggled signal enables it later.
  field->setEnabled(false);
  return field;
}

}  // namespace

// Only builds and connects the widgets: no database is opened until Refresh() is called, so the
// table starts empty.
JournalWindow::JournalWindow(std::function<bool(records::Location&, std::string&)> where,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), where_(std::move(where)) {
  setWindowTitle(T("Журнал поверок"));
  serial_ = new QLineEdit(this);
  // The pattern accepts an empty text as well, and it has to: a line edit emits returnPressed only
  // for acceptable input, and Enter in an empty field must lift the filter.
  serial_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), this));
  serial_->setPlaceholderText(T("все"));
  serial_->setMaximumWidth(110);
  serial_->setToolTip(T("Цифры заводского номера, в любом месте"));
  owner_ = new QLineEdit(this);
  owner_->setPlaceholderText(T("все"));
  owner_->setMaximumWidth(180);
  owner_->setToolTip(T("Часть названия владельца, без учёта регистра"));
  conclusion_ = new QComboBox(this);
  // The order is bound to kConclusions in CurrentFilter(), which translates the chosen index; a
  // new item has to be added at the same place in both.
  for (const char* item : {"все", "пригоден", "не пригоден", "без заключения"})
    conclusion_->addItem(T(item));
  from_on_ = new QCheckBox(T("с"), this);
  from_ = DateField(this);
  to_on_ = new QCheckBox(T("по"), this);
  to_ = DateField(this);
  auto* find = new QPushButton(T("Найти"), this);
  auto* reset = new QPushButton(T("Сбросить"), this);
  connect(from_on_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
  connect(to_on_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
  connect(serial_, &QLineEdit::returnPressed, this, [this] { Refresh(); });
  connect(owner_, &QLineEdit::returnPressed, this, [this] { Refresh(); });
  // The activated signal comes from the user's choice only, so the reset button's
  // setCurrentIndex(0) starts no refresh of its own and the reset reads the table once.
  connect(conclusion_, &QComboBox::activated, this, [this] { Refresh(); });
  connect(find, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(reset, &QPushButton::clicked, this, [this] {
    serial_->clear();
    owner_->clear();
    conclusion_->setCurrentIndex(0);
    from_on_->setChecked(false);
    to_on_->setChecked(false);
    Refresh();
  });

  model_ = new records::JournalModel(this);
  // Other programs' records (another bench on a shared database) show within a few seconds.
  auto* follow = new QTimer(this);
  connect(follow, &QTimer::timeout, this, [this] {
    // A database that is away is tried again on "Обновить" or the next own record, not here.
    if (store_ != nullptr) Follow();
  });
  // The timer runs from construction on, also before the window is first shown; Follow() itself
  // returns early while the window is hidden.
  follow->start(kFollowMs);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The arrows move through the records; Tab goes on to the buttons below, not cell by cell.
  table_->setTabKeyNavigation(false);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Column widths from the texts, never from the rows: the rows are not all read.
  const int em = table_->fontMetrics().horizontalAdvance('0');
  // Widths count digits of the table's font, one entry per column, so the array needs at least
  // kColumns entries. With a digit 8 pixels wide, 27 gives 216 pixels. The last column stretches
  // beyond its width when there is room.
  const int widths[] = {7, 27, 10, 11, 15, 18, 16, 7};  // "Итог": "без заключения" whole
  for (int c = 0; c < records::JournalModel::kColumns; ++c)
    table_->setColumnWidth(c, widths[c] * em);
  // Double click or Enter.
  connect(table_, &QTableView::activated, this, [this] { OpenSelected(); });

  status_ = new QLabel(this);
  auto* details = new QPushButton(T("Подробно…"), this);
  auto* protocol = new QPushButton(T("Протокол…"), this);
  protocol->setToolTip(T("Сохранить протокол поверки выбранной записи (PDF)"));
  auto* export_ = new QPushButton(T("Экспорт…"), this);
  export_->setToolTip(T("Сохранить выбранные записи для ФГИС «Аршин» (XML) или таблицей (CSV)"));
  auto* approve = new QPushButton(T("Утвердить…"), this);
  approve->setToolTip(T("Утвердить выбранную запись вторым лицом (новая версия записи)"));
  auto* refresh = new QPushButton(T("Обновить"), this);
  // The keys of a document window: Ctrl+P the protocol, Ctrl+E the export, F5 a refresh.
  protocol->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  connect(details, &QPushButton::clicked, this, [this] { OpenSelected(); });
  connect(protocol, &QPushButton::clicked, this, [this] { AskForProtocol(); });
  connect(export_, &QPushButton::clicked, this, [this] { AskForExport(); });
  connect(approve, &QPushButton::clicked, this, [this] { AskForApproval(); });
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  integrity_ = new QLabel(this);
  integrity_->setWordWrap(true);

  // Two lines, so that the journal fits a small screen: what the meter and its run were, then
  // when.
  auto* what = new QHBoxLayout;
  what->addWidget(new QLabel(T("Прибор №"), this));
  what->addWidget(serial_);
  what->addSpacing(12);
  what->addWidget(new QLabel(T("Владелец"), this));
  what->addWidget(owner_);
  what->addSpacing(12);
  what->addWidget(new QLabel(T("Заключение"), this));
  what->addWidget(conclusion_);
  what->addStretch();
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(T("Дата поверки:"), this));
  filter->addWidget(from_on_);
  filter->addWidget(from_);
  filter->addWidget(to_on_);
  filter->addWidget(to_);
  filter->addWidget(find);
  filter->addWidget(reset);
  filter->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(details);
  bottom->addWidget(protocol);
  bottom->addWidget(export_);
  bottom->addWidget(approve);
  bottom->addWidget(refresh);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(what);
  layout->addLayout(filter);
  layout->addWidget(table_, 1);
  layout->addWidget(integrity_);
  layout->addWidget(status_);
  layout->addLayout(bottom);
  {
    QSettings settings("zrpov", "zrpov");
    ui::PlaceOnScreen(*this, QSize(940, 520), settings, "journal/geometry");
  }
  table_->setFocus();  // arrows and Enter go to the records at once
}

// Closing the window hides it too, so its place is kept on that path as well.
void JournalWindow::hideEvent(QHideEvent* event) {
  QSettings settings("zrpov", "zrpov");
  ui::KeepPlace(*this, settings, "journal/geometry");
  QWidget::hideEvent(event);
}

JournalWindow::~JournalWindow() {
  if (check_.joinable()) check_.join();  // its finding is dropped with the window
  // The record windows read through the store: they go first.
  CloseRecordWindows();
  std::string ignored;
  // The model is a child object, deleted by the base class destructor after the member store_ is
  // already gone; detaching it here keeps it from holding a pointer to a destroyed store.
  model_->Show(nullptr, {}, ignored);
}

records::Filter JournalWindow::CurrentFilter() const {
  records::Filter f;
  f.serial_part = serial_->text().toStdString();
  f.owner = owner_->text().trimmed().toStdString();
  static const char* const kConclusions[] = {"", "passed", "failed", "none"};
  const int chosen = conclusion_->currentIndex();
  // Index 0 leaves the field as constructed, for no restriction, and index 2 gives "failed"; the
  // bounds also keep the -1 of a box without a choice out of the array.
  if (chosen > 0 && chosen < 4) f.conclusion = kConclusions[chosen];
  // The filter takes year-first dates, unlike the display: 05.03.2024 in the field becomes
  // "2024-03-05". An unchecked box leaves its end of the range open, whatever date the disabled
  // field holds.
  if (from_on_->isChecked()) f.from = from_->date().toString("yyyy-MM-dd").toStdString();
  if (to_on_->isChecked()) f.to = to_->date().toString("yyyy-MM-dd").toStdString();
  return f;
}

std::vector<RecordWindow*> JournalWindow::RecordWindows() const {
  // By type, not findChildren<RecordWindow*>(): without a meta-object of its own a record window
  // would match every dialog below the journal, its change dialog and a file dialog too.
  std::vector<RecordWindow*> windows;
  // Only direct children are looked at, which is enough because OpenSelected() makes the journal
  // the parent of each record window.
  for (QObject* child : children())
    if (auto* window = dynamic_cast<RecordWindow*>(child)) windows.push_back(window);
  return windows;
}

void JournalWindow::CloseRecordWindows() {
  // Deleting a window removes it from children(), so the loop runs over the separate list that
  // RecordWindows() returns.
  for (RecordWindow* window : RecordWindows()) delete window;
}

// The red style stays until ShowCount() clears it after a successful read.
void JournalWindow::ShowProblem(const std::string& text) {
  status_->setStyleSheet("color: #c00000");
  status_->setText(QString::fromStdString(text));
}

void JournalWindow::Refresh() {
  records::Location where;
  std::string error;
  if (!where_(where, error)) {
    // The readers let go first: the model is emptied and the record windows are closed while the
    // store still exists, and only then is it destroyed.
    model_->Show(nullptr, {}, error);
    CloseRecordWindows();
    store_.reset();
    return ShowProblem(error);
  }
  // With the same location the open connection is kept, so a plain filter change neither closes
  // record windows nor starts another check of the chain.
  if (store_ == nullptr || !(store_->location() == where)) {
    model_->Show(nullptr, {}, error);
    CloseRecordWindows();
    store_ = records::Store::Open(where, error);
    // store_ stays null here, which makes the next Refresh() try to open the database again.
    if (store_ == nullptr) return ShowProblem("Журнал недоступен: " + error);
    StartIntegrityCheck(where);
  }
  if (!model_->Show(store_.get(), CurrentFilter(), error)) {
    store_.reset();  // reconnects at the next refresh
    return ShowProblem("Журнал недоступен: " + error);
  }
  ShowCount();
  // Gives the arrows and the buttons a record to work on; with no match nothing is selected.
  if (model_->rowCount() > 0) table_->selectRow(0);
}

void JournalWindow::ShowCount() {
  if (store_ == nullptr) return;
  status_->setStyleSheet(QString());
  const records::Location& where = store_->location();
  QString base = QString::fromStdString(where.Describe());
  const QString home = QDir::homePath();
  // The added slash keeps a neighbouring folder from matching: with the home folder /home/ann,
  // /home/ann/j.db is shown as ~/j.db, while /home/anna/j.db stays whole.
  if (where.kind == records::Location::Kind::SQLite && base.startsWith(home + "/"))
    base = "~" + base.mid(home.size());
  // Total() is used because the table loads its rows by the page, so its row count can be smaller
  // than the number of records.
  QString status = T("Записей: ") + QString::number(model_->Total()) + T("   База: ") + base;
  // Writes that wait in the spool are not in the table yet.
  if (const std::string folder = records::DataFolder(); !folder.empty())
    if (const int waiting = records::Spool(folder, where).Count(); waiting > 0)
      status += T("   Ждут записи в базу: ") + QString::number(waiting) +
                T(" (запишутся при следующей поверке)");
  status_->setText(status);
}

void JournalWindow::Follow() {
  if (!isVisible()) return;
  if (store_ == nullptr) return Refresh();  // the database was away: opened afresh
  // Remembered as ids, not rows, and before the model is read again: one new record on top moves
  // selected rows 2 and 5 to 3 and 6.
  const std::vector<std::int64_t> selected = SelectedIds();
  std::string error;
  if (!model_->Show(store_.get(), CurrentFilter(), error)) {
    store_.reset();  // reconnects at the next refresh
    return ShowProblem("Журнал недоступен: " + error);
  }
  ShowCount();
  bool first = true;
  // Only rows the model has loaded are searched; a selected record that is not among them, or no
  // longer matches the filter, drops out of the selection.
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (std::find(selected.begin(), selected.end(), model_->At(row).id) == selected.end()) continue;
    // The first match clears the old selection and the later ones add to it, so a selection of
    // several records survives whole.
    table_->selectionModel()->select(
        model_->index(row, 0),
        (first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
            QItemSelectionModel::Rows);
    // Moves the keyboard position to the first selected record, so the arrows go on from there;
    // NoUpdate leaves the selection itself as it is.
    if (first)
      table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                QItemSelectionModel::NoUpdate);
    first = false;
  }
  // None of the earlier records was found, or none was selected: fall back to the first row, as
  // Refresh() does.
  if (first && model_->rowCount() > 0) table_->selectRow(0);
}

void JournalWindow::OpenSelected() {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty() || store_ == nullptr) return;
  auto* window = new RecordWindow(*store_, model_->At(rows.front().row()).id, this);
  // A widget with a parent is otherwise drawn inside it; the flag gives the record a window of its
  // own while the journal still owns it.
  window->setWindowFlag(Qt::Window);
  // After the record window's own work: a refresh may close record windows.
  window->OnChanged = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // This may delete the very record window that reported the change, which is possible
          // only because the queued call runs after its callback has returned.
          Refresh();
          if (OnChanged) OnChanged();
        },
        Qt::QueuedConnection);
  };
  window->show();
}
