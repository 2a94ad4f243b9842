// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the bench's runs: every panel's runs are recorded as the window's are, each
// panel with a RunRecords of its own (so each meter's run is one record, whatever the others
// do). Built with Qt (Core and SQL only).
//
// Threads: main thread only. `notify` runs on the recorders' threads and must not block for
// long. The bench it is attached to must be gone, or have no panels left, before this is
// destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/store/Recorder.h"
#include "shell/options/CommandLine.h"

class Bench;
class BenchPanel;
class RunRecords;

class BenchRecords {
 public:
  // `notify` hears each panel's notices with the panel's port name.
  BenchRecords(const Options& options, std::string program_version,
               std::function<std::string(int port)> device_path,
               std::function<void(const std::string& port, const records::Notice&)> notify);
  // Every panel still attached is finished (a run in progress is recorded as interrupted).
  ~BenchRecords();
  BenchRecords(const BenchRecords&) = delete;
  BenchRecords& operator=(const BenchRecords&) = delete;

  // Records the runs of every panel of `bench`, those there now and those added later. A panel
  // taken away has its records finished first (blocks until they are stored or spooled).
  void Attach(Bench& bench);

  // Asked before a panel's run when a reference means chosen for the bench is past its validity
  // (RunRecords::AskBeforeRun); during "Поверка всех" once for every panel it starts. Until
  // given, the warning goes to standard error.
  void AskBeforeRun(std::function<bool(const std::string& warning)> ask) { ask_ = std::move(ask); }

  // "PORT record: ID" (or "record: spooled") for every panel that has run, in the order the
  // panels were added, those taken away included; the line of a panel still attached blocks
  // until its records are stored or spooled.
  std::vector<std::string> FinalLines() const;
  // Whether the latest record of a panel was lost ("record: lost"); call after FinalLines().
  bool AnyLost() const;

 private:
  struct Entry;
  void Added(BenchPanel& panel);
  void Removing(BenchPanel& panel);

  const Options options_;
  const std::string program_version_;
  const std::function<std::string(int)> device_path_;
  const std::function<void(const std::string&, const records::Notice&)> notify_;
  std::function<bool(const std::string&)> ask_;
  Bench* bench_ = nullptr;
  int answered_call_ = 0;  // the call of "Поверка всех" answered, and how
  bool answer_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
};
