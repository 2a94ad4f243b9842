// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the record of every run of one meter session: written when the run starts (in progress),
// brought up to date as the run goes on (what it measured so far), completed when it ends, and a
// new version after each later write to the meter ("Коррекция", "Запись"). The database work
// runs on a thread of the recorder's own, which virtual time does not count, so neither the
// window nor the session ever waits for a database. A write the database refuses (unreachable,
// locked, read-only, full, a newer schema) goes to the spool and is written with the next write
// that gets through, or by a retry every kRetrySeconds. Runs in progress whose program is gone
// are marked interrupted only once the spool is written, so that an end waiting there completes
// its record.
//
// Threads: construct, call and destroy it on one thread (the window's, the program's main
// thread). `notify` runs on the recorder's thread and must not block for long. Flush(),
// Finish() and the destructor wait for the database (up to its time-out for each write); in
// virtual time they wait through the runtime without moving its clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "records/model/Record.h"
#include "records/store/Location.h"
#include "records/store/Spool.h"
#include "verification/VerificationRecord.h"

namespace records {

inline constexpr int kRetrySeconds = 30;

struct Notice {
  enum class Kind {
    Stored,    // a write reached the database: `id`, `state` of the record written
    Spooled,   // it did not: `text` says why; it waits in the spool
    Lost,      // neither the database nor the spool took it: `text` says why
    Replayed,  // `count` spooled writes reached the database
    Updated,   // a record in progress got the meter's data in the database: `id`
  };
  Kind kind = Kind::Stored;
  std::int64_t id = 0;
  State state = State::InProgress;
  int count = 0;
  std::string text;
};

class Recorder {
 public:
  // `data_folder` holds the spool (DataFolder()); `program_version` and `host` go into every
  // record.
  Recorder(std::string data_folder, std::string program_version,
           std::function<void(const Notice&)> notify);
  // Finish(), then ends the thread.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The session reported a run start: its record is written to `where`, in progress, with
  // `lab` and the port's `device_path`, stamped with the wall clock now.
  void RunStarted(const verification::VerificationRecord& result, const Location& where,
                  const LabData& lab, const std::string& device_path);
  // The session reported its run in progress as far as it went: written over the record in
  // progress, so that a run that never reports its end (the program killed, a signal) keeps what
  // it measured. Nothing once the run has ended or before the first start.
  void RunProgress(const verification::VerificationRecord& result);
  // The session reported the record of its last run: the first report after a start completes
  // it (stamped now) in `end` (Completed, or Interrupted for a run its meter left), a later one
  // makes a new version. Nothing before the first start.
  void RecordChanged(const verification::VerificationRecord& result, State end = State::Completed);

  // Writes what is pending in the spool of `where` (the program's start), in the background.
  void ReplaySpool(const Location& where);

  // Blocks until every write given so far has been stored or spooled (a database that does not
  // answer holds this up to its time-out).
  void Flush();
  // The program is ending: a run still in progress is recorded as interrupted, with what it
  // measured so far; then Flush().
  void Finish();

  // The id the current run's record got in the database, of its latest version; none before it
  // was stored (or when it went to the spool).
  std::optional<std::int64_t> CurrentId() const;

  // What became of the current run's latest write.
  enum class Outcome { None, Stored, Spooled, Lost };
  Outcome CurrentOutcome() const;

 private:
  struct Job {
    Location where;
    SpooledWrite write;
    bool replay_only = false;
    bool progress = false;  // a run's record so far (RunProgress): never spooled
  };
  void InterruptOpenRun();
  void Post(Job job);
  void ThreadBody();
  // Blocks until `done` holds (under mutex_); in virtual time it yields to the runtime meanwhile.
  void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  // On the recorder's thread: what became of a write of the current run.
  void NoteOutcome(const std::string& uid, Outcome outcome, std::optional<std::int64_t> id);

  const std::string data_folder_;
  const std::string program_version_;
  const std::function<void(const Notice&)> notify_;

  // The window's thread.
  struct Run {
    Record record;
    Location where;
    bool completed = false;
  };
  std::optional<Run> run_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  bool ended_ = false;                      // the thread has left its loop
  std::optional<std::int64_t> current_id_;  // guarded by mutex_
  std::string current_uid_;                 // guarded by mutex_
  Outcome outcome_ = Outcome::None;         // guarded by mutex_
  std::thread thread_;
};

}  // namespace records
