// SPDX-License-Identifier: GPL-3.0-or-later
// A session's runs as records: written at the start, completed at the end, a version after a
// later write; a run the program leaves open is interrupted; a database that cannot be reached
// keeps the records in the spool until it can, and nothing is lost or written twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "records/Backends.h"
#include "records/store/Recorder.h"
#include "records/store/Spool.h"
#include "support/Child.h"

namespace records_test {
namespace {

using records::Notice;
using records::State;

// The recorder of a test, with the notices it gave.
class Recording {
 public:
  explicit Recording(const std::string& data_folder)
      : recorder_(data_folder, "9.9.9", [this](const Notice& n) {
          std::lock_guard lock(mutex_);
          notices_.push_back(n);
        }) {}
  records::Recorder& operator*() { return recorder_; }
  records::Recorder* operator->() { return &recorder_; }
  std::vector<Notice> Notices() {
    recorder_.Flush();
    std::lock_guard lock(mutex_);
    return notices_;
  }
  std::vector<Notice::Kind> Kinds() {
    std::vector<Notice::Kind> kinds;
    for (const Notice& n : Notices()) kinds.push_back(n.kind);
    return kinds;
  }

 private:
  std::mutex mutex_;
  std::vector<Notice> notices_;
  records::Recorder recorder_;
};

verification::VerificationRecord RunStart() {
  verification::VerificationRecord r;
  r.port = 2;
  r.started_at = 1000;
  r.started_clock = {9, 59, 59, 50};
  return r;
}

records::LabData Lab() {
  records::LabData lab;
  lab.verifier = "Петров П. П.";
  lab.kind = records::VerificationKind::Primary;
  return lab;
}

std::vector<records::Summary> Journal(records::Store& store) {
  std::vector<records::Summary> journal;
  std::string error;
  EXPECT_TRUE(store.List({}, std::nullopt, 100, journal, error)) << error;
  return journal;
}

class Recorder : public BackendTest {};

TEST_P(Recorder, StartEndAndALaterWriteMakeOneRecordInTwoVersions) {
  Recording recording(folder_.File("data"));
  recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS1");
  recording->Flush();
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  const auto started = recording->CurrentId();
  ASSERT_TRUE(started);
  EXPECT_EQ(store->Get(*started, error)->state, State::InProgress);

  verification::VerificationRecord end = SampleResult(87654321);
  end.pulse_weight_written.reset();
  recording->RecordChanged(end);
  verification::VerificationRecord written = end;
  written.pulse_weight_written = 4;
  recording->RecordChanged(written);
  recording->Finish();  // the run has ended: nothing to interrupt

  const std::vector<Notice> notices = recording.Notices();
  ASSERT_EQ(notices.size(), 3u);
  for (const Notice& n : notices) EXPECT_EQ(n.kind, Notice::Kind::Stored) << n.text;
  EXPECT_EQ(notices[0].state, State::InProgress);
  EXPECT_EQ(notices[1].state, State::Completed);
  EXPECT_EQ(notices[1].id, *started);

  auto first = store->Get(*started, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->state, State::Completed);
  EXPECT_TRUE(first->result == end);
  EXPECT_EQ(first->lab, Lab());
  EXPECT_EQ(first->place.device_path, "/dev/ttyS1");
  EXPECT_EQ(first->place.program_version, "9.9.9");
  ASSERT_TRUE(first->ended);
  EXPECT_GE(first->ended->utc_ms, first->started.utc_ms);
  ASSERT_TRUE(first->next_id);
  EXPECT_EQ(recording->CurrentId(), first->next_id);
  auto second = store->Get(*first->next_id, error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(second->result == written);
  EXPECT_EQ(second->reason, "записан вес выходного импульса");
  EXPECT_EQ(Journal(*store).size(), 1u);
}

TEST_P(Recorder, ARunTheProgramLeavesOpenIsInterrupted) {
  std::optional<std::int64_t> id;
  {
    Recording recording(folder_.File("data"));
    recording->RunStarted(RunStart(), location_, Lab(), "simulated");
    recording->Flush();
    id = recording->CurrentId();
  }
  auto store = Open();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(id);
  std::string error;
  auto r = store->Get(*id, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->state, State::Interrupted);
  EXPECT_EQ(r->overall(), records::Overall::Interrupted);
  EXPECT_TRUE(r->ended);
}

// Two runs while the database cannot be reached, then a third once it can: all three arrive,
// each once, in the order they were made.
TEST_P(Recorder, RecordsWaitInTheSpoolWhileTheDatabaseIsAway) {
  std::string error;
  std::filesystem::path blocker;
  if (GetParam() == Backend::SQLite) {
    // A file where the database's folder should be: no database can be made there.
    blocker = std::filesystem::path(location_.path).parent_path();
    std::ofstream(blocker.string()) << "not a folder";
  } else {
    ASSERT_NE(Open(), nullptr);  // the schema exists; the server goes away
    ASSERT_TRUE(server_->Stop(error)) << error;
  }
  Recording recording(folder_.File("spool-home"));
  for (std::uint32_t serial : {1001u, 1002u}) {
    recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS0");
    recording->RecordChanged(SampleResult(serial));
  }
  const std::vector<Notice> away = recording.Notices();
  ASSERT_EQ(away.size(), 4u);
  for (const Notice& n : away) {
    EXPECT_EQ(n.kind, Notice::Kind::Spooled);
    EXPECT_NE(n.text.find("spool-home/spool/"), std::string::npos) << n.text;
  }
  EXPECT_FALSE(recording->CurrentId());

  if (GetParam() == Backend::SQLite)
    std::filesystem::remove(blocker);
  else
    ASSERT_TRUE(server_->Resume(error)) << error;
  recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS0");
  recording->RecordChanged(SampleResult(1003));
  const std::vector<Notice> back = recording.Notices();
  ASSERT_EQ(back.size(), 7u);
  EXPECT_EQ(back[4].kind, Notice::Kind::Replayed);
  EXPECT_EQ(back[4].count, 4);
  EXPECT_EQ(back[5].kind, Notice::Kind::Stored);
  EXPECT_EQ(back[6].kind, Notice::Kind::Stored);

  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::vector<std::uint32_t> serials;
  for (const records::Summary& s : Journal(*store)) {
    EXPECT_EQ(s.overall, records::Overall::NoConclusion);  // as the sample concludes
    serials.push_back(s.serial.value_or(0));
  }
  EXPECT_EQ(serials, (std::vector<std::uint32_t>{1003, 1002, 1001}));
  int left = 0;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(folder_.Path() / "spool-home/spool"))
    left += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(left, 0) << "written records stay in the spool";
}

// The server restarts between a run's start and its end: the recorder's connection is gone, a new
// one takes the record, nothing waits in the spool.
TEST_P(Recorder, ALostConnectionIsMadeAgainBeforeTheSpool) {
  if (GetParam() == Backend::SQLite) GTEST_SKIP() << "an SQLite file has no connection to lose";
  Recording recording(folder_.File("data"));
  recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS0");
  recording->Flush();
  std::string error;
  ASSERT_TRUE(server_->Stop(error) && server_->Resume(error)) << error;
  recording->RecordChanged(SampleResult(5));
  const std::vector<Notice::Kind> kinds = recording.Kinds();
  EXPECT_EQ(kinds, (std::vector<Notice::Kind>{Notice::Kind::Stored, Notice::Kind::Stored}));
  auto store = Open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Get(*recording->CurrentId(), error)->state, State::Completed);
}

// Another program holds the SQLite file's write lock (records_locker) until Release().
class WriteLock {
 public:
  explicit WriteLock(const std::string& file)
      : locker_({ZRPOV_RECORDS_LOCKER, file}, {.input = true}) {}
  bool Held() { return locker_.AwaitOutputLine("locked", std::chrono::seconds(15)) == "locked"; }
  void Release() {
    locker_.Write("\n");
    locker_.Wait();
  }

 private:
  test::Child locker_;
};

// A run's start reached the database; its end did not (the file locked by another program, the
// server stopped) and waited in the spool while its program ended. The next recorder writes the
// end before it judges the runs whose program is gone: the run is completed, never interrupted.
TEST_P(Recorder, AnEndKeptInTheSpoolGoesBeforeOpenRunsAreJudged) {
  std::string error;
  std::optional<std::int64_t> id;
  {
    Recording recording(folder_.File("data"));
    recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS1");
    recording->Flush();
    id = recording->CurrentId();
    ASSERT_TRUE(id);
    // The program that wrote it ends without its end reaching the database.
    ASSERT_TRUE(RawStatement(location_,
                             "UPDATE zrpov_records SET process = 'another-boot:1:1' "
                             "WHERE id = " +
                                 std::to_string(*id)));
    std::unique_ptr<WriteLock> lock;
    if (GetParam() == Backend::SQLite) {
      lock = std::make_unique<WriteLock>(location_.path);
      ASSERT_TRUE(lock->Held());
    } else {
      ASSERT_TRUE(server_->Stop(error)) << error;
    }
    recording->RecordChanged(SampleResult(12345678));
    EXPECT_EQ(recording.Kinds(),
              (std::vector<Notice::Kind>{Notice::Kind::Stored, Notice::Kind::Spooled}));
    if (lock)
      lock->Release();
    else
      ASSERT_TRUE(server_->Resume(error)) << error;
  }

  Recording recording(folder_.File("data"));
  recording->ReplaySpool(location_);
  const std::vector<Notice> notices = recording.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Notice::Kind::Replayed);
  EXPECT_EQ(notices[0].count, 1);
  auto store = Open();
  ASSERT_NE(store, nullptr);
  const std::optional<records::Record> read = store->Get(*id, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->state, State::Completed);
  EXPECT_FALSE(read->next_id);
  EXPECT_TRUE(read->result == SampleResult(12345678));
  EXPECT_EQ(Journal(*store).size(), 1u);
}

// A spool file that cannot be read (left empty by a full disk) is told and set aside, and the
// writes after it still go.
TEST_P(Recorder, AnUnreadableSpoolFileIsToldAndSetAside) {
  std::string error;
  records::Spool spool(folder_.File("data"), location_);
  records::Record end = SampleRecord("after-the-empty-one", 7, 1714978800000);
  std::filesystem::create_directories(spool.Folder());
  const std::string empty = spool.Folder() + "/0000000000000-0000001-000001.json";
  std::ofstream(empty).close();
  ASSERT_TRUE(spool.Keep({end, std::nullopt}, error)) << error;
  EXPECT_EQ(spool.Count(), 2);

  Recording recording(folder_.File("data"));
  recording->ReplaySpool(location_);
  const std::vector<Notice> notices = recording.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, Notice::Kind::Lost);
  EXPECT_NE(notices[0].text.find(empty + " cannot be read (the file is empty); it is kept as " +
                                 empty + ".unreadable"),
            std::string::npos)
      << notices[0].text;
  EXPECT_EQ(notices[1].kind, Notice::Kind::Replayed);
  EXPECT_EQ(notices[1].count, 1);
  EXPECT_EQ(spool.Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(empty + ".unreadable"));
  auto store = Open();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->GetByUid("after-the-empty-one", error)) << error;
}

// The session reports its run as far as it went; the program ends before the run does: the
// record keeps what was measured, and says the run was interrupted.
TEST_P(Recorder, ARunThatNeverEndsKeepsWhatItMeasured) {
  Recording recording(folder_.File("data"));
  recording->RunStarted(RunStart(), location_, Lab(), "/dev/ttyS1");
  verification::VerificationRecord so_far = SampleResult(12345678);
  so_far.zero = {};
  so_far.time = {};
  recording->RunProgress(so_far);
  recording->Flush();
  const auto id = recording->CurrentId();
  ASSERT_TRUE(id);
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  EXPECT_TRUE(store->Get(*id, error)->result == so_far) << "a killed run keeps it too";
  recording->Finish();
  EXPECT_EQ(recording.Kinds(),
            (std::vector<Notice::Kind>{Notice::Kind::Stored, Notice::Kind::Updated,
                                       Notice::Kind::Stored}))
      << "the progress tells only the journal (Updated), which prints nothing";
  const std::optional<records::Record> read = store->Get(*id, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->state, State::Interrupted);
  EXPECT_TRUE(read->ended);
  EXPECT_TRUE(read->result == so_far);
  EXPECT_EQ(read->Serial(), 12345678u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Recorder,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

}  // namespace
}  // namespace records_test
