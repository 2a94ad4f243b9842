// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window "Стенд": one panel per meter (up to 8), each the view of a session of its
// own; "Поверка всех" starts every panel that has a port, and the stage choice and the range
// option apply to all. Ports are chosen by what is plugged in (the ports present, watched once a
// second; COM<n> where ZRPOV_COM<n> maps it; COM1 to COM8 with the simulated meters) and each
// panel remembers its port by its stable name, so a meter stays on its adapter after a replug
// or a restart. Closing the window releases every meter first.
//
// Main thread only, under the Qt front end's loop (QtLoop), which serves the sessions' reports.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/serial/PortDiscovery.h"

class LossWatch;
class QMainWindow;
namespace serial {
class PosixBackend;
class WireTrace;
}  // namespace serial

struct BenchWindowOptions {
  bool simulate = false;                  // the ports are COM1 to COM8, each a simulated meter
  serial::PosixBackend* posix = nullptr;  // gives found device paths their numbers
  serial::WireTrace* trace = nullptr;     // names each chosen port in the trace file
  LossWatch* watch = nullptr;             // a meter that goes away fails its run
  serial::PortQuery query;                // where the ports present are looked up
  QString settings_file;                  // the remembered ports; empty: the user's settings
};

class Bench;

class BenchWindow {
 public:
  explicit BenchWindow(BenchWindowOptions options);
  ~BenchWindow();
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  // Shows the window (making its panels afresh after it was closed) and raises it.
  void Show();
  // Closes as a signal does, without asking: every meter is released, then the window hides
  // and `OnClosed` runs (from the loop, not from inside this call). The close box and Alt+F4
  // ask first while a run or a write goes on (Busy()).
  void Close();
  bool Visible() const;
  // A panel has a run or a write under way.
  bool Busy() const;
  std::function<void()> OnClosed;

  // For tests and screenshots.
  QMainWindow* Window() const;
  Bench& GetBench();
  // Presses "Поверка всех".
  void VerifyAll();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};
