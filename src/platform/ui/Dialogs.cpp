// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Dialogs.h"

#include <memory>

#include "platform/rt/MessageQueue.h"
#include "platform/rt/Runtime.h"
#include "platform/rt/Sync.h"

namespace ui {
namespace {

std::vector<MessageBoxCall> g_boxes;
int g_beeps = 0;
std::function<int(const MessageBoxCall&)> g_box_handler;
std::function<void()> g_beep_handler;

int ShowOnThisThread(const MessageBoxCall& call) {
  if (g_box_handler) return g_box_handler(call);
  g_boxes.push_back(call);
  return (call.flags & 0x0F) == kMbYesNo ? kIdNo : kIdOk;
}

}  // namespace

// A box belongs to the window's thread: another thread (a meter session's) hands it over there
// and waits for the answer, as a caller on the window's thread would have.
int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxCall call{text, caption, flags};
  rt::Runtime* runtime = rt::CurrentOrNull();
  if (runtime == nullptr || rt::IsMainThread()) return ShowOnThisThread(call);
  struct Answer {
    rt::Event shown{"message box shown", rt::Event::Mode::Manual};
    int button = 0;
  };
  auto answer = std::make_shared<Answer>();
  runtime->Main().Post(rt::MessageQueue::Kind::HandOver, [answer, call] {
    answer->button = ShowOnThisThread(call);
    answer->shown.Set();
  });
  answer->shown.Wait();
  return answer->button;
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
