// SPDX-License-Identifier: GPL-3.0-or-later
// The record store against a real SQLite file and a real PostgreSQL server: what goes in comes
// back to the last digit, finished records are never changed in place, versions, runs whose
// program is gone, and the journal's filters and pages.
#include <gtest/gtest.h>

#include <set>

#include "records/Backends.h"
#include "records/store/Process.h"
#include "records/store/Store.h"

namespace records_test {
namespace {

using records::Record;
using records::State;

// The same record as `expected` once stored: ids, and next_id when replaced, are the store's.
void ExpectSameRecord(const Record& actual, const Record& expected) {
  // The uid ties the stored row to the record it came from. The ids and the links between versions
  // are not compared here, so a test that depends on them checks them itself.
  EXPECT_EQ(actual.uid, expected.uid);
  EXPECT_EQ(actual.version, expected.version);
  EXPECT_EQ(actual.reason, expected.reason);
  EXPECT_EQ(actual.state, expected.state);
  EXPECT_EQ(actual.started, expected.started);
  EXPECT_EQ(actual.ended, expected.ended);
  EXPECT_EQ(actual.place, expected.place);
  EXPECT_EQ(actual.lab, expected.lab);
  EXPECT_TRUE(actual.result == expected.result);
}

// Runs every test below once for each backend. The name hides records::Store inside this
// namespace, so the tests reach the real class by its qualified name or through Open().
class Store : public BackendTest {};

TEST_P(Store, RecordComesBackAsItWasWritten) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  Record start = SampleRecord("run-1", 12345678, 1714978800123, State::InProgress);
  std::string error;
  // Put takes the record by reference and sets its id, which is how the caller learns where it was
  // stored.
  ASSERT_TRUE(store->Put(start, error)) << error;
  EXPECT_GT(start.id, 0);
  auto read = store->Get(start.id, error);
  ASSERT_TRUE(read) << error;
  ExpectSameRecord(*read, start);

  // The same uid with a finished state: Put finds the running record by its uid and completes it
  // in place, so the id does not change.
  Record end = SampleRecord("run-1", 12345678, 1714978800123);
  ASSERT_TRUE(store->Put(end, error)) << error;
  EXPECT_EQ(end.id, start.id);
  // Lets the first store go before another is opened, so the two do not overlap.
  store.reset();
  store = Open();  // from the file or server, not from anything the connection kept
  read = store->Get(start.id, error);
  ASSERT_TRUE(read) << error;
  ExpectSameRecord(*read, end);
  EXPECT_EQ(read->Serial(), 12345678u);
  // Completing a run in progress is no new version, so the record has no neighbour on either side.
  EXPECT_FALSE(read->previous_id);
  EXPECT_FALSE(read->next_id);
}

TEST_P(Store, WritingTheSameRecordAgainStoresItOnce) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record end = SampleRecord("run-1", 7, 1714978800000);
  ASSERT_TRUE(store->Put(end, error)) << error;
  // A copy with the same uid and content. Writing it again has to succeed, because a replay cannot
  // know whether its first attempt arrived.
  Record again = end;
  ASSERT_TRUE(store->Put(again, error)) << error;
  // A start that arrives late (a replayed spool) does not take a finished record back.
  Record late_start = SampleRecord("run-1", 7, 1714978800000, State::InProgress);
  // Put reports success and gives the finished record's id, though it changes nothing; a failure
  // here would keep a replayed start waiting for ever.
  ASSERT_TRUE(store->Put(late_start, error)) << error;
  EXPECT_EQ(again.id, end.id);
  EXPECT_EQ(late_start.id, end.id);
  EXPECT_EQ(store->Count({}, error), 1);
  ExpectSameRecord(*store->Get(end.id, error), end);
}

TEST_P(Store, FinishedRecordsAreNeitherChangedNorDeleted) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record running = SampleRecord("running", 1, 1714978800000, State::InProgress);
  Record done = SampleRecord("done", 2, 1714978900000);
  ASSERT_TRUE(store->Put(running, error) && store->Put(done, error)) << error;
  const std::string id = std::to_string(done.id);
  // Raw SQL goes past the Store class, so these refusals come from the database itself and hold
  // for other programs that write to it.
  EXPECT_FALSE(RawStatement(location_, "UPDATE zrpov_records SET serial = 3 WHERE id = " + id));
  // Turning the state back would open a finished record to changes again, so that is refused too.
  EXPECT_FALSE(
      RawStatement(location_, "UPDATE zrpov_records SET state = 'in-progress' WHERE id = " + id));
  EXPECT_FALSE(RawStatement(location_, "DELETE FROM zrpov_records WHERE id = " + id));
  // A run in progress may be updated but not deleted.
  EXPECT_FALSE(RawStatement(location_,
                            "DELETE FROM zrpov_records WHERE id = " + std::to_string(running.id)));
  ExpectSameRecord(*store->Get(done.id, error), done);
  EXPECT_EQ(store->Count({}, error), 2);
}

TEST_P(Store, ChangedLaboratoryDataMakeAVersionAndTheOldOneStays) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record original = SampleRecord("original", 5, 1714978800000);
  ASSERT_TRUE(store->Put(original, error)) << error;
  // A change has a uid of its own and carries only the parts that are new; the rest comes from the
  // version it follows. Here only the laboratory data are set, and the results stay as they were.
  records::Change change;
  change.uid = "second";
  change.reason = "исправлен владелец";
  change.lab = original.lab;
  change.lab->owner = "АО «Теплосеть»";
  auto second = store->AddVersion("original", change, error);
  ASSERT_TRUE(second) << error;
  // The change's uid marks it as already made, so the second call returns the id of the existing
  // version and adds nothing.
  EXPECT_EQ(store->AddVersion("original", change, error), second) << "the same change twice";

  // A change of the original goes to its latest version.
  records::Change third_change;
  third_change.uid = "third";
  third_change.reason = "записан вес импульса";
  // Only the results are given this time, although the laboratory data have changed since the
  // original. That is what the check of the last version's lab below relies on.
  third_change.result = original.result;
  third_change.result->pulse_weight_written = 3;
  auto third = store->AddVersion("original", third_change, error);
  ASSERT_TRUE(third) << error;

  auto old = store->Get(original.id, error);
  ASSERT_TRUE(old);
  ExpectSameRecord(*old, original);
  // The original's content is untouched; only its link to the next version is filled in.
  EXPECT_EQ(old->next_id, second);
  auto middle = store->Get(*second, error);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->previous_id, original.id);
  EXPECT_EQ(middle->next_id, third);
  EXPECT_EQ(middle->version, 2);
  EXPECT_EQ(middle->lab.owner, "АО «Теплосеть»");
  auto last = store->Get(*third, error);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->version, 3);
  EXPECT_EQ(last->reason, "записан вес импульса");
  // The third version was asked for by the original's uid but builds on the second, so it keeps
  // the new owner. Built on the original, it would silently bring the old owner back.
  EXPECT_EQ(last->lab, middle->lab);
  EXPECT_EQ(last->result.pulse_weight_written, 3);
  EXPECT_EQ(last->started, original.started);

  std::vector<records::Summary> journal;
  ASSERT_TRUE(store->List({}, std::nullopt, 10, journal, error)) << error;
  ASSERT_EQ(journal.size(), 1u) << "only the latest version";
  EXPECT_EQ(journal[0].id, *third);
  // Count follows the same rule as List: three versions of one run count as one.
  EXPECT_EQ(store->Count({}, error), 1);
}

TEST_P(Store, ARunInProgressHasNoVersions) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record running = SampleRecord("running", 5, 1714978800000, State::InProgress);
  ASSERT_TRUE(store->Put(running, error));
  records::Change change;
  change.uid = "change";
  change.lab = records::LabData{};
  EXPECT_FALSE(store->AddVersion("running", change, error));
  EXPECT_NE(error.find("in progress"), std::string::npos) << error;
  // A uid that is not in the database fails as well; AddVersion never makes a first version.
  EXPECT_FALSE(store->AddVersion("nothing", change, error));
}

TEST_P(Store, RunsWhoseProgramIsGoneAreInterruptedOnTheNextOpen) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record gone = SampleRecord("gone", 1, 1714978800000, State::InProgress);
  // A process that is not running, on this bench's own host: this is the run that the next open
  // must judge as gone.
  gone.place.process = "another-boot:1:1";
  Record alive = SampleRecord("alive", 2, 1714978900000, State::InProgress);  // this process
  // The same dead process but on another host. This program cannot tell whether a process runs
  // there, so the host has to be compared before the process.
  Record elsewhere = SampleRecord("elsewhere", 3, 1714979000000, State::InProgress);
  elsewhere.place.host = "another-bench";
  elsewhere.place.process = "another-boot:1:1";
  Record done = SampleRecord("done", 4, 1714979100000);
  for (Record* r : {&gone, &alive, &elsewhere, &done}) ASSERT_TRUE(store->Put(*r, error)) << error;

  // Opening does the marking; no other call is needed.
  store = Open();
  ASSERT_NE(store, nullptr);
  auto read = [&](const Record& r) { return *store->Get(r.id, error); };
  EXPECT_EQ(read(gone).state, State::Interrupted);
  EXPECT_EQ(read(gone).overall(), records::Overall::Interrupted);
  // Apart from the state, the marked record must equal what was written, its end time included:
  // marking adds no end of its own.
  Record expected = gone;
  expected.state = State::Interrupted;
  ExpectSameRecord(read(gone), expected);
  EXPECT_EQ(read(alive).state, State::InProgress);
  EXPECT_EQ(read(elsewhere).state, State::InProgress) << "another bench's run may be going on";
  ExpectSameRecord(read(done), done);
  std::vector<records::Summary> journal;
  ASSERT_TRUE(store->List({}, std::nullopt, 10, journal, error));
  ASSERT_EQ(journal.size(), 4u);
  // The journal is newest first, and the run that was marked started earliest, so it comes last of
  // the four.
  EXPECT_EQ(journal[3].overall, records::Overall::Interrupted);
  // An interrupted record is finished: it never changes again (a late end is a new version).
  Record late = SampleRecord("gone", 1, 1714978800000);
  // Put succeeds, but the read by the old id still shows the interrupted record, because the end
  // went elsewhere.
  ASSERT_TRUE(store->Put(late, error));
  EXPECT_EQ(read(gone).state, State::Interrupted);
}

// The end of a run reaches the database after another program marked the run interrupted (the
// end waited in a spool): the end is the record's next version, made once however often it
// comes, also inside an import; the interrupted version stays as it was.
TEST_P(Store, AnEndAfterTheRunWasMarkedInterruptedCompletesItInANewVersion) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record start = SampleRecord("late", 12345678, 1714978800000, State::InProgress);
  ASSERT_TRUE(store->Put(start, error)) << error;
  // The function passed in answers whether a recorded process still runs. Answering false for all
  // marks every open run of this host, and the result is how many were marked: one.
  ASSERT_EQ(store->MarkInterrupted([](const std::string&) { return false; }, error), 1) << error;

  Record end = SampleRecord("late", 12345678, 1714978800000);
  ASSERT_TRUE(store->Put(end, error)) << error;
  // Unlike the end of a run in progress, this one gets a new id, since the interrupted record
  // counts as finished.
  EXPECT_NE(end.id, start.id);
  const std::optional<Record> marked = store->Get(start.id, error);
  ASSERT_TRUE(marked) << error;
  EXPECT_EQ(marked->state, State::Interrupted);
  EXPECT_EQ(marked->next_id, end.id);
  const std::optional<Record> completed = store->Get(end.id, error);
  ASSERT_TRUE(completed) << error;
  EXPECT_EQ(completed->state, State::Completed);
  EXPECT_EQ(completed->version, 2);
  EXPECT_EQ(completed->previous_id, start.id);
  // The store writes this reason itself; the end that came in gave none.
  EXPECT_EQ(completed->reason, records::kLateEndReason);
  // The new version takes its end time from the late end, not from the moment of marking.
  EXPECT_EQ(completed->ended, end.ended);
  EXPECT_TRUE(completed->result == end.result);
  EXPECT_EQ(completed->overall(), records::Overall::NoConclusion);  // as the sample concludes

  // The same end again (a spool replayed twice), alone or in an import: nothing new.
  Record again = SampleRecord("late", 12345678, 1714978800000);
  ASSERT_TRUE(store->Put(again, error)) << error;
  // The repeated end finds the version made before and gets its id, not that of the interrupted
  // record with the same uid.
  EXPECT_EQ(again.id, end.id);
  std::vector<Record> batch = {SampleRecord("late", 12345678, 1714978800000),
                               SampleRecord("other", 7, 1714979800000)};
  ASSERT_TRUE(store->PutAll(batch, error)) << error;
  EXPECT_EQ(batch[0].id, end.id);
  std::vector<records::Summary> journal;
  ASSERT_TRUE(store->List({}, std::nullopt, 10, journal, error)) << error;
  ASSERT_EQ(journal.size(), 2u);
  // The late run started before the other one of the batch, so it is second in the newest-first
  // journal, and it shows its completed version.
  EXPECT_EQ(journal[1].id, end.id);
  EXPECT_EQ(journal[1].overall, records::Overall::NoConclusion);

  // In an import, the end of another interrupted run makes its version with the rest.
  Record other_start = SampleRecord("other-late", 9, 1714980800000, State::InProgress);
  ASSERT_TRUE(store->Put(other_start, error)) << error;
  // One again: the runs stored before are finished, so only the new start is left to mark.
  ASSERT_EQ(store->MarkInterrupted([](const std::string&) { return false; }, error), 1) << error;
  std::vector<Record> ends = {SampleRecord("other-late", 9, 1714980800000),
                              SampleRecord("third", 10, 1714981800000)};
  ASSERT_TRUE(store->PutAll(ends, error)) << error;
  EXPECT_EQ(store->Get(ends[0].id, error)->previous_id, other_start.id);
  // Four runs: late, other, other-late and third. The interrupted versions that were replaced are
  // not counted.
  EXPECT_EQ(store->Count({}, error), 4);
}

// A run in progress takes its results so far (what a killed run keeps); its end completes it.
TEST_P(Store, ARunInProgressTakesItsResultsSoFar) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  Record start = SampleRecord("going", 12345678, 1714978800000, State::InProgress);
  ASSERT_TRUE(store->Put(start, error)) << error;
  // Copied from the stored start, so it has the same uid and is still in progress; only the
  // results are new.
  Record so_far = start;
  so_far.result = SampleResult(12345678);
  // Clears the two later checks and keeps the link check and the device data, as in a run stopped
  // between them.
  so_far.result.zero = {};
  so_far.result.time = {};
  ASSERT_TRUE(store->Put(so_far, error)) << error;
  EXPECT_EQ(so_far.id, start.id);
  const std::optional<Record> read = store->Get(start.id, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->state, State::InProgress);
  EXPECT_TRUE(read->result == so_far.result);
  std::vector<records::Summary> journal;
  ASSERT_TRUE(store->List({}, std::nullopt, 10, journal, error)) << error;
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].serial, 12345678u) << "known once the link check passed";
  EXPECT_EQ(journal[0].link, verification::Verdict::Passed);
  // The passed link check does not decide the overall result while the run goes on.
  EXPECT_EQ(journal[0].overall, records::Overall::InProgress);
}

// An empty date leaves that side open. Both dates are whole local days and both are included.
records::Filter Dated(std::optional<std::uint32_t> serial, std::string from, std::string to) {
  records::Filter f;
  f.serial = serial;
  f.from = std::move(from);
  f.to = std::move(to);
  return f;
}

struct FilterCase {
  const char* name;
  records::Filter filter;
  std::vector<int> expected;  // indexes of the records below, newest first
};

TEST_P(Store, JournalFiltersBySerialAndLocalDate) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  // Local (+03:00) start times: 5 May 23:30, 6 May 00:30, 6 May 12:00, 7 May 00:00, 8 May 10:00.
  const std::int64_t may5_2330 = 1714941000000;  // 2024-05-05T20:30:00Z
  const std::int64_t hour = 3600000;
  // Two runs lie where local and UTC dates differ: 6 May 00:30 local is 21:30 UTC on the 5th, and
  // 7 May 00:00 local is 21:00 UTC on the 6th. Filtering by the UTC date would put both on the
  // wrong day.
  const std::vector<std::pair<std::uint32_t, std::int64_t>> runs = {
      {100, may5_2330},
      {200, may5_2330 + hour},
      {100, may5_2330 + 12 * hour + 30 * 60000},
      {200, may5_2330 + 24 * hour + 30 * 60000},
      {300, may5_2330 + 58 * hour + 30 * 60000}};
  // Ids are the database's choice, so results are turned back into positions in runs. An unknown
  // id would give 5, which no case expects.
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Record r = SampleRecord(SampleUid(i), runs[i].first, runs[i].second);
    ASSERT_TRUE(store->Put(r, error)) << error;
    ids.push_back(r.id);
  }
  const FilterCase cases[] = {
      {"all", {}, {4, 3, 2, 1, 0}},
      {"serial", Dated(100, "", ""), {2, 0}},
      {"from", Dated(std::nullopt, "2024-05-06", ""), {4, 3, 2, 1}},
      {"to", Dated(std::nullopt, "", "2024-05-06"), {2, 1, 0}},
      {"one day", Dated(std::nullopt, "2024-05-06", "2024-05-06"), {2, 1}},
      {"serial and days", Dated(200, "2024-05-07", "2024-05-08"), {3}},
      {"nothing", Dated(999, "", ""), {}},
  };
  for (const FilterCase& c : cases) {
    std::vector<records::Summary> page;
    ASSERT_TRUE(store->List(c.filter, std::nullopt, 100, page, error)) << error;
    std::vector<int> got;
    for (const records::Summary& s : page)
      got.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), s.id) - ids.begin()));
    EXPECT_EQ(got, c.expected) << c.name;
    // Count must apply the same filter as List, or the journal's total would not fit its pages.
    EXPECT_EQ(store->Count(c.filter, error), static_cast<std::int64_t>(c.expected.size()))
        << c.name;
  }
}

// The journal's search: digits anywhere in the serial number as shown (8 digits), part of the
// owner's name whatever its case, and the conclusion.
TEST_P(Store, JournalFindsPartsOfSerialsOwnersAndConclusions) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  struct Run {
    std::uint32_t serial;
    const char* owner;
    verification::Verdict zero;  // Corrected: the sample's correction, never measured again
  };
  // The third serial is above 2147483647, so it would turn negative if it were kept as a signed
  // 32-bit number.
  const Run runs[] = {{12345678, "МУП «Водоканал»", verification::Verdict::Passed},
                      {7, "ООО «Ромашка»", verification::Verdict::Failed},
                      {4290535758u, "мУп ВОДОКАНАЛ 50%", verification::Verdict::Corrected}};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    // Starts one millisecond apart fix the order of the results: the last run comes first.
    Record r = SampleRecord(SampleUid(static_cast<int>(i)), runs[i].serial, 1714941000000 + i);
    r.lab.owner = runs[i].owner;
    r.result.zero.verdict = runs[i].zero;
    r.result.zero.correction_written = runs[i].zero == verification::Verdict::Corrected;
    ASSERT_TRUE(store->Put(r, error)) << error;
  }
  // Every search also checks that Count agrees with the list, then returns the serials in the
  // journal's order.
  auto found = [&](records::Filter f) {
    std::vector<records::Summary> page;
    EXPECT_TRUE(store->List(f, std::nullopt, 100, page, error)) << error;
    std::vector<std::uint32_t> serials;
    for (const records::Summary& s : page) serials.push_back(s.serial.value_or(0));
    EXPECT_EQ(store->Count(f, error), static_cast<std::int64_t>(serials.size()));
    return serials;
  };
  using Serials = std::vector<std::uint32_t>;
  records::Filter f;
  f.serial_part = "3456";
  EXPECT_EQ(found(f), Serials{12345678});
  // Seven digits of 00000007. A search in the plain number 7 would find nothing.
  f.serial_part = "0000007";
  EXPECT_EQ(found(f), Serials{7}) << "as the journal shows it, with its zeros";
  f.serial_part = "429053";
  EXPECT_EQ(found(f), Serials{4290535758u}) << "all 32 bits";
  f = {};
  // Both owners are in Cyrillic with different case. SQLite's own LIKE and lower() fold only ASCII
  // letters by default, so a match here needs more than those.
  f.owner = "водоканал";
  EXPECT_EQ(found(f), (Serials{4290535758u, 12345678}));
  f.owner = "50%";
  EXPECT_EQ(found(f), Serials{4290535758u}) << "a wildcard is taken as itself";
  // Taken as a LIKE wildcard, the underscore would match any one character and so every owner
  // here; taken as itself, it matches none.
  f.owner = "_";
  EXPECT_EQ(found(f), Serials{});
  f = {};
  f.conclusion = "passed";
  EXPECT_EQ(found(f), Serials{12345678});
  f.conclusion = "failed";
  EXPECT_EQ(found(f), Serials{7});
  // The corrected run was not measured again after its correction, so it has neither passed nor
  // failed.
  f.conclusion = "none";
  EXPECT_EQ(found(f), Serials{4290535758u});
  // The conclusion "none" is still set from above, while this owner's run failed, so the two
  // conditions together leave nothing.
  f.owner = "ромашка";
  EXPECT_EQ(found(f), Serials{}) << "every part must hold";
}

TEST_P(Store, PagesFollowEachOtherWithoutGapsOrRepeats) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  // Runs that started in the same millisecond, too: their order is by id.
  for (int i = 0; i < 25; ++i) {
    // Integer division gives each three runs one start time. Pages hold four, so page ends fall
    // inside such groups: the second page ends with run 17, and runs 16 and 15 of the same
    // millisecond open the third.
    Record r = SampleRecord(SampleUid(i), 1, 1714978800000 + (i / 3) * 1000);
    ASSERT_TRUE(store->Put(r, error)) << error;
  }
  std::vector<std::int64_t> seen;
  std::optional<records::Cursor> after;
  for (;;) {
    std::vector<records::Summary> page;
    ASSERT_TRUE(store->List({}, after, 4, page, error)) << error;
    for (const records::Summary& s : page) seen.push_back(s.id);
    // A short page is the last one: 25 runs make six pages of four and one of a single run.
    if (page.size() < 4) break;
    // The cursor needs both the time and the id of the last row. With the time alone, the rest of
    // its group would be skipped or shown twice.
    after = records::Cursor{page.back().started.utc_ms, page.back().id};
  }
  ASSERT_EQ(seen.size(), 25u);
  EXPECT_EQ(std::set<std::int64_t>(seen.begin(), seen.end()).size(), 25u);
  // Ids grow in the order of writing, which here is also the order of starting, so newest first
  // means falling ids; hence the reverse iterators.
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "newest first";
}

TEST_P(Store, AnImportStoresAllOrNothing) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  std::vector<Record> batch = {SampleRecord("i1", 1, 1714978800000),
                               SampleRecord("i2", 2, 1714978900000)};
  ASSERT_TRUE(store->PutAll(batch, error)) << error;
  EXPECT_EQ(store->Count({}, error), 2);
  // PutAll fills in the ids of the batch's own records, as Put does for one.
  ExpectSameRecord(*store->Get(batch[1].id, error), batch[1]);
  // A record the database refuses: the whole batch goes back.
  ASSERT_TRUE(RawStatement(
      location_, GetParam() == Backend::SQLite
                     ? "CREATE TRIGGER test_refuse BEFORE INSERT ON zrpov_records WHEN "
                       "NEW.uid = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"
                     : "ALTER TABLE zrpov_records ADD CONSTRAINT test_refuse CHECK (uid <> "
                       "'refused')"));
  // The good record comes first, so it has been written by the time the second is refused. Its
  // absence below shows that the write was rolled back.
  std::vector<Record> refused = {SampleRecord("i3", 3, 1714979000000),
                                 SampleRecord("refused", 4, 1714979100000)};
  EXPECT_FALSE(store->PutAll(refused, error));
  EXPECT_EQ(store->Count({}, error), 2);
  EXPECT_FALSE(store->GetByUid("i3", error));
}

TEST_P(Store, ADatabaseOfANewerProgramIsNotTouched) {
  // The first open creates the schema whose version the next statement raises.
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(RawStatement(location_, "UPDATE zrpov_schema SET version = 99"));
  std::string error;
  // Open returns null and says why in error, so a program older than the database neither reads
  // nor writes it.
  EXPECT_EQ(records::Store::Open(location_, error), nullptr);
  EXPECT_NE(error.find("schema version 99 is newer"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);

}  // namespace
}  // namespace records_test
