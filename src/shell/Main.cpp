// Program entry: the window (Qt) or the headless front end, on real or simulated devices and
// time.
#include <cstdio>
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
#include "shell/BenchHeadless.h"
#include "shell/CommandLine.h"
#include "shell/Headless.h"
#include "shell/HelpFile.h"
#include "shell/LossWatch.h"
#include "shell/SignalWatch.h"
#include "shell/Simulation.h"
#include "shell/ZRpovMain.h"
#ifdef ZRPOV_WITH_QT
#include "platform/ui/qt/QtFrontEnd.h"
#include "platform/ui/qt/QtLoop.h"
#include "shell/BenchWindow.h"
#endif

namespace {

struct TraceFile {
  std::FILE* file = nullptr;
  ~TraceFile() {
    if (file != nullptr) std::fclose(file);
  }
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "zrpov: %s\n", message.c_str());
  return 2;
}

#ifdef ZRPOV_WITH_QT
// The bench window, made when it is first asked for; closing the program closes it first, which
// releases its meters.
class BenchWindowHolder {
 public:
  explicit BenchWindowHolder(BenchWindowOptions options) : options_(std::move(options)) {}
  BenchWindow& Get() {
    if (!window_) window_ = std::make_unique<BenchWindow>(options_);
    return *window_;
  }
  void CloseAndWait(ui::QtLoop& loop) {
    if (!window_ || !window_->Visible()) return;
    window_->OnClosed = [&loop] { loop.Quit(); };
    window_->Close();
    if (window_->Visible()) loop.Run();
  }

 private:
  BenchWindowOptions options_;
  std::unique_ptr<BenchWindow> window_;
};
#endif

// Entry steps 1 to 4 inside one guard: an exception that escapes is shown by the application
// object, and the entry still returns 0 (128 + the signal's number after SIGINT or SIGTERM).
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
  BenchWindowHolder bench(bench_options);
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
  try {
    application.Initialize();
    application.HelpFile = HelpFilePath;
    application.CreateForm(Form1);
    Form1->OnBench = [&bench] { bench.Get().Show(); };
    application.Run();
    Form1->OnBench = nullptr;
    bench.CloseAndWait(front_end.EventLoop());
  } catch (const std::exception& e) {
    application.ShowException(e);
  }
  return signals.Received() != 0 ? 128 + signals.Received() : 0;
#else
  (void)argc;
  (void)argv;
  (void)options;
  (void)posix;
  (void)trace;
  (void)watch;
  return Usage("this build has no window; use --headless");
#endif
}

int Run(const Options& options, int argc, char** argv) {
  std::unique_ptr<rt::Runtime> runtime;
  if (options.fast) {
    rt::SimRuntime::Options sim;
    if (options.clock_start) sim.start_of_day = rt::Sec(*options.clock_start);
    runtime = std::make_unique<rt::SimRuntime>(sim);
  } else {
    runtime = std::make_unique<rt::RealRuntime>();
  }

  TraceFile trace_file;
  std::unique_ptr<serial::WireTrace> trace;
  if (!options.trace.empty()) {
    trace_file.file = std::fopen(options.trace.c_str(), "w");
    if (trace_file.file == nullptr)
      return Usage("cannot write the trace file '" + options.trace + "'");
    trace = std::make_unique<serial::WireTrace>(trace_file.file);
  }

  std::unique_ptr<serial::Backend> backend;
  serial::PosixBackend* posix = nullptr;
  if (options.simulate) {
    auto sim = std::make_unique<serial::SimBackend>(trace.get());
    std::string error;
    if (!AttachSimulatedMeters(*sim, options.profile, error, options.port_profiles))
      return Usage(error);
    backend = std::move(sim);
  } else {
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
    // A signal stops the waiting; the run then releases every meter.
    SignalWatch signals([](int) {});
    status = RunBenchHeadless(ports, options, &watch, stdout, signals.Received());
  } else {
    ui::TranscriptFrontEnd front_end(
        stdout, {{"ListBox1", "log"}, {"ListBox2", "data"}, {"ListBox3", "pulses"}});
    ui::TApplication application;
    application.SetFrontEnd(&front_end);
    application.HelpFile = HelpFilePath;
    // A signal stops the waiting (the run checks between messages); the run then closes the
    // window, which releases the meter.
    SignalWatch signals([](int) {});
    application.CreateForm(Form1);
    status = RunHeadless(*Form1, front_end, options, signals.Received());
  }
  serial::SetBackend(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SignalWatch::Block();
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
  return Run(parsed.options, argc, argv);
}
