// SPDX-License-Identifier: GPL-3.0-or-later
// The journal window (its records, their protocol and export), a record's window with its charts
// and "Настройки" on Qt's offscreen platform; and the window's runs recorded, with trouble shown
// in a notice and the last run's protocol saved; the question before runs, the window's and the
// bench's, with a reference means past its validity.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>

#include "bench/BenchFixture.h"
#include "records/Backends.h"
#include "records/model/LabText.h"
#include "records/store/Settings.h"
#include "records/store/Spool.h"
#include "shell/journal/JournalWindow.h"
#include "shell/journal/LabDataForm.h"
#include "shell/journal/MeansForm.h"
#include "shell/journal/RecordChartsWidget.h"
#include "shell/journal/RecordWindow.h"
#include "shell/journal/RegistryForm.h"
#include "shell/journal/SettingsDialog.h"
#include "shell/journal/WindowRecords.h"
#include "shell/recording/BenchRecords.h"
#include "support/Files.h"
#include "support/MeterHarness.h"
#include "support/RunProgram.h"
#include "support/TabOrder.h"

namespace records_test {
namespace {

// Runs Qt's events (the recorder's notices arrive as queued calls) until `done` holds; false
// after 10 s.
template <class Done>
bool ProcessUntil(Done done) {
  return QTest::qWaitFor(done, 10000);
}

// The settings file of the test's own folder.
void SettingsIn(const test::TempFolder& folder) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(folder.File("config")));
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsIn(folder_);
    location_.path = folder_.File("records.sqlite");
    std::string error;
    auto store = records::Store::Open(location_, error);
    ASSERT_NE(store, nullptr) << error;
    // 300 runs a minute apart, from 6 May 2024 10:00 (+03:00); serials 1, 2, 3 in turn.
    for (int i = 0; i < kRecords; ++i) {
      records::Record r = SampleRecord(SampleUid(i), 1 + i % 3, 1714978800000 + i * 60000LL);
      ASSERT_TRUE(store->Put(r, error)) << error;
    }
  }
  std::unique_ptr<JournalWindow> Window() {
    auto window = std::make_unique<JournalWindow>([this](records::Location& l, std::string&) {
      l = location_;
      return true;
    });
    window->Refresh();
    return window;
  }
  static constexpr int kRecords = 300;
  test::TempFolder folder_;
  records::Location location_;
};

TEST_F(Journal, OpensWithTheNewestFirstAndReadsTheRestAsItScrolls) {
  auto window = Window();
  EXPECT_EQ(window->Model().Total(), kRecords);
  EXPECT_EQ(window->Model().rowCount(), records::JournalModel::kPage);
  EXPECT_TRUE(window->Status()->text().startsWith(QString::fromUtf8("Записей: 300")))
      << window->Status()->text().toStdString();
  EXPECT_EQ(window->Model().At(0).started.Display(), "06.05.2024 14:59:00 UTC+03:00");
  window->show();
  window->Table()->scrollToBottom();
  ASSERT_TRUE(ProcessUntil([&] { return window->Model().rowCount() == kRecords; }));
}

// It opens wholly within the screen's available area (here 800x600, less than it would like),
// and where it was left the next time.
TEST_F(Journal, OpensWithinTheScreenAndWhereItWasLeft) {
  auto window = Window();
  window->show();
  const QRect area = window->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window->geometry())) << window->width() << "x" << window->height()
                                                 << " on " << area.width() << "x" << area.height();
  const QRect left(area.x() + 10, area.y() + 40, 770, 450);
  window->setGeometry(left);
  window->hide();
  window.reset();
  auto again = Window();
  EXPECT_EQ(again->geometry(), left);
}

TEST_F(Journal, FiltersBySerialAndDays) {
  auto window = Window();
  window->Serial()->setText("2");
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), kRecords / 3);
  for (int row = 0; row < window->Model().rowCount(); ++row)
    EXPECT_EQ(window->Model().At(row).serial, 2u);
  window->Serial()->clear();
  window->FromChecked()->setChecked(true);
  window->From()->setDate(QDate(2024, 5, 7));
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), 0);
  window->ToChecked()->setChecked(true);
  window->From()->setDate(QDate(2024, 5, 6));
  window->To()->setDate(QDate(2024, 5, 6));
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), kRecords);

  // The owner's name in any case, and the conclusion (the samples' correction was never
  // measured again: no conclusion).
  window->Owner()->setText(QString::fromUtf8("водоканал"));
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), kRecords);
  window->ConclusionChoice()->setCurrentIndex(1);  // "пригоден"
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), 0);
  window->ConclusionChoice()->setCurrentIndex(3);  // "без заключения"
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), kRecords);
  window->Owner()->setText(QString::fromUtf8("Теплосеть"));
  window->Refresh();
  EXPECT_EQ(window->Model().Total(), 0);
}

TEST_F(Journal, ARecordOpensInFullAndAChangeMakesAVersion) {
  auto window = Window();
  window->Table()->selectRow(0);
  window->OpenSelected();
  const std::vector<RecordWindow*> records = window->RecordWindows();
  ASSERT_EQ(records.size(), 1u);
  RecordWindow* record = records.front();
  const std::int64_t first = record->Shown()->id;
  EXPECT_EQ(first, window->Model().At(0).id);
  EXPECT_TRUE(record->Text()->toPlainText().contains(QString::fromUtf8("Итог: без заключения")));
  EXPECT_EQ(record->Charts()->Record(), record->Shown()->result) << "its charts beside it";
  EXPECT_TRUE(record->Tabs()->isTabEnabled(record->Tabs()->indexOf(record->Charts())));
  EXPECT_FALSE(record->Previous()->isEnabled());
  ASSERT_TRUE(record->Change()->isEnabled());

  records::LabData lab = record->Shown()->lab;
  lab.owner = "АО «Теплосеть»";
  ASSERT_TRUE(record->Amend(lab, "исправлен владелец"));
  EXPECT_EQ(record->Shown()->version, 2);
  EXPECT_EQ(record->Shown()->previous_id, first);
  EXPECT_TRUE(
      record->Text()->toPlainText().contains(QString::fromUtf8("Владелец СИ: АО «Теплосеть»")));
  EXPECT_TRUE(record->Previous()->isEnabled());
  // The journal shows the new version in the old one's place.
  ASSERT_TRUE(ProcessUntil([&] { return window->Model().At(0).version == 2; }));
  EXPECT_EQ(window->Model().Total(), kRecords);
  record->Previous()->click();
  EXPECT_EQ(record->Shown()->id, first);
  EXPECT_TRUE(
      record->Text()->toPlainText().contains(QString::fromUtf8("Владелец СИ: МУП «Водоканал»")));
  EXPECT_FALSE(record->Change()->isEnabled()) << "only the latest version changes";
}

// The journal closes, and a refresh closes its record windows, while a record's change dialog
// is open: each dialog goes once, with its record window.
TEST_F(Journal, ClosesWhileARecordsChangeDialogIsOpen) {
  auto window = Window();
  for (int opened = 0; opened < 2; ++opened) {
    window->Table()->selectRow(0);
    window->OpenSelected();
    ASSERT_EQ(window->RecordWindows().size(), 1u);
    window->RecordWindows().front()->Change()->click();
    ASSERT_NE(window->RecordWindows().front()->findChild<QDialog*>(), nullptr);
    if (opened == 0) {
      window->Refresh();
      EXPECT_TRUE(window->RecordWindows().size() == 1u) << "the same database: it stays open";
      location_.path = folder_.File("other.sqlite");
      window->Refresh();
      EXPECT_TRUE(window->RecordWindows().empty()) << "another database: it closes";
      location_.path = folder_.File("records.sqlite");
      window->Refresh();
    }
  }
  window.reset();
}

// Tab goes through each window of the records as it reads, along a row and then down, from
// group to group; and no field keeps the key for itself. The settings' registry tab has two
// modifications, whose lists in the table are made after the rest of the dialog.
TEST_F(Journal, TabFollowsTheReadingOrderInEveryWindow) {
  records::RegistrySettings registry;
  registry.modifications = {{7, true, false, "ZR-100-50-И"}, {8, false, true, "ZR-100-80"}};
  records::SaveRegistrySettings(registry);
  auto journal = Window();
  SettingsDialog settings;
  const auto record = [&] { return journal->RecordWindows().at(0); };
  const auto settings_tab = [&](int index) {
    return [&settings, index]() -> QWidget* {
      settings.Tabs()->setCurrentIndex(index);
      return &settings;
    };
  };
  const struct {
    const char* name;
    std::function<QWidget*()> open;
    std::size_t stops;  // every field and button of it
  } windows[] = {
      {"journal", [&]() -> QWidget* { return journal.get(); }, 15},
      {"record",
       [&]() -> QWidget* {
         journal->Table()->selectRow(0);
         journal->OpenSelected();
         return record();
       },
       6},
      {"change of a record",
       [&]() -> QWidget* {
         record()->Change()->click();
         return record()->findChild<QDialog*>();
       },
       12},
      {"settings: the laboratory", settings_tab(0), 12},
      {"settings: the registry", settings_tab(1), 22},
      {"settings: the database", settings_tab(2), 5},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    QWidget* window = w.open();
    ASSERT_NE(window, nullptr);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
    const std::vector<QWidget*> stops = test::TabStops(window);
    EXPECT_EQ(stops.size(), w.stops);
    const std::string order = test::ReadingOrderFault(stops);
    EXPECT_TRUE(order.empty()) << order;
    const std::string keys = test::TabKeyFault(stops);
    EXPECT_TRUE(keys.empty()) << keys;
  }
}

TEST_F(Journal, TheSelectedRecordsGiveAProtocolAndAnExport) {
  auto window = Window();
  QItemSelectionModel* selection = window->Table()->selectionModel();
  selection->clearSelection();
  for (int row : {2, 0})
    selection->select(window->Model().index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const std::vector<std::int64_t> ids = window->SelectedIds();
  ASSERT_EQ(ids, (std::vector<std::int64_t>{window->Model().At(0).id, window->Model().At(2).id}));

  ASSERT_TRUE(window->SaveProtocol(ids[0], QString::fromStdString(folder_.File("p.pdf"))))
      << window->Report().toStdString();
  EXPECT_EQ(test::ReadFile(folder_.File("p.pdf")).rfind("%PDF-", 0), 0u);

  ASSERT_TRUE(window->Export(records::ExportFormat::Csv, ids,
                             QString::fromStdString(folder_.File("journal.csv"))))
      << window->Report().toStdString();
  const std::string csv = test::ReadFile(folder_.File("journal.csv"));
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF\xD0\x97", 0), 0u) << "a byte order mark, then the header";
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, 3u) << csv;
  EXPECT_EQ(window->Report().toStdString(),
            "Выгружено записей: 2 в " + folder_.File("journal.csv") + ".");

  // No registry values entered yet: every record lacks some, none is exported.
  EXPECT_FALSE(window->Export(records::ExportFormat::Registry, ids,
                              QString::fromStdString(folder_.File("upload.xml"))));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("upload.xml")));
  const QString report = window->Report();
  EXPECT_TRUE(report.contains(QString::fromUtf8("Не выгружены:\nзапись %1: ").arg(ids[0])))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QString::fromUtf8("не задан номер типа СИ в Госреестре")))
      << report.toStdString();
}

// A record whose stored data cannot be read is left out of an export with its reason; the
// others are exported.
TEST_F(Journal, ADamagedRecordIsLeftOutOfTheExportWithItsReason) {
  std::int64_t damaged = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
    db.setDatabaseName(QString::fromStdString(location_.path));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(
        "INSERT INTO zrpov_records (uid, state, started_local, started_utc_ms, started_offset, "
        "link, zero, time, cancelled, port, device_path, program_version, host, process, lab, "
        "result, version, reason, overall) VALUES ('damaged', 'completed', "
        "'2024-05-07T10:00:00.000', 1715065200000, 10800, 'passed', 'passed', 'passed', 0, 1, "
        "'', '', '', '', '{}', '{\"port\": ', 1, '', 'passed')"))
        << q.lastError().text().toStdString();
    damaged = q.lastInsertId().toLongLong();
    db.close();
  }
  QSqlDatabase::removeDatabase("damage");
  auto window = Window();
  const std::int64_t good = window->Model().At(1).id;
  ASSERT_TRUE(window->Export(records::ExportFormat::Csv, {damaged, good},
                             QString::fromStdString(folder_.File("journal.csv"))))
      << window->Report().toStdString();
  EXPECT_EQ(window->Report().toStdString(),
            "Выгружено записей: 1 в " + folder_.File("journal.csv") + ".\nНе выгружены:\nзапись " +
                std::to_string(damaged) + ": данные записи повреждены и не читаются");
  EXPECT_NE(test::ReadFile(folder_.File("journal.csv")).find("\r\n" + std::to_string(good) + ";"),
            std::string::npos);
}

// Writes that wait in the spool for this database are counted in the journal's status line.
TEST_F(Journal, WritesWaitingInTheSpoolAreCounted) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string kept = old != nullptr ? old : "";
  ::setenv("XDG_DATA_HOME", folder_.File("data").c_str(), 1);
  std::string error;
  records::Spool spool(records::DataFolder(), location_);
  for (const char* uid : {"waiting-1", "waiting-2"})
    ASSERT_TRUE(spool.Keep({SampleRecord(uid, 5, 1715000000000), std::nullopt}, error)) << error;
  auto window = Window();
  const std::string status = window->Status()->text().toStdString();
  if (old != nullptr)
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_NE(status.find("Ждут записи в базу: 2 (запишутся при следующей поверке)"),
            std::string::npos)
      << status;
  EXPECT_EQ(window->Model().Total(), kRecords) << "not in the journal yet";
}

TEST_F(Journal, ARecordInProgressHasNoProtocol) {
  std::string error;
  records::Record going = SampleRecord("going", 9, 1715000000000, records::State::InProgress);
  ASSERT_TRUE(records::Store::Open(location_, error)->Put(going, error)) << error;
  auto window = Window();
  EXPECT_FALSE(window->SaveProtocol(going.id, QString::fromStdString(folder_.File("p.pdf"))));
  EXPECT_TRUE(window->Report().contains(QString::fromUtf8("поверка ещё идёт")))
      << window->Report().toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder_.File("p.pdf")));
}

// Another program's records (a bench on the same database) show without "Обновить", and the
// records the technician selected stay selected; a run in progress shows its meter's number
// once its meter was read.
TEST_F(Journal, FollowsOtherProgramsKeepingTheSelection) {
  auto window = Window();
  window->show();
  window->Table()->selectRow(2);
  const std::vector<std::int64_t> selected = window->SelectedIds();
  ASSERT_EQ(selected.size(), 1u);
  std::string error;
  auto other = records::Store::Open(location_, error);
  ASSERT_NE(other, nullptr) << error;
  records::Record going = SampleRecord("going", 9, 1715000000000, records::State::InProgress);
  // Its link check found meter 9; the readout before it is all the record has yet.
  going.result = SampleRecord("done", 9, 1715000000000).result;
  going.result.device_read = false;
  ASSERT_TRUE(other->Put(going, error)) << error;
  window->Follow();
  EXPECT_EQ(window->Model().Total(), kRecords + 1);
  EXPECT_EQ(window->Model().At(0).id, going.id);
  EXPECT_EQ(window->Model().At(0).serial, std::nullopt) << "its meter is not read yet";
  EXPECT_EQ(window->SelectedIds(), selected);
  EXPECT_TRUE(window->Status()->text().startsWith(QString::fromUtf8("Записей: 301")))
      << window->Status()->text().toStdString();
  // The meter was read: the same run, still in progress, with its number.
  going.result.device_read = true;
  ASSERT_TRUE(other->Put(going, error)) << error;
  ASSERT_TRUE(ProcessUntil([&] { return window->Model().At(0).serial == 9u; }))
      << "within " << JournalWindow::kFollowMs << " ms, by itself";
  EXPECT_EQ(window->Model().At(0).overall, records::Overall::InProgress);
  EXPECT_EQ(window->Model().Total(), kRecords + 1);
  EXPECT_EQ(window->SelectedIds(), selected);
}

// The journal checks the chain of hashes when it opens, without waiting for it, and says plainly
// when a record was changed behind its back; "Утвердить…" signs a record off as a new version.
TEST_F(Journal, SaysPlainlyWhenARecordWasChangedAndApprovesARecord) {
  const auto T = [](const char* text) { return QString::fromUtf8(text); };
  {
    auto window = Window();
    window->AwaitIntegrity();
    EXPECT_TRUE(window->Integrity()->text().contains(T("изменений нет (версий: 300)")))
        << window->Integrity()->text().toStdString();
    EXPECT_TRUE(window->Approve(2, T("Петров П. П.")));
    EXPECT_EQ(window->Report(), T("Запись 2 утверждена: Петров П. П. (новая версия — запись 301)"));
    EXPECT_FALSE(window->Approve(2, T("Сидоров")));
    EXPECT_TRUE(window->Report().contains(T("не утверждена"))) << window->Report().toStdString();
  }
  // With the sqlite3 tool, as someone with the file could.
  const test::ProgramOutcome tool =
      test::RunProgram({"sqlite3", location_.path,
                        "DROP TRIGGER zrpov_records_keep; DROP TRIGGER zrpov_records_no_delete; "
                        "UPDATE zrpov_records SET overall = 'passed' WHERE id = 7;"});
  ASSERT_EQ(tool.status, 0) << tool.err;
  auto window = Window();
  window->AwaitIntegrity();
  const QString said = window->Integrity()->text();
  EXPECT_TRUE(said.contains(T("Внимание: записи изменены вне программы — запись 7 не совпадает")))
      << said.toStdString();
  EXPECT_TRUE(window->Integrity()->isVisibleTo(window.get()));
}

TEST(JournalTrouble, ADatabaseThatCannotBeOpenedShowsWhy) {
  test::TempFolder folder;
  std::ofstream(folder.File("blocked")) << "not a folder";
  JournalWindow window([&](records::Location& l, std::string&) {
    l.path = folder.File("blocked/records.sqlite");
    return true;
  });
  window.Refresh();
  EXPECT_EQ(window.Model().rowCount(), 0);
  EXPECT_TRUE(window.Status()->text().startsWith(QString::fromUtf8("Журнал недоступен: ")))
      << window.Status()->text().toStdString();
  JournalWindow refused([](records::Location&, std::string& error) {
    error = "the records database setting: bad port '70000'";
    return false;
  });
  refused.Refresh();
  EXPECT_EQ(refused.Status()->text().toStdString(),
            "the records database setting: bad port '70000'");
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { SettingsIn(folder_); }
  test::TempFolder folder_;
};

TEST_F(Settings, SavedOnlyWhenEveryFieldReads) {
  SettingsDialog dialog;
  dialog.Form()->Organisation()->setText("ООО «Метрология»");
  dialog.Form()->Owner()->setText("МУП «Водоканал»");
  dialog.Form()->Kind()->setCurrentIndex(2);
  dialog.Form()->Temperature()->setText("двадцать");
  dialog.accept();
  EXPECT_FALSE(dialog.Problem()->isHidden());
  EXPECT_EQ(records::LoadLabData(), records::LabData{}) << "nothing saved";

  dialog.Form()->Temperature()->setText("20,5");
  dialog.Database()->setText("postgresql://lab:secret@db/zrpov");
  dialog.accept();
  EXPECT_TRUE(dialog.Problem()->text().contains("PGPASSWORD"));
  EXPECT_EQ(records::LoadDatabaseSetting(), "");

  dialog.Database()->setText("postgresql://lab@db/zrpov");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  records::LabData lab = records::LoadLabData();
  EXPECT_EQ(lab.organisation, "ООО «Метрология»");
  EXPECT_EQ(lab.owner, "МУП «Водоканал»");
  EXPECT_EQ(lab.kind, records::VerificationKind::Periodic);
  EXPECT_EQ(lab.conditions.temperature_c, 20.5);
  EXPECT_EQ(records::LoadDatabaseSetting(), "postgresql://lab@db/zrpov");
  // Opened again, it shows what was saved.
  SettingsDialog again;
  records::LabData shown;
  std::string error;
  ASSERT_TRUE(again.Form()->Get(shown, error)) << error;
  EXPECT_EQ(shown, lab);
  EXPECT_EQ(again.Database()->text().toStdString(), "postgresql://lab@db/zrpov");
}

// Texts a protocol cannot show and conditions no laboratory measures are refused; texts are
// kept trimmed, and an owner of blanks and direction marks is no owner.
TEST_F(Settings, TextsAndConditionsAreCheckedAsTheyAreEntered) {
  const struct {
    const char* name;
    QLineEdit* (LabDataForm::*field)() const;
    QString text;
    const char* problem;
  } refused[] = {
      {"control", &LabDataForm::Owner, QString::fromUtf8("МУП\tВодоканал"),
       "владелец СИ: управляющий символ в тексте"},
      {"override", &LabDataForm::Organisation, QString::fromUtf8("ООО \u202Eакшамор"),
       "организация: управляющий символ в тексте"},
      {"humidity", &LabDataForm::Humidity, "-1e308", "влажность вне пределов (от 0 до 100 %)"},
      {"temperature", &LabDataForm::Temperature, "150", "температура вне пределов"},
  };
  for (const auto& c : refused) {
    SettingsDialog dialog;
    (dialog.Form()->*c.field)()->setText(c.text);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
    EXPECT_TRUE(dialog.Problem()->text().contains(QString::fromUtf8(c.problem)))
        << c.name << ": " << dialog.Problem()->text().toStdString();
    EXPECT_EQ(records::LoadLabData(), records::LabData{}) << c.name << ": nothing saved";
  }
  SettingsDialog dialog;
  EXPECT_EQ(dialog.Form()->Owner()->maxLength(), static_cast<int>(records::kMaxOwner));
  dialog.Form()->Owner()->setText(QString::fromUtf8(" \u200F\u00A0"));
  dialog.Form()->Organisation()->setText(QString::fromUtf8("  ООО «Метрология»\u200E"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Problem()->text().toStdString();
  EXPECT_EQ(records::LoadLabData().owner, "");
  EXPECT_EQ(records::LoadLabData().organisation, "ООО «Метрология»");
}

TEST_F(Settings, TheRegistryValuesAreSavedWhenTheSignCipherIsCyrillic) {
  SettingsDialog dialog;
  RegistryForm* registry = dialog.Registry();
  registry->TypeNumber()->setText("12345-67");
  registry->AddModification({7, true, false, "ZR-100-50-И"});
  registry->Standards()->setPlainText("11111-22\n\n33333-44\n");
  registry->Auxiliary()->setPlainText("22222-01; 1234\n22222-02");
  registry->SignCipher()->setText("ABC");  // Latin letters
  dialog.accept();
  EXPECT_FALSE(dialog.Problem()->isHidden());
  EXPECT_TRUE(dialog.Problem()->text().contains(QString::fromUtf8("шифр")))
      << dialog.Problem()->text().toStdString();
  EXPECT_EQ(dialog.Tabs()->currentIndex(), 1) << "the tab at fault";
  EXPECT_EQ(records::LoadRegistrySettings(), records::RegistrySettings{}) << "nothing saved";

  registry->SignCipher()->setText("АБВ");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Problem()->text().toStdString();
  records::RegistrySettings expected;
  expected.type_number = "12345-67";
  expected.modifications = {{7, true, false, "ZR-100-50-И"}};
  expected.sign_cipher = "АБВ";
  expected.reference_standards = {"11111-22", "33333-44"};
  expected.auxiliary = {{"22222-01", "1234"}, {"22222-02", ""}};
  EXPECT_EQ(records::LoadRegistrySettings(), expected);
  SettingsDialog again;
  records::RegistrySettings shown;
  std::string error;
  ASSERT_TRUE(again.Registry()->Get(shown, error)) << error;
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(again.Registry()->Modifications()->rowCount(), 1);
}

// "Выгружать только утверждённые записи": kept by "OK", and then the journal's export leaves out
// every record nobody approved, saying how many.
TEST_F(Journal, TheApprovedOnlyChoiceIsKeptAndLeavesOutRecordsWithoutASignOff) {
  SettingsDialog dialog;
  EXPECT_FALSE(dialog.ApprovedOnly()->isChecked()) << "off until chosen";
  dialog.ApprovedOnly()->setChecked(true);
  dialog.accept();
  ASSERT_TRUE(records::ExportApprovedOnly());
  EXPECT_TRUE(SettingsDialog().ApprovedOnly()->isChecked());

  auto window = Window();
  const std::vector<std::int64_t> ids = {window->Model().At(0).id, window->Model().At(1).id};
  EXPECT_FALSE(window->Export(records::ExportFormat::Csv, ids,
                              QString::fromStdString(folder_.File("journal.csv"))));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("journal.csv")));
  EXPECT_TRUE(window->Report().contains(
      QString::fromUtf8("Не утверждены и потому не выгружены записей: 2")))
      << window->Report().toStdString();
}

// The means' table: entries added by keyboard and button, a date typed as the technician reads it,
// a date that does not read refused on its tab, each bench's choice kept.
TEST_F(Settings, TheMeansAreEnteredInATableWithTheChoiceOfEachBench) {
  SettingsDialog dialog;
  MeansForm* form = dialog.Means();
  QTableWidget* table = form->Table();
  EXPECT_EQ(table->rowCount(), 0);
  form->AddEntry({});
  const char* typed[] = {"Частотомер Ч3-85/3", " 4711 ", "12345-67", "С-АБ/1", "31.02.2027"};
  for (int column = 0; column < 5; ++column)
    table->item(0, column)->setText(QString::fromUtf8(typed[column]));
  table->setCurrentCell(0, 5);
  QTest::keyClick(table, Qt::Key_Space);  // "Окно"
  form->AddEntry({});                     // left empty: dropped
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Problem()->text().contains(
      QString::fromUtf8("Средства поверки: строка 1, действительно до: не дата")))
      << dialog.Problem()->text().toStdString();
  EXPECT_EQ(dialog.Tabs()->currentIndex(), 3) << "the tab at fault";
  EXPECT_TRUE(records::LoadMeans().empty()) << "nothing saved";

  table->item(0, 4)->setText("1.2.2027");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Problem()->text().toStdString();
  const std::vector<records::LaboratoryMeans> expected = {
      {{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/1", "2027-02-01"}, true, false}};
  EXPECT_EQ(records::LoadMeans(), expected);
  SettingsDialog again;
  EXPECT_EQ(again.Means()->Table()->item(0, 4)->text().toStdString(), "01.02.2027");
  std::vector<records::LaboratoryMeans> shown;
  std::string error;
  ASSERT_TRUE(again.Means()->Get(shown, error)) << error;
  EXPECT_EQ(shown, expected);
}

// The last run's protocol, saved from the window's menu: none before a run; after one, its
// record's protocol.
TEST(WindowRuns, TheLastRunsProtocolIsSaved) {
  test::TempFolder folder;
  SettingsIn(folder);
  ::setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  test::MeterHarness h;
  Options options;
  options.records = folder.File("records.sqlite");
  WindowRecords records(h.Form(), options, "1.2.3", [](int) { return "COM1 of the test"; });
  std::string error;
  EXPECT_FALSE(records.WriteLastProtocol(folder.File("p.pdf"), error));
  EXPECT_EQ(error, "в этом окне ещё не было поверки");
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(records.WriteLastProtocol(folder.File("p.pdf"), error)) << error;
  EXPECT_EQ(test::ReadFile(folder.File("p.pdf")).rfind("%PDF-", 0), 0u);
}

// Answers the question box that will come up with the button captioned `answer`; what it said,
// once answered.
class BoxAnswer {
 public:
  explicit BoxAnswer(QString answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text_ = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text().remove('&') == answer_) button->click();
      timer_.stop();
    });
    timer_.start();
  }
  const QString& Text() const { return text_; }

 private:
  QString answer_;
  QString text_;
  QTimer timer_;
};

// A reference means chosen for the window and past its validity: "Поверка" first asks. Stopped,
// no run starts; gone on, the run is recorded with a copy of the means and the PC clock, and
// concludes nothing.
TEST(WindowRuns, AskBeforeARunWithAnExpiredMeansWhichThenConcludesNothing) {
  struct Case {
    const char* answer;
    bool runs;
  };
  for (const Case c : {Case{"Остановить", false}, Case{"Продолжить", true}}) {
    test::TempFolder folder;
    SettingsIn(folder);
    ::setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
    const records::MeansEntry expired{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/1",
                                      "2020-01-31"};
    const records::MeansEntry valid{"Термогигрометр ИВА-6Н", "1234", "", "", ""};
    const records::MeansEntry bench_only{"Секундомер", "17", "", "", "2020-01-31"};
    records::SaveMeans({{expired, true, false}, {valid, true, true}, {bench_only, false, true}});
    test::MeterHarness h;
    Options options;
    options.records = folder.File("records.sqlite");
    WindowRecords records(h.Form(), options, "1.2.3", [](int) { return "COM1 of the test"; });
    h.Stages(true, true);
    BoxAnswer answer(QString::fromUtf8(c.answer));
    ASSERT_TRUE(h.Verify()) << c.answer;
    EXPECT_TRUE(answer.Text().contains(
        QString::fromUtf8("«Частотомер Ч3-85/3, зав. № 4711» — действительно до 31.01.2020")))
        << answer.Text().toStdString();
    EXPECT_FALSE(answer.Text().contains(QString::fromUtf8("Секундомер")))
        << "a means chosen for the bench only";
    EXPECT_EQ(h.Form().LastRecord().has_value(), c.runs) << c.answer;
    if (!c.runs) continue;
    std::string error;
    // Waits until the recorder has stored the run; its protocol comes with it.
    ASSERT_TRUE(records.WriteLastProtocol(folder.File("p.pdf"), error)) << error;
    records::Location where;
    where.path = options.records;
    auto store = records::Store::Open(where, error);
    ASSERT_NE(store, nullptr) << error;
    auto record = store->Get(1, error);  // the first record of a new database
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->result.time.verdict, verification::Verdict::Passed);
    EXPECT_EQ(record->lab.means_entries, (std::vector<records::MeansEntry>{expired, valid}));
    EXPECT_EQ(record->lab.pc_clock, (records::PcClockState{true, 0, 0})) << "virtual time";
    EXPECT_EQ(record->overall(), records::Overall::NoConclusion);
    EXPECT_STREQ(records::OverallText(record->overall()), "без заключения");
  }
}

// On the bench, "Поверка всех" asks once for every panel it would start: stopped, none starts;
// gone on, each panel runs and, as its record, concludes nothing. A means chosen for the window
// only is no concern of the bench.
TEST(BenchRuns, AskOnceForEveryPanelBeforeRunsWithAnExpiredMeans) {
  test::TempFolder folder;
  SettingsIn(folder);
  ::setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  records::SaveMeans({{{"Секундомер СОСпр-2б", "17", "", "", "2020-01-31"}, false, true},
                      {{"Частотомер Ч3-85/3", "4711", "", "", "2020-01-31"}, true, false}});
  bench_test::SimBench bench({{1, meter::DefaultProfile()}, {2, meter::DefaultProfile()}});
  Options options;
  options.records = folder.File("records.sqlite");
  BenchRecords records(
      options, "1.2.3", [](int port) { return "COM" + std::to_string(port) + " of the test"; },
      [](const std::string&, const records::Notice&) {});
  records.Attach(bench.GetBench());
  std::vector<std::string> asked;
  bool go_on = false;
  records.AskBeforeRun([&](const std::string& warning) {
    asked.push_back(warning);
    return go_on;
  });
  EXPECT_EQ(bench.GetBench().VerifyAll(), 0) << "stopped";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("«Секундомер СОСпр-2б, зав. № 17» — действительно до 31.01.2020"),
            std::string::npos)
      << asked[0];
  EXPECT_EQ(asked[0].find("Частотомер"), std::string::npos) << asked[0];
  go_on = true;
  bench.VerifyAll();
  EXPECT_EQ(asked.size(), 2u) << "one question for both panels";
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(bench.Panel(i).Passed()) << "panel " << i;
    EXPECT_EQ(bench.Panel(i).ConclusionText(), "Заключение: без заключения") << "panel " << i;
  }
  bench.GetBench().RemoveAllPanels();  // their records are finished before the records go
}

// The window's runs are recorded; when the database is away a notice says so, without taking the
// focus, and the run goes on as ever.
TEST(WindowRuns, AreRecordedAndTroubleShowsANotice) {
  test::TempFolder folder;
  SettingsIn(folder);
  ::setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  std::ofstream(folder.File("blocked")) << "not a folder";
  test::MeterHarness h;
  Options options;
  options.records = folder.File("blocked/records.sqlite");
  WindowRecords records(h.Form(), options, "1.2.3",
                        [](int port) { return "COM" + std::to_string(port) + " of the test"; });
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(ProcessUntil([&] { return records.Notice() != nullptr; }));
  EXPECT_TRUE(records.Notice()->isVisible());
  EXPECT_TRUE(records.Notice()->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(records.Notice()->text().contains(QString::fromUtf8("будет записана в базу позже")));
  EXPECT_EQ(h.Form().LastRecord()->link, verification::Verdict::Passed);
  std::string error;
  EXPECT_FALSE(records.WriteLastProtocol(folder.File("p.pdf"), error));
  EXPECT_EQ(error.rfind("запись последней поверки ещё не сохранена в журнале", 0), 0u) << error;

  h.Click(h.Form().N5);
  ASSERT_NE(records.Journal(), nullptr);
  EXPECT_TRUE(records.Journal()->isVisible());
  EXPECT_EQ(records.Journal()->Model().rowCount(), 0);

  std::filesystem::remove(folder.File("blocked"));
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(ProcessUntil([&] { return records.Journal()->Model().Total() == 2; }));
  EXPECT_TRUE(records.Notice()->text().contains(QString::fromUtf8("Отложенные записи")));
  records::Location where;
  where.path = folder.File("blocked/records.sqlite");
  auto store = records::Store::Open(where, error);
  ASSERT_NE(store, nullptr) << error;
  auto first = store->Get(records.Journal()->Model().At(1).id, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->place.device_path, "COM1 of the test");
  EXPECT_EQ(first->place.program_version, "1.2.3");
  EXPECT_EQ(first->state, records::State::Completed);
}

}  // namespace
}  // namespace records_test
