// SPDX-License-Identifier: GPL-3.0-or-later
// Modal message box and beep as a service: the Qt front end shows them; headless runs print
// them; tests record them. A message box blocks its caller until answered; called on another
// thread than the main one, it is shown on the main thread (handed over to its message queue)
// while the caller waits. Beep and the handlers: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconWarning = 0x30;

struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned flags = 0;
};

// Shows a modal message box; returns the button pressed (1 = OK).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
void Beep();

// Installs the implementation; null restores the default, which records calls (see Recorded).
void SetMessageBoxHandler(std::function<int(const MessageBoxCall&)> handler);
void SetBeepHandler(std::function<void()> handler);

// What the default handlers recorded since the last ClearRecorded (tests).
const std::vector<MessageBoxCall>& RecordedMessageBoxes();
int RecordedBeeps();
void ClearRecorded();

}  // namespace ui
