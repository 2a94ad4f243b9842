// SPDX-License-Identifier: GPL-3.0-or-later
// One scenario run in this process, as the program runs it: virtual time on fibers, the
// simulated serial backend with a meter of its own on each port, the window's headless run or
// the headless bench, and the runs' records in a real SQLite file on the faulty disk. What it
// leaves is gathered for the properties: the transcript, each port's wire trace and meter, what
// each session last reported, the records' notices, and the records as the database holds them
// once the spool is written (as the program's next start writes it).
//
// Main thread only; one run at a time per process (the window's form, the serial backend and the
// runtime are the process's own). Blocks for the whole run: virtual time, so well under a second
// for a full verification. A deadlock or a stalled thread of the runtime ends the process with
// the report on standard error (the runner names the seed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/SimulatedMeter.h"
#include "platform/rt/SimRuntime.h"
#include "records/model/Record.h"
#include "records/model/RegistrySettings.h"
#include "records/store/Recorder.h"
#include "records/store/Store.h"
#include "sim/Scenario.h"
#include "verification/VerificationRecord.h"

namespace sim {

struct PortOutcome {
  int number = 0;
  std::string name;         // "COM3"
  std::string result_line;  // the transcript's "result:" text after "result: "
  std::string trace;        // the port's wire trace
  // The opens and closes of the port, with their instants to the microsecond.
  std::vector<std::pair<rt::Micros, std::string>> opens_and_closes;
  std::optional<verification::VerificationRecord> latest_run, last_record;
  std::vector<records::Notice> notices;
  bool lost = false;  // the bench marked its meter lost
  // The meter as the run left it.
  meter::SimulatedMeter::State meter_state = meter::SimulatedMeter::State::kAsleep;
  std::uint8_t correction_register = 0, pulse_weight_register = 0;
};

struct Outcome {
  int status = 0;
  std::string transcript;
  std::vector<PortOutcome> ports;  // in the order of the scenario's meters
  std::string spool_error;         // the spool could not be written to the database
  // The current version of every record, and the chain's check, after the spool was written.
  std::vector<records::Record> records;
  std::string database_error;
  records::ChainCheck chain;
  records::RegistrySettings registry;
};

// `folder` is this process's scratch folder (the settings and the spool live under it); the
// database is a new file in it, removed first.
Outcome RunScenario(const Scenario& scenario, const std::string& folder);

// Once per process, before the first run: the faulty disk, the application object the records
// need, the laboratory's settings, the environment that points the program's files into
// `folder`.
void PrepareProcess(const std::string& folder, int& argc, char** argv);

// How the runs' virtual time hands over between threads (fibers unless told otherwise); for the
// benchmark that compares the two. Before the first run.
void UseHandover(rt::SimRuntime::Handover handover);

}  // namespace sim
