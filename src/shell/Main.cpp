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
#include "shell/CommandLine.h"
#include "shell/Headless.h"
#include "shell/HelpFile.h"
#include "shell/SignalWatch.h"
#include "shell/Simulation.h"
#include "shell/ZRpovMain.h"
#ifdef ZRPOV_WITH_QT
#include "platform/ui/qt/QtFrontEnd.h"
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

// Entry steps 1 to 4 inside one guard: an exception that escapes is shown by the application
// object, and the entry still returns 0 (128 + the signal's number after SIGINT or SIGTERM).
int RunWindow(int argc, char** argv) {
#ifdef ZRPOV_WITH_QT
  // The front end goes before the forms it is attached to.
  ui::TApplication application;
  ui::QtFrontEnd front_end(argc, argv);
  application.SetFrontEnd(&front_end);
  // A signal closes the window as the technician would: the meter is released first.
  SignalWatch signals([](int) {
    if (Form1 != nullptr) Form1->Close();
  });
  try {
    application.Initialize();
    application.HelpFile = HelpFilePath;
    application.CreateForm(Form1);
    application.Run();
  } catch (const std::exception& e) {
    application.ShowException(e);
  }
  return signals.Received() != 0 ? 128 + signals.Received() : 0;
#else
  (void)argc;
  (void)argv;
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
  if (options.simulate) {
    auto sim = std::make_unique<serial::SimBackend>(trace.get());
    std::string error;
    if (!AttachSimulatedMeters(*sim, options.profile, error)) return Usage(error);
    backend = std::move(sim);
  } else {
    backend = std::make_unique<serial::PosixBackend>(trace.get());
  }
  serial::SetBackend(backend.get());

  int status = 0;
  if (!options.headless) {
    status = RunWindow(argc, argv);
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
