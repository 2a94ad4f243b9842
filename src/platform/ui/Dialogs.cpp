// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Dialogs.h"

namespace ui {
namespace {
std::vector<MessageBoxCall> g_boxes;
int g_beeps = 0;
std::function<int(const MessageBoxCall&)> g_box_handler;
std::function<void()> g_beep_handler;
}  // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxCall call{text, caption, flags};
  if (g_box_handler) return g_box_handler(call);
  g_boxes.push_back(call);
  return 1;
}

void Beep() {
  if (g_beep_handler)
    g_beep_handler();
  else
    ++g_beeps;
}

void SetMessageBoxHandler(std::function<int(const MessageBoxCall&)> handler) {
  g_box_handler = std::move(handler);
}
void SetBeepHandler(std::function<void()> handler) {
  g_beep_handler = std::move(handler);
}

const std::vector<MessageBoxCall>& RecordedMessageBoxes() {
  return g_boxes;
}
int RecordedBeeps() {
  return g_beeps;
}
void ClearRecorded() {
  g_boxes.clear();
  g_beeps = 0;
}

}  // namespace ui
