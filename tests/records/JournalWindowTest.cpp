// The journal window, a record's window and "Настройки" on Qt's offscreen platform; and the
// window's runs recorded, with trouble shown in a notice.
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
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "records/Backends.h"
#include "records/Settings.h"
#include "shell/JournalWindow.h"
#include "shell/LabDataForm.h"
#include "shell/RecordWindow.h"
#include "shell/SettingsDialog.h"
#include "shell/WindowRecords.h"
#include "support/MeterHarness.h"

namespace records_test {
namespace {

// Runs Qt's events (the recorder's notices arrive as queued calls) until `done` holds; false
// after 10 s.
template <class Done>
bool ProcessUntil(Done done) {
  return QTest::qWaitFor(done, 10000);
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    location_.path = folder_ / "records.sqlite";
    std::string error;
    auto store = records::Store::Open(location_, error);
    ASSERT_NE(store, nullptr) << error;
    // 300 runs a minute apart, from 6 May 2024 10:00 (+03:00); serials 1, 2, 3 in turn.
    for (int i = 0; i < kRecords; ++i) {
      records::Record r =
          SampleRecord("r" + std::to_string(i), 1 + i % 3, 1714978800000 + i * 60000LL);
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
  TempFolder folder_;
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
}

TEST_F(Journal, ARecordOpensInFullAndAChangeMakesAVersion) {
  auto window = Window();
  window->Table()->selectRow(0);
  window->OpenSelected();
  QList<RecordWindow*> records = window->findChildren<RecordWindow*>();
  ASSERT_EQ(records.size(), 1);
  RecordWindow* record = records.front();
  const std::int64_t first = record->Shown()->id;
  EXPECT_EQ(first, window->Model().At(0).id);
  EXPECT_TRUE(record->Text()->toPlainText().contains(QString::fromUtf8("Итог: пройдена")));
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

TEST(JournalTrouble, ADatabaseThatCannotBeOpenedShowsWhy) {
  TempFolder folder;
  std::ofstream(folder / "blocked") << "not a folder";
  JournalWindow window([&](records::Location& l, std::string&) {
    l.path = folder / "blocked/records.sqlite";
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
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder_.Path().string()));
  }
  TempFolder folder_;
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

// The window's runs are recorded; when the database is away a notice says so, without taking the
// focus, and the run goes on as ever.
TEST(WindowRuns, AreRecordedAndTroubleShowsANotice) {
  TempFolder folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(folder / "config"));
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  std::ofstream(folder / "blocked") << "not a folder";
  test::MeterHarness h;
  Options options;
  options.records = folder / "blocked/records.sqlite";
  WindowRecords records(h.Form(), options, "1.2.3",
                        [](int port) { return "COM" + std::to_string(port) + " of the test"; });
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(ProcessUntil([&] { return records.Notice() != nullptr; }));
  EXPECT_TRUE(records.Notice()->isVisible());
  EXPECT_TRUE(records.Notice()->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(records.Notice()->text().contains(QString::fromUtf8("будет записана в базу позже")));
  EXPECT_EQ(h.Form().LastRecord()->link, verification::Verdict::Passed);

  h.Click(h.Form().N4);
  ASSERT_NE(records.Journal(), nullptr);
  EXPECT_TRUE(records.Journal()->isVisible());
  EXPECT_EQ(records.Journal()->Model().rowCount(), 0);

  std::filesystem::remove(folder / "blocked");
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(ProcessUntil([&] { return records.Journal()->Model().Total() == 2; }));
  EXPECT_TRUE(records.Notice()->text().contains(QString::fromUtf8("Отложенные записи")));
  records::Location where;
  where.path = folder / "blocked/records.sqlite";
  std::string error;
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
