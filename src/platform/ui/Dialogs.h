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
inline constexpr unsigned kMbYesNo = 0x04;  // "Да" and "Нет"; "Нет" is the default button
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
// What a box answers: the button pressed.
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct MessageBoxCall {
  std::string text;
  std::string caption;
  unsigned flags = 0;
};

// Shows a modal message box; returns the button pressed (kIdOk; kIdYes or kIdNo for kMbYesNo,
// kIdNo when the box is closed otherwise).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
void Beep();

// Installs the implementation; null restores the default, which records calls (see Recorded)
// and answers kIdOk, or kIdNo to a question: nothing is ended that nobody agreed to end.
void SetMessageBoxHandler(std::function<int(const MessageBoxCall&)> handler);
void SetBeepHandler(std::function<void()> handler);

// What the default handlers recorded since the last ClearRecorded (tests).
const std::vector<MessageBoxCall>& RecordedMessageBoxes();
int RecordedBeeps();
void ClearRecorded();

}  // namespace ui
