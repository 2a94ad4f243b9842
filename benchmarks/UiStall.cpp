// SPDX-License-Identifier: GPL-3.0-or-later
// The longest time the window's Qt event loop goes without serving events while the meter is
// busy: from pressing "Поверка" through the run start and the zero-time stage's connect, then
// "Запись" during the stage. Qt's offscreen platform, the simulated meter in real time (about
// 30 s). A 1 ms precise timer stands for the window's events: the figure is the longest gap
// between two of its ticks.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "benchmarks/FigureMain.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtFrontEnd.h"
#include "platform/ui/qt/QtLoop.h"
#include "shell/app/Simulation.h"
#include "shell/window/ZRpovMain.h"

namespace {

// Runs Qt's loop until `done` holds or `limit_ms` has passed, checking every 10 ms.
void RunUntil(const std::function<bool()>& done, int limit_ms) {
  QEventLoop loop;
  QElapsedTimer since;
  since.start();
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || since.elapsed() >= limit_ms) loop.quit();
  });
  check.start(10);
  loop.exec();
}

void UiStall(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "zrpov-bench-XXXXXX").string();
  ::mkdtemp(dir.data());
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  double stall_ms = 0;
  for (auto _ : state) {
    rt::RealRuntime runtime;
    serial::SimBackend backend;
    std::string error;
    AttachSimulatedMeters(backend, "", error);
    serial::SetBackend(&backend);
    {
      int argc = 1;
      char name[] = "bench_ui_stall";
      char* argv[] = {name, nullptr};
      ui::TApplication application;
      ui::QtFrontEnd front_end(argc, argv);
      application.SetFrontEnd(&front_end);
      application.CreateForm(Form1);
      TForm1& form = *Form1;
      front_end.Attach(form);
      front_end.Show(form);

      QElapsedTimer clock;
      clock.start();
      qint64 last = 0, longest = 0;
      QTimer probe;
      probe.setTimerType(Qt::PreciseTimer);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
      });
      probe.start(1);

      auto deliver = [&](ui::TControl* c) { front_end.EventLoop().Deliver([c] { c->Click(); }); };
      deliver(form.Button1);
      // The run start (12.1 s) and the zero-time stage's connect (5.1 s).
      RunUntil(
          [&] {
            return form.ListBox1->Count() >= 2 && form.StatusBar1->SimpleText().empty() &&
                   clock.elapsed() > 17500;
          },
          25000);
      form.ListBox3->UserSelect(3);
      deliver(form.Button4);
      RunUntil([&] { return form.SessionIdle(); }, 15000);
      probe.stop();
      stall_ms = static_cast<double>(longest);
      deliver(form.Button2);
      form.Close();
      RunUntil([&] { return form.Closed(); }, 20000);
    }
    serial::SetBackend(nullptr);
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  state.counters["figure:ui_max_stall_ms"] = stall_ms;
}
BENCHMARK(UiStall)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

ZRPOV_BENCH_MAIN()
