// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/recording/BenchRecords.h"

#include <QDateTime>
#include <mutex>

#include "shell/bench/Bench.h"
#include "shell/bench/BenchPanel.h"
#include "shell/recording/RunRecords.h"

// Keeps one entry per bench panel, holding the RunRecords that stores that panel's runs. Attach
// hooks the bench, so panels pass through Added when they come and Removing when they go; a run
// start notes the port first and then goes on to RunRecords. Entries are never erased: Removing
// leaves the final line and the loss flag behind, and FinalLines and AnyLost read those or ask the
// live RunRecords.
struct BenchRecords::Entry {
  BenchPanel* panel = nullptr;  // null once taken away
  mutable std::mutex mutex;
  std::string port;  // the panel's port at its last run start; guarded by `mutex`
  std::string Port() const {
    std::lock_guard<std::mutex> lock(mutex);
    return port;
  }
  bool ran = false;
  std::unique_ptr<RunRecords> runs;
  std::string final_line;  // kept once the panel was taken away
  bool lost = false;       // likewise
};

BenchRecords::BenchRecords(
    const Options& options, std::string program_version,
    std::function<std::string(int)> device_path,
    std::function<void(const std::string& port, const records::Notice&)> notify)
    : options_(options),
      program_version_(std::move(program_version)),
      device_path_(std::move(device_path)),
      notify_(std::move(notify)) {}

BenchRecords::~BenchRecords() {
  for (auto& entry : entries_)
    if (entry->panel != nullptr) Removing(*entry->panel);
}

void BenchRecords::Attach(Bench& bench) {
  bench_ = &bench;
  bench.OnPanelAdded = [this](BenchPanel& panel) { Added(panel); };
  bench.OnPanelRemoving = [this](BenchPanel& panel) { Removing(panel); };
  for (const auto& panel : bench.Panels()) Added(*panel);
}

void BenchRecords::Added(BenchPanel& panel) {
  auto entry = std::make_unique<Entry>();
  // The callbacks below keep this raw pointer; it stays valid because entries_ holds unique_ptrs,
  // so growth moves the pointers and not the entries.
  Entry* e = entry.get();
  e->panel = &panel;
  e->runs = std::make_unique<RunRecords>(
      panel.Host(), records::Station::Bench, options_, program_version_, device_path_,
      [this, e](const records::Notice& n) { notify_(e->Port(), n); });
  e->runs->EndsInterruptedWhen([e] { return e->panel->LostDuringRun(); });
  e->runs->AskBeforeRun([this](const std::string& warning) {
    const int call = bench_ != nullptr ? bench_->VerifyAllCall() : 0;
    // Call 0 never reuses an answer. If call 3 starts four panels with expired means, the first
    // one is asked about and the other three get answer_.
    if (call != 0 && call == answered_call_) return answer_;
    answer_ = ask_ ? ask_(warning) : WarnOnStandardError(warning);
    answered_call_ = call;
    return answer_;
  });
  // RunRecords took the panel's hooks; the port is noted just before a run start reaches it.
  auto started = panel.Host().OnRunStarted;
  panel.Host().OnRunStarted = [e, started](const verification::VerificationRecord& r) {
    {
      // The lock must end before started(r): a run that cannot be recorded raises its notice
      // inside that call, and Port() would then lock this same mutex again.
      std::lock_guard<std::mutex> lock(e->mutex);
      e->port = e->panel->PortName();
    }
    e->ran = true;
    const QDateTime now = QDateTime::currentDateTime();
    e->panel->NoteRunMeans(e->runs->LabData().means_entries,
                           {now.toMSecsSinceEpoch(), now.offsetFromUtc()});
    started(r);
  };
  entries_.push_back(std::move(entry));
}

void BenchRecords::Removing(BenchPanel& panel) {
  for (auto& e : entries_) {
    if (e->panel != &panel) continue;
    e->runs->Finish();
    if (e->ran) e->final_line = e->Port() + " " + FinalRecordLine(*e->runs);
    e->lost = e->ran && e->runs->Lost();
    // RunRecords' destructor clears hooks on the panel's host, so it has to run while the panel
    // exists; the interruption check also reads e->panel, which is therefore nulled last.
    e->runs.reset();
    e->panel = nullptr;
  }
}

std::vector<std::string> BenchRecords::FinalLines() const {
  std::vector<std::string> lines;
  for (const auto& e : entries_) {
    // A panel that never ran matches neither branch, as its final_line stays empty.
    if (e->panel != nullptr && e->ran) {
      e->runs->Finish();
      lines.push_back(e->Port() + " " + FinalRecordLine(*e->runs));
    } else if (!e->final_line.empty()) {
      lines.push_back(e->final_line);
    }
  }
  return lines;
}

bool BenchRecords::AnyLost() const {
  for (const auto& e : entries_)
    if (e->panel != nullptr ? e->ran && e->runs->Lost() : e->lost) return true;
  return false;
}
