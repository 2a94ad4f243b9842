// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Recorder.h"

#include <QDateTime>
#include <QUuid>
#include <chrono>
#include <memory>

#include "platform/rt/Runtime.h"
#include "records/store/Process.h"
#include "records/store/Settings.h"
#include "records/store/Store.h"

namespace records {

namespace {

// The recorder marks the runs of programs that are gone itself, once its spool is written; it
// numbers protocols by the laboratory's pattern.
OpenMode RecorderOpen() {
  OpenMode mode;
  mode.judge_open_runs = false;
  mode.number_pattern = LoadNumberPattern();
  return mode;
}

std::string NewUid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Why a later report of the same run makes a new version.
std::string ChangeReason(const verification::VerificationRecord& before,
                         const verification::VerificationRecord& after) {
  std::string reason;
  if (after.zero.correction_written && !before.zero.correction_written)
    reason = "записана коррекция временного нуля";
  if (after.pulse_weight_written != before.pulse_weight_written)
    reason += std::string(reason.empty() ? "" : "; ") + "записан вес выходного импульса";
  return reason.empty() ? "изменены результаты" : reason;
}

}  // namespace

Recorder::Recorder(std::string data_folder, std::string program_version,
                   std::function<void(const Notice&)> notify)
    : data_folder_(std::move(data_folder)),
      program_version_(std::move(program_version)),
      notify_(std::move(notify)),
      thread_([this] { ThreadBody(); }) {}

Recorder::~Recorder() {
  Finish();
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  // A retry of the spool may have begun meanwhile: it ends within the database's time-out.
  WaitUntil(lock, [this] { return ended_; });
  lock.unlock();
  thread_.join();
}

void Recorder::RunStarted(const verification::VerificationRecord& result, const Location& where,
                          const LabData& lab, const std::string& device_path) {
  InterruptOpenRun();  // a run that never reported its end (none should) is not left open
  Run run;
  run.where = where;
  Record& r = run.record;
  r.uid = NewUid();
  r.started = NowStamp();
  r.place = {device_path, program_version_, ThisHost(), ThisProcess(), ThisUser()};
  r.lab = lab;
  r.result = result;
  {
    std::lock_guard lock(mutex_);
    current_uid_ = r.uid;
    current_id_.reset();
    outcome_ = Outcome::None;
  }
  run_ = run;
  Post({where, {r, std::nullopt}});
}

void Recorder::RunProgress(const verification::VerificationRecord& result) {
  if (!run_ || run_->completed) return;
  run_->record.result = result;
  Job job{run_->where, {run_->record, std::nullopt}};
  job.progress = true;
  Post(std::move(job));
}

void Recorder::RecordChanged(const verification::VerificationRecord& result, State end) {
  if (!run_) return;
  if (!run_->completed) {
    run_->completed = true;
    run_->record.state = end;
    run_->record.ended = NowStamp();
    run_->record.result = result;
    Post({run_->where, {run_->record, std::nullopt}});
    return;
  }
  Change change;
  change.uid = NewUid();
  change.reason = ChangeReason(run_->record.result, result);
  change.result = result;
  run_->record.result = result;
  Post({run_->where, {run_->record, change}});
}

void Recorder::ReplaySpool(const Location& where) {
  Job job;
  job.where = where;
  job.replay_only = true;
  Post(std::move(job));
}

void Recorder::Finish() {
  InterruptOpenRun();
  Flush();
}

// The record keeps what the session last reported of the run (RunProgress).
void Recorder::InterruptOpenRun() {
  if (run_ && !run_->completed) {
    run_->completed = true;
    run_->record.state = State::Interrupted;
    run_->record.ended = NowStamp();
    Post({run_->where, {run_->record, std::nullopt}});
  }
}

void Recorder::Flush() {
  std::unique_lock lock(mutex_);
  WaitUntil(lock, [this] { return jobs_.empty() && !busy_; });
}

void Recorder::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  // In virtual time the caller holds the simulated runtime's baton, and a wait outside the
  // runtime as long as a database's time-out would look like a stalled thread. The caller
  // yields to the runtime between short waits: the runtime sees it wait, and its clock stays.
  rt::Runtime* runtime = rt::CurrentOrNull();
  const bool yield = runtime != nullptr && runtime->Simulated() && runtime->IsMainThread();
  if (!yield) {
    changed_.wait(lock, done);
    return;
  }
  while (!changed_.wait_for(lock, std::chrono::milliseconds(50), done)) {
    lock.unlock();
    rt::SleepMicros(0);
    lock.lock();
  }
}

std::optional<std::int64_t> Recorder::CurrentId() const {
  std::lock_guard lock(mutex_);
  return current_id_;
}

Recorder::Outcome Recorder::CurrentOutcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

void Recorder::NoteOutcome(const std::string& uid, Outcome outcome,
                           std::optional<std::int64_t> id) {
  std::lock_guard lock(mutex_);
  if (uid != current_uid_) return;
  outcome_ = outcome;
  current_id_ = id;
}

void Recorder::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void Recorder::ThreadBody() {
  std::unique_ptr<Store> store;
  bool judged = false;            // this connection has marked the runs of gone programs
  std::optional<Location> retry;  // a spool that waits for its database
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      changed_.notify_all();
      auto ready = [this] { return stopping_ || !jobs_.empty(); };
      if (retry)
        changed_.wait_for(lock, std::chrono::seconds(kRetrySeconds), ready);
      else
        changed_.wait(lock, ready);
      if (stopping_ && jobs_.empty()) break;
      if (jobs_.empty()) {
        job.where = *retry;
        job.replay_only = true;
      } else {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      busy_ = true;
    }

    Spool spool(data_folder_, job.where);
    std::string error;
    if (store != nullptr && !(store->location() == job.where)) store.reset();
    const bool fresh = store == nullptr;
    if (fresh) {
      store = Store::Open(job.where, error, RecorderOpen());
      judged = false;
    }
    bool spool_empty = spool.Count() == 0;
    if (store != nullptr && !spool_empty) {
      const int written = spool.Replay(*store, error, [this](const std::string& problem) {
        notify_({Notice::Kind::Lost, 0, State::Completed, 0, problem});
      });
      if (written > 0) notify_({Notice::Kind::Replayed, 0, State::Completed, written, ""});
      spool_empty = spool.Count() == 0;
      if (!spool_empty) store.reset();
    }
    // Only now are the runs of programs that are gone judged interrupted: an end that waited in
    // the spool has completed its record first.
    if (store != nullptr && spool_empty && !judged) {
      std::string ignored;
      judged = store->MarkInterrupted(ProcessRunning, ignored) >= 0;
    }
    retry = spool_empty ? std::nullopt : std::optional(job.where);
    if (job.replay_only) continue;
    if (job.progress) {
      if (store == nullptr || !spool_empty) continue;
      if (store->Put(job.write.record, error))
        notify_({Notice::Kind::Updated, job.write.record.id, State::InProgress, 0, ""});
      else
        store.reset();  // the next write connects afresh
      continue;
    }

    // A write goes to the database only after everything spooled before it. A connection kept
    // from earlier may have been lost (a server restarted): one new connection is tried (an
    // SQLite file has no connection to lose; a second wait for its lock would only double the
    // time).
    SpooledWrite& w = job.write;
    std::optional<std::int64_t> id;
    for (int attempt = 0; attempt < 2 && !id && store != nullptr && spool_empty; ++attempt) {
      if (w.change) {
        id = store->AddVersion(w.record.uid, *w.change, error);
      } else if (store->Put(w.record, error)) {
        id = w.record.id;
      }
      if (!id) {
        store.reset();
        if (attempt == 0 && !fresh && job.where.kind == Location::Kind::PostgreSQL) {
          store = Store::Open(job.where, error, RecorderOpen());
          judged = false;
        }
      }
    }
    if (id) {
      NoteOutcome(w.record.uid, Outcome::Stored, id);
      if (!job.progress) notify_({Notice::Kind::Stored, *id, w.record.state, 0, ""});
      continue;
    }
    if (error.empty()) error = "earlier records wait in the spool";
    std::string spool_error;
    if (data_folder_.empty()) {
      NoteOutcome(w.record.uid, Outcome::Lost, std::nullopt);
      notify_({Notice::Kind::Lost, 0, w.record.state, 0,
               error + "; no folder for the spool (neither XDG_DATA_HOME nor HOME is set)"});
    } else if (spool.Keep(w, spool_error)) {
      retry = job.where;
      NoteOutcome(w.record.uid, Outcome::Spooled, std::nullopt);
      notify_({Notice::Kind::Spooled, 0, w.record.state, 0,
               error + "; the record waits in " + spool.Folder()});
    } else {
      NoteOutcome(w.record.uid, Outcome::Lost, std::nullopt);
      notify_({Notice::Kind::Lost, 0, w.record.state, 0, error + "; " + spool_error});
    }
  }
  store.reset();
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

}  // namespace records
