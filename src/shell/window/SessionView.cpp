// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1 as the view of its session: what the session reports, applied to the controls in the
// order it was reported.
#include "platform/ui/Dialogs.h"
#include "shell/window/ZRpovMain.h"

using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

namespace {

ui::TColor ColorOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return ui::clLime;
    case Verdict::Failed:
      return ui::clRed;
    case Verdict::Corrected:
      return ui::clYellow;
    case Verdict::NotRun:
      break;
  }
  return ui::clMenu;
}

}  // namespace

void TForm1::LogOperation(const std::string& text) {
  ListBox1->Add(text);
  ListBox1->SetItemIndex(ListBox1->ItemIndex() + 1);
  ListBox1->Repaint();
}

void TForm1::SetStatus(const std::string& text) {
  StatusBar1->SetSimpleText(text);
}

void TForm1::LogCleared() {
  ListBox1->Clear();
}

void TForm1::LogLine(const std::string& line, bool step) {
  if (step)
    LogOperation(line);
  else
    ListBox1->Add(line);
}

void TForm1::LogResult(const std::string& first, const std::string& second) {
  ListBox1->Add(first);
  ListBox1->Add(second);
  ListBox1->SetItemIndex(ListBox1->ItemIndex() + 1);
  ListBox1->Repaint();
}

void TForm1::DeviceDataCleared() {
  ListBox2->Clear();
}

void TForm1::DeviceDataLine(const std::string& line) {
  ListBox2->Add(line);
}

void TForm1::DeviceDataShown() {
  ListBox2->Repaint();
}

void TForm1::PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                          bool repaint) {
  ListBox3->Clear();
  for (const std::string& item : items) ListBox3->Add(item);
  if (selected) ListBox3->SetItemIndex(*selected);
  if (repaint) ListBox3->Repaint();
}

void TForm1::Status(const std::string& text, bool repaint) {
  SetStatus(text);
  if (repaint) StatusBar1->Repaint();
}

void TForm1::CorrectionLabel(const std::string& caption) {
  Label1->SetCaption(caption);
}

void TForm1::ProgressMax(int max) {
  ProgressBar1->SetMax(max);
}

void TForm1::ProgressPosition(int position) {
  ProgressBar1->SetPosition(position);
}

void TForm1::StageVerdict(Stage stage, Verdict verdict) {
  ui::TCheckBox* box = stage == Stage::Link   ? CheckBox1
                       : stage == Stage::Zero ? CheckBox2
                                              : CheckBox3;
  box->SetColor(ColorOf(verdict));
}

void TForm1::ButtonEnabled(SessionButton button, bool enabled) {
  ui::TButton* b = button == SessionButton::Verify       ? Button1
                   : button == SessionButton::Correction ? Button3
                                                         : Button4;
  b->SetEnabled(enabled);
}

void TForm1::Beep() {
  ui::Beep();
}
