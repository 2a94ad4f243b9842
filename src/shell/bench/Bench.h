// SPDX-License-Identifier: GPL-3.0-or-later
// The bench: up to eight panels, each a meter on its own port with its own session, verified at
// once. The stage choice and the range option apply to every panel. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/bench/BenchPanel.h"

class LossWatch;

class Bench final : private BenchPanelListener {
 public:
  static constexpr int kMaxPanels = 8;

  // `listener` (may be null) hears every panel; it must outlive the bench.
  explicit Bench(BenchPanelListener* listener) : listener_(listener) {}
  // RemoveAllPanels().
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Told of every panel just added, and of every panel about to go (while it still exists, its
  // session idle), so that the program's entry can keep its runs' records.
  std::function<void(BenchPanel&)> OnPanelAdded, OnPanelRemoving;

  // A new panel at the end, with the bench's stage choice; null when there are kMaxPanels.
  BenchPanel* AddPanel();
  // Takes the last panel off the bench: it leaves Panels() at once, and goes (its session ends;
  // its meter was released at the end of its run or write) as soon as its session is idle: a
  // write under way ("Запись" takes about 9 s) finishes first, and the caller never waits for
  // it. Refused (false) while the panel has a run under way.
  bool RemoveLastPanel();
  // Takes every panel away, runs or not (once their meters were released by CloseAll).
  void RemoveAllPanels();
  const std::vector<std::unique_ptr<BenchPanel>>& Panels() const { return panels_; }
  // Panels taken off whose sessions are still finishing a command.
  int PanelsGoing() const { return static_cast<int>(going_.size()); }

  void SetStageChoice(bool zero, bool time, bool extended);
  bool ZeroChosen() const { return zero_; }
  bool TimeChosen() const { return time_; }
  bool ExtendedRange() const { return extended_; }

  // "Поверка всех": "Поверка" on every panel with a port that offers it; how many started.
  int VerifyAll();
  // While VerifyAll() presses the panels' "Поверка": which of its calls it is, counted from 1;
  // 0 otherwise. A question each panel's press would ask is asked once for them all.
  int VerifyAllCall() const { return verify_all_call_; }
  // The meter on port `number` went away (LossWatch); the panel using that port is told.
  void LinkLost(int number);
  // Releases every meter (closing the window); AllReleased() once each has been.
  void CloseAll();

  bool AllRunsIdle() const;      // no panel has a run under way
  bool AllSessionsIdle() const;  // every command given has been carried out
  bool AnyWriteUnderWay() const;  // "Коррекция" or "Запись" given on a panel and not done yet
  bool AllReleased() const;
  // Every panel with a port passed its last run.
  bool AllPassed() const;

 private:
  void PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) override;
  void PanelChanged(BenchPanel& panel) override;
  // Lets the panels taken off go whose sessions are idle.
  void LetGo();

  BenchPanelListener* listener_;
  std::vector<std::unique_ptr<BenchPanel>> panels_;
  std::vector<std::unique_ptr<BenchPanel>> going_;
  bool zero_ = true, time_ = true, extended_ = true;
  int verify_all_calls_ = 0, verify_all_call_ = 0;
  // Posted LetGo() calls find the bench gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// While it lives, a device that `watch` sees go away is told to the bench's panel on that port;
// the report comes to the main thread through its message queue, ahead of what the panel's
// session makes of the loss. `watch` may be null.
class LossReports {
 public:
  LossReports(Bench& bench, LossWatch* watch);
  ~LossReports();
  LossReports(const LossReports&) = delete;
  LossReports& operator=(const LossReports&) = delete;

 private:
  LossWatch* watch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
