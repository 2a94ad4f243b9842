// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimRun.h"

#include <unistd.h>

#include <QCoreApplication>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "link/MeterMemory.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/serial/WireTrace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Transcript.h"
#include "records/store/Settings.h"
#include "records/store/Spool.h"
#include "shell/bench/Bench.h"
#include "shell/bench/LossWatch.h"
#include "shell/headless/BenchHeadless.h"
#include "shell/headless/Headless.h"
#include "shell/recording/BenchRecords.h"
#include "shell/recording/RunRecords.h"
#include "sim/FaultyDisk.h"
#include "support/LabSettings.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// Turns a Scenario into an Outcome, after PrepareProcess has pointed settings and data folders
// into the scratch folder. RunScenario clears what an earlier run left, builds the runtime, the
// backend and its meters, and queues plugs, presses and the close as timed events before either
// the window's form or the bench runs. Callbacks copy what the sessions report into maps keyed by
// port number, because panels are gone by the time the results are put together. The per-port part
// is gathered while the meters still exist; the transcript and the database are read after the
// runtime has ended.
constexpr const char* kVersion = "sim";

// A laboratory whose fit and unfit records lack nothing the registry asks for.
constexpr const char* kSettings = test::kRegistryReadySettings;

// Made once and kept to the process's end: Qt's own clean-up at exit runs after it otherwise.
QCoreApplication* g_app = nullptr;

// Read when RunScenario builds its runtime, so a change takes effect with the next run.
rt::SimRuntime::Handover g_handover = rt::SimRuntime::Handover::Fibers;

// Port 3 becomes "COM3". The bench callbacks take the number back with substr(3), so the prefix
// has to stay three characters long.
std::string DevicePath(int port) {
  return "COM" + std::to_string(port);
}

// A memory stream as the transcript's FILE.
class MemoryFile {
 public:
  // The stream keeps the addresses of data_ and size_ and writes to them on flush and close, so
  // the object has to stay where it was made.
  MemoryFile() : file_(open_memstream(&data_, &size_)) {}
  // Closing comes first because it still updates the buffer; the buffer itself belongs to the
  // caller of open_memstream and is freed here.
  ~MemoryFile() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  std::FILE* get() { return file_; }
  // data_ and size_ are only current after a flush. More can be written afterwards, and a later
  // call returns the longer text.
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  // Declared after data_ and size_: members are initialised in this order, and the other way round
  // their initialisers would overwrite what open_memstream had stored.
  std::FILE* file_;
};

// _Exit runs no destructors or exit handlers, which could wait for the very threads that are
// stuck. Status 4 keeps this end apart from the 0, 1 and 2 that main returns.
void Fatal(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::_Exit(4);
}

// The lines "PORT result: TEXT" (or "result: TEXT") of the transcript, by port name.
std::map<std::string, std::string> ResultLines(const std::string& transcript) {
  std::map<std::string, std::string> lines;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    // A last line without a newline still counts; start then passes the end of the text and the
    // loop stops.
    if (end == std::string::npos) end = transcript.size();
    const std::string line = transcript.substr(start, end - start);
    start = end + 1;
    const std::size_t at = line.find("result: ");
    // For "COM3 result: ok", at is 5, so the port is the first 4 characters, "COM3", and the text
    // starts at 13, "ok". A line that begins with "result: " comes from the window, which has no
    // port name and is filed as COM1. Lines that open with '[' are passed over, and a later result
    // for the same port replaces the earlier one.
    if (at == std::string::npos || line[0] == '[') continue;
    std::string port = at == 0 ? "COM1" : line.substr(0, at - 1);
    lines[port] = line.substr(at + 8);
  }
  return lines;
}

// Failures are noted in the outcome, not thrown. A store that cannot be opened, listed or read
// ends the reading there: records already fetched stay in out.records, and the chain is left
// unchecked.
void ReadStore(Outcome& out, const records::Location& where) {
  std::string error;
  records::OpenMode mode;
  mode.judge_open_runs = false;
  std::unique_ptr<records::Store> store = records::Store::Open(where, error, mode);
  if (!store) {
    out.database_error = error;
    return;
  }
  records::Spool spool(records::DataFolder(), where);
  // Replayed before the listing, so that records the run could only spool are among those read
  // below. A failure here goes to spool_error and the reading carries on.
  if (spool.Count() > 0) {
    spool.Replay(*store, error, [&](const std::string& why) { out.spool_error += why + "\n"; });
    if (!error.empty()) out.spool_error += error;
  }
  std::vector<records::Summary> lines;
  if (!store->List(records::Filter{}, std::nullopt, 1000, lines, error)) {
    out.database_error = error;
    return;
  }
  for (const records::Summary& s : lines) {
    std::optional<records::Record> r = store->Get(s.id, error);
    if (!r) {
      out.database_error = error;
      return;
    }
    out.records.push_back(std::move(*r));
  }
  if (!store->Verify(out.chain, error)) out.database_error = error;
}

// A press of the scenario's, on the main thread: on the bench's panel (none once the bench is
// gone), or on the window's button; only while the port's run is under way.
void Click(Bench* bench, const Press& press) {
  if (bench != nullptr) {
    for (const auto& panel : bench->Panels()) {
      if (panel->PortName() != DevicePath(press.port) || !panel->RunUnderWay()) continue;
      switch (press.button) {
        case Press::Button::Verify:
          panel->Verify();
          break;
        case Press::Button::Cancel:
          panel->Cancel();
          break;
        case Press::Button::Correction:
          panel->WriteCorrection();
          break;
      }
    }
    return;
  }
  // Reached when there is no bench. The press's port is not looked at, since the window has a
  // single one, and a press that comes before the form exists does nothing.
  if (Form1 == nullptr || Form1->Host().RunIdle()) return;
  switch (press.button) {
    case Press::Button::Verify:
      Form1->Button1->Click();
      break;
    case Press::Button::Cancel:
      Form1->Button2->Click();
      break;
    case Press::Button::Correction:
      Form1->Button3->Click();
      break;
  }
}

}  // namespace

// The folder should be an absolute path: the variables are built from it as given and the working
// directory then moves into it, so a relative one would be looked up from inside itself.
void PrepareProcess(const std::string& folder, int& argc, char** argv) {
  InstallFaultyDisk();
  fs::create_directories(fs::path(folder) / "config/zrpov");
  fs::create_directories(fs::path(folder) / "data");
  // The stream creates the file but not its folders, so the directories above have to exist first.
  std::ofstream(fs::path(folder) / "config/zrpov/zrpov.conf", std::ios::binary) << kSettings;
  ::setenv("XDG_CONFIG_HOME", (fs::path(folder) / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (fs::path(folder) / "data").c_str(), 1);
  ::setenv("HOME", folder.c_str(), 1);
  ::unsetenv("ZRPOV_RECORDS");
  // The window keeps its port choice in the working directory.
  fs::current_path(folder);
  // Qt keeps references to argc and argv, so both must live as long as the application, which is
  // never deleted.
  if (g_app == nullptr) g_app = new QCoreApplication(argc, argv);
  // On Unix the QCoreApplication constructor takes the locale from the environment. Setting "C"
  // after it keeps the decimal point in what the C library prints and parses.
  std::setlocale(LC_ALL, "C");
}

void UseHandover(rt::SimRuntime::Handover handover) {
  g_handover = handover;
}

Outcome RunScenario(const Scenario& scenario, const std::string& folder) {
  Outcome out;
  const std::string database = (fs::path(folder) / "records.sqlite").string();
  // The side files have to go with the database: SQLite could take a leftover write-ahead log for
  // the new file's own.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database + suffix);
  // Entries spooled by an earlier run would otherwise be replayed into this run's database by
  // ReadStore.
  fs::remove_all(fs::path(folder) / "data/zrpov/spool");
  Options options = scenario.options;
  if (!options.no_record) options.records = database;
  options.kind = "периодическая";
  options.owner = "МУП «Водоканал»";
  options.temperature = 21.5;
  options.pressure = 100.8;
  options.humidity = 48;
  records::Location where;
  where.path = database;
  // Set only after the old files are removed, and replaced by an empty fault before ReadStore, so
  // the scenario's fault applies to the run and not to reading its results.
  SetDiskFault(scenario.database);

  MemoryFile transcript;
  serial::WireTrace trace;
  // Borrowed pointers: the backend owns the meters, so they are read before the block below ends.
  // Each plan needs a port of its own, as the port is the key.
  std::map<int, meter::SimulatedMeter*> meters;
  std::map<int, std::vector<records::Notice>> notices;
  std::map<int, verification::VerificationRecord> latest, last;
  std::map<int, bool> lost;
  {
    rt::SimRuntime::Options runtime_options;
    // Without a start time the virtual day begins at 36000 seconds, ten in the morning.
    runtime_options.start_of_day = rt::Sec(options.clock_start.value_or(10 * 3600));
    runtime_options.handover = g_handover;
    runtime_options.on_deadlock = [](const std::string& r) { Fatal("deadlock: " + r); };
    runtime_options.on_stall = [](const std::string& r) { Fatal("stall: " + r); };
    rt::SimRuntime runtime(runtime_options);
    serial::SimBackend backend(&trace);
    for (const MeterPlan& plan : scenario.meters) {
      auto m = std::make_unique<meter::SimulatedMeter>(plan.profile);
      // Taken before the move into the backend, after which m is empty.
      meters[plan.port] = m.get();
      backend.Attach(plan.port, std::move(m));
      if (plan.unplug_at)
        runtime.ScheduleAt(*plan.unplug_at,
                           [&backend, n = plan.port] { backend.Line(n).Unplug(); });
      if (plan.plug_at)
        runtime.ScheduleAt(*plan.plug_at, [&backend, n = plan.port] { backend.Line(n).Plug(); });
    }
    int interrupt = 0;
    if (scenario.close_at)
      runtime.ScheduleAt(*scenario.close_at, [&interrupt, &runtime] {
        // Set before the Kick, so that the main thread finds the signal number when it wakes.
        interrupt = SIGTERM;
        runtime.Main().Kick();
      });
    // The technician's presses reach the main thread as clicks do, between its messages.
    Bench* bench = nullptr;
    // The bench is captured by reference because it is still null while the presses are scheduled;
    // on_bench fills it in later. The press is copied into each event.
    for (const Press& press : scenario.presses)
      runtime.ScheduleAt(press.at, [&runtime, &bench, press] {
        runtime.Main().Post(rt::MessageQueue::Kind::Message,
                            [&bench, press] { Click(bench, press); });
      });
    if (scenario.classic) {
      serial::SetBackend(&backend);
      ui::TranscriptFrontEnd front_end(
          transcript.get(), {{"ListBox1", "log"}, {"ListBox2", "data"}, {"ListBox3", "pulses"}});
      ui::TApplication application;
      application.SetFrontEnd(&front_end);
      application.CreateForm(Form1);
      // Outlives the recorder declared after it, whose notices lock it.
      std::mutex notice_mutex;
      {
        std::unique_ptr<RunRecords> run_records;
        if (!options.no_record)
          run_records =
              std::make_unique<RunRecords>(Form1->Host(), records::Station::Window, options,
                                           kVersion, DevicePath, [&](const records::Notice& n) {
                                             std::lock_guard lock(notice_mutex);
                                             notices[1].push_back(n);
                                           });
        out.status = RunHeadless(*Form1, front_end, options, interrupt);
        if (run_records) run_records->Finish();
        if (Form1->Host().LatestRun()) latest[1] = *Form1->Host().LatestRun();
        if (Form1->Host().LastRecord()) last[1] = *Form1->Host().LastRecord();
      }
      // The backend is a local object, so the process-wide pointer to it is cleared before it
      // goes.
      serial::SetBackend(nullptr);
    } else {
      // Stands between the bench and the simulated backend: ports are opened through it, and the
      // bench run is handed the same object.
      LossWatch watch(backend);
      serial::SetBackend(&watch);
      std::vector<BenchPort> ports;
      for (const MeterPlan& plan : scenario.meters)
        ports.push_back({DevicePath(plan.port), plan.port});
      std::mutex notice_mutex;
      std::unique_ptr<BenchRecords> bench_records;
      if (!options.no_record)
        bench_records = std::make_unique<BenchRecords>(
            options, kVersion, DevicePath, [&](const std::string& port, const records::Notice& n) {
              std::lock_guard lock(notice_mutex);
              notices[std::stoi(port.substr(3))].push_back(n);
            });
      auto on_bench = [&](Bench& the_bench) {
        bench = &the_bench;
        if (bench_records) bench_records->Attach(the_bench);
        // Read after the records have attached, so a handler they installed is kept and called
        // from the new one.
        auto removing = the_bench.OnPanelRemoving;
        // A panel's results are copied as it is removed, the last moment they can be reached. The
        // earlier handler is captured by value because on_bench has returned by then.
        the_bench.OnPanelRemoving = [&, removing](BenchPanel& panel) {
          const int n = std::stoi(panel.PortName().substr(3));
          if (panel.Host().LatestRun()) latest[n] = *panel.Host().LatestRun();
          if (panel.Host().LastRecord()) last[n] = *panel.Host().LastRecord();
          lost[n] = panel.Lost();
          if (removing) removing(panel);
        };
      };
      out.status =
          RunBenchHeadless(ports, options, &watch, transcript.get(), interrupt, nullptr, on_bench);
      // The bench is gone once the run returns, and a press still due must not reach it through
      // the old pointer.
      bench = nullptr;
      if (bench_records) bench_records->FinalLines();
      serial::SetBackend(nullptr);
    }
    // What the program did last (the port closed, DTR lowered) reaches the meters once its
    // thread waits.
    rt::SleepMicros(1);
    for (const MeterPlan& plan : scenario.meters) {
      PortOutcome p;
      p.number = plan.port;
      p.name = DevicePath(plan.port);
      p.trace = trace.Text(plan.port);
      // Searching backwards from position 0 matches only at the start of the text, so the word
      // further along a line does not count.
      for (const serial::WireTrace::Line& l : trace.Lines(plan.port))
        if (l.text.rfind("open ", 0) == 0 || l.text.rfind("close ", 0) == 0)
          p.opens_and_closes.emplace_back(l.at, l.text);
      // A port whose session reported nothing keeps empty optionals, while notices and lost fall
      // back to an empty list and false. Only the bench fills lost.
      if (latest.count(plan.port) != 0) p.latest_run = latest[plan.port];
      if (last.count(plan.port) != 0) p.last_record = last[plan.port];
      p.notices = notices[plan.port];
      p.lost = lost[plan.port];
      meter::SimulatedMeter* m = meters[plan.port];
      p.meter_state = m->CurrentState();
      p.correction_register = m->Setting(11);
      p.pulse_weight_register = m->Setting(settings::kPulseWeightIndex);
      out.ports.push_back(std::move(p));
    }
  }
  // Read after the block, so that anything written while the front end and the runtime were
  // closing down is included.
  out.transcript = transcript.Text();
  const std::map<std::string, std::string> results = ResultLines(out.transcript);
  for (PortOutcome& p : out.ports)
    if (auto it = results.find(p.name); it != results.end()) p.result_line = it->second;
  SetDiskFault({});
  if (!options.no_record) ReadStore(out, where);
  out.registry = records::LoadRegistrySettings();
  return out;
}

}  // namespace sim
