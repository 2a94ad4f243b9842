// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt face of one bench panel: its port choice, the meter's serial number, a coloured box per
// stage, the operation under way, progress with the time left, the last lines of the operations
// list, and the panel's own "Поверка", "Отмена", "Коррекция" and "Запись". It shows what its
// BenchPanel holds (Refresh) and turns clicks into the panel's commands. Main thread only.
#pragma once

#include <QGroupBox>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/bench/BenchPanel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// A port the technician can choose.
struct BenchPortChoice {
  std::string key;    // how it is remembered: its stable name, its path, or "COM<n>"
  std::string label;  // as the list shows it
  int number = 0;     // as the serial backend opens it
  bool present = true;
};

class BenchPanelWidget final : public QGroupBox {
 public:
  BenchPanelWidget(BenchPanel& panel, int index, QWidget* parent = nullptr);

  BenchPanel& Panel() { return panel_; }
  // Shows the panel's state as it is now.
  void Refresh();
  // The ports to choose from, with `selected_key` chosen (added as absent if missing).
  void SetPortChoices(const std::vector<BenchPortChoice>& choices, const std::string& selected_key);
  const std::string& SelectedKey() const { return selected_key_; }

  // Called when the technician picks another port (after the panel took it).
  std::function<void(BenchPanelWidget&, const BenchPortChoice&)> OnPortChosen;

 private:
  void PortActivated(int row);

  BenchPanel& panel_;
  int index_;
  std::vector<BenchPortChoice> choices_;
  std::string selected_key_;
  QComboBox* port_;
  QLabel* serial_;
  std::array<QLabel*, 3> stages_;
  QLabel* operation_;
  QLabel* status_;
  QProgressBar* progress_;
  QLabel* time_left_;
  QListWidget* log_;
  QLabel* correction_;
  QLabel* conclusion_;
  QPushButton* verify_;
  QPushButton* cancel_;
  QPushButton* correct_;
  QPushButton* recheck_;
  QComboBox* pulse_;
  QPushButton* write_;
  std::size_t log_shown_ = 0;
  int pulse_generation_ = 0;
};
