// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the window (Qt) or the headless front end, on real or simulated devices and
// time.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/format/FormatSettings.h"
#include "platform/rt/RealRuntime.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Transcript.h"
#include "shell/app/HelpFile.h"
#include "shell/app/SignalWatch.h"
#include "shell/app/Simulation.h"
#include "shell/app/TraceFile.h"
#include "shell/bench/LossWatch.h"
#include "shell/headless/BenchHeadless.h"
#include "shell/headless/Headless.h"
#include "shell/options/CommandLine.h"
#include "shell/window/ZRpovMain.h"
#ifdef ZRPOV_WITH_QT
#include "platform/ui/qt/QtFrontEnd.h"
#include "platform/ui/qt/QtLoop.h"
#include "shell/bench_window/BenchWindow.h"
#endif
#ifdef ZRPOV_WITH_RECORDS
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <clocale>

#include "records/store/Settings.h"
#include "shell/app/RecordsCommand.h"
#include "shell/journal/RecordsNotice.h"
#include "shell/journal/WindowRecords.h"
#include "shell/recording/BenchRecords.h"
#include "shell/recording/RunRecords.h"
#endif

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "zrpov: %s\n", message.c_str());
  return 2;
}

#ifdef ZRPOV_WITH_RECORDS
// The device behind a port number, as a record names it; `posix` (may be null) knows the device
// paths the bench gave numbers of their own.
std::string DevicePath(const Options& options, int port, serial::PosixBackend* posix = nullptr) {
  if (options.simulate) return "имитатор прибора";
  if (port < 1) return "no port " + std::to_string(port);
  return posix != nullptr ? posix->PathOf(port) : serial::PosixBackend::DevicePath(port);
}

// A notice of a headless run's records, as a line on standard error (most notices make none).
void PrintNotice(const records::Notice& n, const std::string& port = "") {
  if (std::string line = NoticeLine(n, port); !line.empty())
    std::fprintf(stderr, "%s\n", line.c_str());
}

QtMessageHandler qt_message_handler = nullptr;  // Qt's own, which ours passes messages on to

// Qt warns on standard error when XDG_RUNTIME_DIR is not set (a root shell) or its folder is not
// private, and goes on with a folder of its own; nothing of ours keeps files there. Standard
// error is for the program's own lines (a headless run's records, the records commands' errors),
// so these warnings are dropped and every other message goes where Qt sends it.
void DropRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: "))) return;
  qt_message_handler(type, context, message);
}

// Qt's application object sets the C library's locale from the environment; the headless run
// and the records command keep the C locale they always ran in (numbers read and written by the
// C library stay as they were).
struct CoreApplication {
  CoreApplication(int& argc, char** argv) : app(argc, argv) { std::setlocale(LC_ALL, "C"); }
  QCoreApplication app;
};

// The records commands; those that write documents paint them (the PDF writer needs a
// QGuiApplication for its fonts) on the offscreen platform, since they show no window and may
// run where there is no display.
int RunRecordsCommandLine(const Options& options, int& argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  if (options.command == Options::Command::RecordsProtocol ||
      options.command == Options::Command::RecordsExport) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  std::setlocale(LC_ALL, "C");
  return RunRecordsCommand(options);
}
#endif

// A standard stream that is closed gets /dev/null opened read-only in its place: no file the
// program opens can take its number (and receive the transcript), and writes to it still fail,
// so that they are reported.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int held = ::open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) {
        ::dup2(held, fd);
        ::close(held);
      }
    }
}

#ifdef ZRPOV_WITH_QT
// The bench window, made when it is first asked for; closing the program closes it first, which
// releases its meters.
class BenchWindowHolder {
 public:
  // `on_made` (may be null) is given the window once it is made, before it first shows.
  BenchWindowHolder(BenchWindowOptions options, std::function<void(BenchWindow&)> on_made)
      : options_(std::move(options)), on_made_(std::move(on_made)) {}
  BenchWindow& Get() {
    if (!window_) {
      window_ = std::make_unique<BenchWindow>(options_);
      if (on_made_) on_made_(*window_);
    }
    return *window_;
  }
  // The window shows a run or a write under way.
  bool Busy() const { return window_ && window_->Visible() && window_->Busy(); }
  void CloseAndWait(ui::QtLoop& loop) {
    if (!window_ || !window_->Visible()) return;
    window_->OnClosed = [&loop] { loop.Quit(); };
    window_->Close();
    if (window_->Visible()) loop.Run();
  }

 private:
  BenchWindowOptions options_;
  std::function<void(BenchWindow&)> on_made_;
  std::unique_ptr<BenchWindow> window_;
};
#endif

// Entry steps 1 to 4 inside one guard: an exception that escapes is shown by the application
// object, and the entry still returns 0 (128 + the signal's number after a signal).
// "Стенд" in the window's menu opens the bench window; with --bench it is the only window.
int RunWindow(int argc, char** argv, const Options& options, serial::PosixBackend* posix,
              serial::WireTrace* trace, LossWatch& watch) {
#ifdef ZRPOV_WITH_QT
  BenchWindowOptions bench_options;
  bench_options.simulate = options.simulate;
  bench_options.posix = posix;
  bench_options.trace = trace;
  bench_options.watch = &watch;
  // The front end goes before the forms it is attached to.
  ui::TApplication application;
  ui::QtFrontEnd front_end(argc, argv);
  application.SetFrontEnd(&front_end);
  std::function<void(BenchWindow&)> keep_bench_records;
#ifdef ZRPOV_WITH_RECORDS
  // The bench's runs are recorded as the window's are; they go before the bench window.
  RecordsNotice bench_notice;
  std::unique_ptr<BenchRecords> bench_records;
  if (!options.no_record)
    keep_bench_records = [&](BenchWindow& window) {
      bench_records = std::make_unique<BenchRecords>(
          options, ZRPOV_VERSION,
          [&options, posix](int port) { return DevicePath(options, port, posix); },
          [&bench_notice](const std::string& port, const records::Notice& n) {
            bench_notice.Post(n, port);
          });
      bench_records->Attach(window.GetBench());
      bench_records->AskBeforeRun([](const std::string& warning) {
        return AskAboutExpiredMeans(QApplication::activeWindow(), warning);
      });
    };
#endif
  BenchWindowHolder bench(bench_options, keep_bench_records);
  if (options.bench) {
    SignalWatch signals([&bench](int) { bench.Get().Close(); });
    bench.Get().OnClosed = [&front_end] { front_end.EventLoop().Quit(); };
    bench.Get().Show();
    front_end.EventLoop().Run();
    return signals.Received() != 0 ? 128 + signals.Received() : 0;
  }
  // A signal closes the window as the technician would: the meter is released first.
  SignalWatch signals([](int) {
    if (Form1 != nullptr) Form1->Close();
  });
#ifdef ZRPOV_WITH_RECORDS
  std::unique_ptr<WindowRecords> records;
#endif
  try {
    application.Initialize();
    application.HelpFile = HelpFilePath;
    application.CreateForm(Form1);
    Form1->OnBench = [&bench] { bench.Get().Show(); };
    Form1->OnBenchBusy = [&bench] { return bench.Busy(); };
#ifdef ZRPOV_WITH_RECORDS
    records = std::make_unique<WindowRecords>(
        *Form1, options, ZRPOV_VERSION, [&options](int port) { return DevicePath(options, port); });
    bench_notice.OnStored = [&records] { records->RecordsStored(); };
#endif
    application.Run();
    Form1->OnBench = nullptr;
    Form1->OnBenchBusy = nullptr;
    bench.CloseAndWait(front_end.EventLoop());
  } catch (const std::exception& e) {
    application.ShowException(e);
  }
#ifdef ZRPOV_WITH_RECORDS
  bench_notice.OnStored = nullptr;
  records.reset();
#endif
  return signals.Received() != 0 ? 128 + signals.Received() : 0;
#else
  (void)options;
  (void)argc;
  (void)argv;
  (void)posix;
  (void)trace;
  (void)watch;
  return Usage("this build has no window; use --headless");
#endif
}

int RunHeadlessWindow(const Options& options, int argc, char** argv) {
  ui::TranscriptFrontEnd front_end(
      stdout, {{"ListBox1", "log"}, {"ListBox2", "data"}, {"ListBox3", "pulses"}});
  ui::TApplication application;
  application.SetFrontEnd(&front_end);
  application.HelpFile = HelpFilePath;
  // A signal stops the waiting (the run checks between messages); the run then closes the
  // window, which releases the meter. So does a standard output whose reader has gone.
  SignalWatch signals([](int) {});
  front_end.OnWriteError([&signals](int error) {
    if (error == EPIPE) signals.Raise(SIGPIPE);
  });
  application.CreateForm(Form1);
#ifdef ZRPOV_WITH_RECORDS
  // Standard output is the transcript; the records report on standard error.
  std::unique_ptr<CoreApplication> core;
  std::unique_ptr<RunRecords> records;
  if (!options.no_record) {
    core = std::make_unique<CoreApplication>(argc, argv);
    records = std::make_unique<RunRecords>(
        Form1->Host(), records::Station::Window, options, ZRPOV_VERSION,
        [&options](int port) { return DevicePath(options, port); },
        [](const records::Notice& n) { PrintNotice(n); });
  }
#else
  (void)argc;
  (void)argv;
#endif
  int status = RunHeadless(*Form1, front_end, options, signals.Received());
#ifdef ZRPOV_WITH_RECORDS
  if (records != nullptr) {
    records->Finish();
    std::fprintf(stderr, "%s\n", FinalRecordLine(*records).c_str());
    if (records->Lost() && status <= 1) status = kExitWriteFailed;
  }
#endif
  return status;
}

// The headless bench; each port's runs are recorded as a headless run's are, its record lines
// on standard error carrying the port: "COM2 record: ID started", "COM2 record: ID".
int RunHeadlessBench(const std::vector<BenchPort>& ports, const Options& options, LossWatch& watch,
                     serial::PosixBackend* posix, SignalWatch& signals, int argc, char** argv) {
  std::function<void(Bench&)> on_bench;
#ifdef ZRPOV_WITH_RECORDS
  std::unique_ptr<CoreApplication> core;
  std::unique_ptr<BenchRecords> records;
  if (!options.no_record) {
    core = std::make_unique<CoreApplication>(argc, argv);
    records = std::make_unique<BenchRecords>(
        options, ZRPOV_VERSION,
        [&options, posix](int port) { return DevicePath(options, port, posix); },
        [](const std::string& port, const records::Notice& n) { PrintNotice(n, port); });
    on_bench = [&records](Bench& bench) { records->Attach(bench); };
  }
#else
  (void)argc;
  (void)posix;
  (void)argv;
#endif
  int status = RunBenchHeadless(
      ports, options, &watch, stdout, signals.Received(),
      [&signals](int error) {
        if (error == EPIPE) signals.Raise(SIGPIPE);
      },
      on_bench);
#ifdef ZRPOV_WITH_RECORDS
  if (records != nullptr) {
    for (const std::string& line : records->FinalLines())
      std::fprintf(stderr, "%s\n", line.c_str());
    if (records->AnyLost() && status <= 1) status = kExitWriteFailed;
  }
#endif
  return status;
}

int Run(const Options& options, int argc, char** argv) {
#ifdef ZRPOV_WITH_QT
  // Qt would abort inside its start-up; nothing is read or written before this.
  if (!options.headless) {
    const std::string why = NoDisplayReason(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                            std::getenv("WAYLAND_DISPLAY"));
    if (!why.empty()) return Usage(why);
  }
#endif
  // Every input is read before any output is opened, and no output may be one of them.
  SimulatedProfiles profiles;
  std::vector<std::string> profile_paths;
  if (options.simulate) {
    std::string error;
    if (!LoadSimulatedProfiles(options.profile, options.port_profiles, profiles, error))
      return Usage(error);
    profile_paths.push_back(options.profile);
    for (const auto& [port, path] : options.port_profiles) profile_paths.push_back(path);
  }
  TraceFile trace_file;
  std::unique_ptr<serial::WireTrace> trace;
  if (!options.trace.empty()) {
    std::string error = trace_file.Open(options.trace, profile_paths);
    if (!error.empty()) return Usage(error);
    trace = std::make_unique<serial::WireTrace>(trace_file.File());
  }

  std::unique_ptr<rt::Runtime> runtime;
  if (options.fast) {
    rt::SimRuntime::Options sim;
    if (options.clock_start) sim.start_of_day = rt::Sec(*options.clock_start);
    runtime = std::make_unique<rt::SimRuntime>(sim);
  } else {
    runtime = std::make_unique<rt::RealRuntime>();
  }

  std::unique_ptr<serial::Backend> backend;
  serial::PosixBackend* posix = nullptr;
  if (options.simulate) {
    auto sim = std::make_unique<serial::SimBackend>(trace.get());
    AttachSimulatedMeters(*sim, profiles);
    backend = std::move(sim);
  } else {
    // Such a port fails to open like a missing device; the warning tells why.
    for (const std::string& name : serial::PosixBackend::EmptyMappings()) {
      const std::string port = "COM" + name.substr(std::strlen("ZRPOV_COM"));
      std::fprintf(stderr, "zrpov: warning: %s is set but empty: %s cannot be opened\n",
                   name.c_str(), port.c_str());
    }
    auto real = std::make_unique<serial::PosixBackend>(trace.get());
    posix = real.get();
    backend = std::move(real);
  }
  // The bench's ports: COM numbers as they are, device paths with numbers of their own.
  std::vector<BenchPort> ports;
  for (const std::string& port : options.ports) {
    BenchPort p{port, 0};
    if (IsComNumber(port)) {
      p.number = std::stoi(port);
      p.name = "COM" + std::to_string(p.number);
    } else {
      p.number = posix->MapPath(port);
    }
    if (trace) trace->NamePort(p.number, p.name);
    ports.push_back(p);
  }
  // Everything but the classic headless run hears of devices that go away (the bench's
  // panels); the watch passes everything else through untouched.
  LossWatch watch(*backend);
  const bool classic_headless = options.headless && ports.empty();
  serial::SetBackend(classic_headless ? backend.get() : &watch);

  int status = 0;
  if (!options.headless) {
    status = RunWindow(argc, argv, options, posix, trace.get(), watch);
  } else if (!ports.empty()) {
    // A signal stops the waiting; the run then releases every meter. So does a standard output
    // whose reader has gone.
    SignalWatch signals([](int) {});
    status = RunHeadlessBench(ports, options, watch, posix, signals, argc, argv);
  } else {
    status = RunHeadlessWindow(options, argc, argv);
  }
  serial::SetBackend(nullptr);
  if (trace && trace->WriteError() != 0) {
    std::fprintf(stderr, "zrpov: cannot write the trace file '%s': %s (the trace stops there)\n",
                 options.trace.c_str(), std::strerror(trace->WriteError()));
    if (status <= 1) status = kExitWriteFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SignalWatch::Block();
  HoldClosedStandardStreams();
#ifdef ZRPOV_WITH_RECORDS
  qt_message_handler = qInstallMessageHandler(DropRuntimeFolderWarnings);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (parsed.options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("zrpov %s\n", ZRPOV_VERSION);
    return 0;
  }
#ifdef ZRPOV_WITH_RECORDS
  // A database address that cannot be used, given or in the settings file, is a usage error
  // before anything runs: a run must not go unrecorded for it.
  const bool records_a_run =
      parsed.options.command == Options::Command::Program && !parsed.options.no_record;
  if (!parsed.options.records.empty() || records_a_run) {
    records::Location location;
    std::string error;
    if (!records::ChooseLocation(parsed.options.records, location, error))
      return Usage(parsed.options.records.empty() && records_a_run
                       ? error + "; mend it, or give --records=DATABASE or --no-record"
                       : error);
  }
  // So is laboratory data in the settings file that may not enter a record.
  if (records_a_run)
    if (const std::string problem = records::SettingsProblem(); !problem.empty())
      return Usage(problem + "; mend the file, or give --no-record");
  if (parsed.options.command != Options::Command::Program)
    return RunRecordsCommandLine(parsed.options, argc, argv);
#else
  if (parsed.options.command != Options::Command::Program)
    return Usage("this build keeps no records");
#endif
  return Run(parsed.options, argc, argv);
}
