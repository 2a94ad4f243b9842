// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's settings as QSettings keeps them, and where records go.
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <fstream>

#include "records/store/Settings.h"
#include "support/TempFolder.h"

namespace records_test {
namespace {

// Gives each test its own settings folder, so nothing one test saves can be read by another and
// the user's real settings stay untouched. Tests save through the records functions and load
// again, or write the file directly through QSettings or a stream to give the loaders values that
// the save functions would not produce.
class Settings : public ::testing::Test {
 protected:
  // The settings file of this test only.
  void SetUp() override {
    // setPath is process-wide and acts only on QSettings objects made after it, so it has to run
    // before the test's first load or save. The file then lies at zrpov/zrpov.conf inside this
    // folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder_.Path().string()));
  }
  test::TempFolder folder_;
};

TEST_F(Settings, LaboratoryDataReadBackAsSaved) {
  EXPECT_EQ(records::LoadLabData(), records::LabData{}) << "nothing entered yet";
  records::LabData lab;
  lab.organisation = "ООО «Метрология», г. Тверь";
  lab.verifier = "Иванов И. И.";
  lab.owner = "МУП «Водоканал»";
  lab.methodology = "МП 123-2024";
  lab.kind = records::VerificationKind::Periodic;
  // The second entry holds a comma, so the list would come back with three entries if it were
  // joined and split at commas.
  lab.means = {"Часы ПК", "Термогигрометр ИВА-6, зав. № 1, 2"};
  // A negative, a fractional and a whole number must all come back equal, without rounding.
  lab.conditions = {-0.5, 99.991, 100};
  records::SaveLabData(lab);
  EXPECT_EQ(records::LoadLabData(), lab);
  // The second save goes over the first one's file, so the cleared conditions and kind have to
  // replace the old values; skipping unset values on saving would bring the old ones back.
  lab.conditions = {};
  lab.kind = records::VerificationKind::Unset;
  records::SaveLabData(lab);
  EXPECT_EQ(records::LoadLabData(), lab) << "conditions cleared";
}

TEST_F(Settings, RegistryValuesReadBackAsSaved) {
  EXPECT_EQ(records::LoadRegistrySettings(), records::RegistrySettings{}) << "nothing entered yet";
  records::RegistrySettings r;
  r.type_number = "12345-67";
  // The comma inside the second name must not split it, and the two flags differ in each row so
  // that swapping them would show.
  r.modifications = {{7, true, false, "ZR-100-50-И"}, {12, false, true, "ZR-100-200, RS485"}};
  r.sign_cipher = "АБВ";
  r.default_owner = "ООО «Заказчик», г. Тверь";
  r.default_methodology = "МП 208-015-2024";
  r.default_kind = records::VerificationKind::Primary;
  r.sign_in_passport = false;
  r.sign_on_instrument = true;
  r.interval_years = 4;
  r.date_with_offset = true;
  r.reference_standards = {"11111-22", "33333-44"};
  r.unit_standards = {"3.1.ZZZ.0001.2020"};
  // An entry with an empty second text is still an entry and has to keep its place.
  r.auxiliary = {{"22222-01", "1234"}, {"22222-02", ""}};
  r.measured_errors_as_info = false;
  r.attach_protocol = true;
  records::SaveRegistrySettings(r);
  EXPECT_EQ(records::LoadRegistrySettings(), r);
  // A shorter table leaves no row of the longer one behind.
  r.modifications.pop_back();
  // The modifications shrink from two rows to one and the auxiliary list from two to none, so both
  // a shorter and an empty table are written over a longer one.
  r.auxiliary.clear();
  r.default_kind = records::VerificationKind::Unset;
  records::SaveRegistrySettings(r);
  EXPECT_EQ(records::LoadRegistrySettings(), r);
  EXPECT_EQ(records::LoadLabData(), records::LabData{}) << "the laboratory data stay apart";
}

// The kinds go into zrpov.conf as their words, so that a file an earlier program wrote reads as
// it did; a word the program does not know reads as no kind.
TEST_F(Settings, KindsAreKeptAsTheirWords) {
  records::LabData lab;
  lab.kind = records::VerificationKind::Primary;
  records::SaveLabData(lab);
  records::RegistrySettings r;
  r.default_kind = records::VerificationKind::Periodic;
  records::SaveRegistrySettings(r);
  // Opens the same organisation and application as the records functions use, to see the stored
  // words themselves and not what the loaders make of them.
  QSettings file(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
  EXPECT_EQ(file.value("run/kind").toString().toStdString(), "первичная");
  EXPECT_EQ(file.value("registry/default_kind").toString().toStdString(), "периодическая");
  // The English word is accepted on reading too, although saving writes the Russian one.
  file.setValue("run/kind", "periodic");
  file.setValue("registry/default_kind", "годовая");
  // Writes the changed values out before the loaders read them.
  file.sync();
  EXPECT_EQ(records::LoadLabData().kind, records::VerificationKind::Periodic);
  EXPECT_EQ(records::LoadRegistrySettings().default_kind, records::VerificationKind::Unset);
}

TEST_F(Settings, TheOptionWinsOverTheSettingWhichWinsOverTheDefault) {
  ::setenv("XDG_DATA_HOME", folder_.File("data").c_str(), 1);
  // One Location is reused for every call, so each check after a successful call shows what that
  // call put in it.
  records::Location l;
  std::string error;
  // An empty option means that none was given. With no setting saved either, the path comes from
  // XDG_DATA_HOME set above.
  ASSERT_TRUE(records::ChooseLocation("", l, error));
  EXPECT_EQ(l.path, folder_.File("data/zrpov/records.sqlite"));
  records::SaveDatabaseSetting("postgresql://lab@db/zrpov");
  ASSERT_TRUE(records::ChooseLocation("", l, error));
  EXPECT_EQ(l.kind, records::Location::Kind::PostgreSQL);
  // The PostgreSQL setting is still saved here, and the option's path wins over it.
  ASSERT_TRUE(records::ChooseLocation("/srv/bench.sqlite", l, error));
  EXPECT_EQ(l.path, "/srv/bench.sqlite");
  // This differs from the address accepted above by its password, and choosing it fails. The save
  // itself reports nothing; the error comes from ChooseLocation and must begin by naming the
  // setting as its source, which rfind at position 0 checks.
  records::SaveDatabaseSetting("postgresql://lab:pw@db/zrpov");
  EXPECT_FALSE(records::ChooseLocation("", l, error));
  EXPECT_EQ(error.rfind("the records database setting: ", 0), 0u) << error;
}

// A settings file edited by hand: what may not enter a record is named at the program's start
// and left out of the laboratory data a run records.
TEST_F(Settings, ValuesThatMayNotEnterARecordAreNamedAndLeftOut) {
  struct Case {
    const char* key;
    QString value;
    const char* problem;
  };
  // One value for each kind of refusal: a number out of range, a text that is no number, a text of
  // 10000 characters where 200 are allowed, and a control character inside a name.
  const Case cases[] = {
      {"run/humidity", "-1e308", "humidity: -1e+308 % is out of range (0 to 100)"},
      {"run/temperature", "warm", "run/temperature in "},
      {"run/owner", QString(10000, QLatin1Char('x')), "owner: is longer than 200 characters"},
      {"laboratory/verifier", QString::fromUtf8("Иванов\x1bИ."),
       "verifier: holds a control character"},
  };
  for (const Case& c : cases) {
    {
      // The block destroys this object before the loaders run, which writes its values to the
      // file.
      QSettings s(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
      // Removes the previous case's bad value, so that the problem found below can only come from
      // this one.
      s.clear();
      // A good value beside the bad one: leaving out one value must not cost the others.
      s.setValue("laboratory/organisation", QString::fromUtf8("ООО «Метрология»"));
      s.setValue(c.key, c.value);
    }
    const std::string problem = records::SettingsProblem();
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.key << ": " << problem;
    EXPECT_NE(problem.find("zrpov.conf"), std::string::npos) << problem;
    const records::LabData lab = records::LoadLabData();
    // All four checks run for every case; a key the case did not set is empty anyway, so the check
    // that counts is the one for the case's own key.
    EXPECT_EQ(lab.organisation, "ООО «Метрология»") << c.key;
    EXPECT_EQ(lab.owner, "") << c.key;
    EXPECT_EQ(lab.verifier, "") << c.key;
    EXPECT_EQ(lab.conditions, records::Conditions{}) << c.key;
  }
  // The temporary is destroyed at the end of the statement, so the cleared file is in place for
  // the next line, where an empty string means no problem.
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov").clear();
  EXPECT_EQ(records::SettingsProblem(), "");
}

TEST_F(Settings, TextsAreTrimmedAsTheyAreRead) {
  {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
    // A right-to-left mark and a no-break space between ordinary spaces: trimming has to know more
    // than ASCII blanks to leave nothing here.
    s.setValue("run/owner", QString::fromUtf8(" \u200F\u00A0 "));
    s.setValue("laboratory/verifier", QString::fromUtf8("  Иванов И. И.\t"));
  }
  // The tab after the verifier's name is a control character, yet no problem is named: texts are
  // trimmed before they are judged.
  EXPECT_EQ(records::SettingsProblem(), "");
  const records::LabData lab = records::LoadLabData();
  EXPECT_EQ(lab.owner, "") << "an owner of blanks is no owner";
  EXPECT_EQ(lab.verifier, "Иванов И. И.");
}

// A file written by hand, with commas outside quotes: each text is kept whole.
TEST_F(Settings, TextsWithCommasWrittenByHandAreKeptWhole) {
  const std::string file = folder_.File("zrpov/zrpov.conf");
  // An output stream does not make folders, so the folder has to exist before the file is written.
  std::filesystem::create_directories(folder_.File("zrpov"));
  std::ofstream(file, std::ios::binary) << "[laboratory]\n"
                                           "organisation=ООО «Метрология», г. Тверь\n"
                                           "verifier=Иванова М. П., инженер\n"
                                           "[run]\n"
                                           "owner=\"МУП «Водоканал», цех 2\"\n";
  EXPECT_EQ(records::SettingsProblem(), "");
  // QSettings takes an unquoted comma as a list separator and hands over two strings for the first
  // two values. The loader has to put them together again with the comma and the space; the quoted
  // owner arrives whole.
  const records::LabData lab = records::LoadLabData();
  EXPECT_EQ(lab.organisation, "ООО «Метрология», г. Тверь");
  EXPECT_EQ(lab.verifier, "Иванова М. П., инженер");
  EXPECT_EQ(lab.owner, "МУП «Водоканал», цех 2");
}

// The laboratory's means read back with the choice of each bench; an entry the file holds with a
// text that may not enter a record, or a date that does not read, is named at the start and left
// out.
TEST_F(Settings, MeansEntriesReadBackWithTheChoiceOfEachBench) {
  EXPECT_TRUE(records::LoadMeans().empty()) << "nothing entered yet";
  const records::MeansEntry counter{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/1",
                                    "2027-02-01"};
  const records::MeansEntry watch{"Секундомер СОСпр-2б", "17", "", "", ""};
  const records::MeansEntry hygrometer{"Термогигрометр ИВА-6Н", "1234", "", "", "2026-01-31"};
  // The first flag chooses the entry for the window and the second for the bench. The three rows
  // cover both, bench only and window only, so each station must get a different pair, in the
  // list's order.
  const std::vector<records::LaboratoryMeans> means = {
      {counter, true, true}, {watch, false, true}, {hygrometer, true, false}};
  records::SaveMeans(means);
  EXPECT_EQ(records::LoadMeans(), means);
  EXPECT_EQ(records::ChosenMeans(records::Station::Window),
            (std::vector<records::MeansEntry>{counter, hygrometer}));
  EXPECT_EQ(records::ChosenMeans(records::Station::Bench),
            (std::vector<records::MeansEntry>{counter, watch}));
  // Leaves only the stopwatch entry, which is also the one that the cases below spoil.
  records::SaveMeans({means[1]});
  EXPECT_EQ(records::LoadMeans(), std::vector<records::LaboratoryMeans>{means[1]})
      << "no entry of the longer list stays behind";
  EXPECT_EQ(records::SettingsProblem(), "");

  struct Case {
    const char* key;
    QString value;
    const char* problem;
  };
  // The second date has the right form but names a day that does not exist, so checking the
  // pattern alone would let it through.
  const Case refused[] = {
      {"valid_until", "01.02.2027", "valid_until: '01.02.2027' is not a date YYYY-MM-DD"},
      {"valid_until", "2027-02-30", "is not a date"},
      {"certificate", QString::fromUtf8("С-АБ\x07"), "certificate: holds a control character"},
  };
  for (const Case& c : refused) {
    {
      QSettings s(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
      // Array entries in QSettings count from 1, so this changes a field of the only entry. The
      // file is not cleared between the cases: the bad date of the second is still there in the
      // third, and the certificate must be named all the same.
      s.setValue(QString("laboratory/means_entries/1/") + c.key, c.value);
    }
    const std::string problem = records::SettingsProblem();
    EXPECT_NE(problem.find("laboratory/means_entries/1/"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.key << ": " << problem;
    // A single bad field drops the whole entry, not just that field.
    EXPECT_TRUE(records::LoadMeans().empty()) << c.key;
  }
}

TEST(LabDataForRun, NamesThePcClockOnce) {
  records::LabData lab;
  // With no means entered the run still names the PC clock.
  EXPECT_EQ(records::ForRun(lab).means, std::vector<std::string>{records::kPcClock});
  // The clock is already in the list, in second place: it is neither added again nor moved.
  lab.means = {"Секундомер", records::kPcClock};
  EXPECT_EQ(records::ForRun(lab).means, lab.means);
}

}  // namespace
}  // namespace records_test
