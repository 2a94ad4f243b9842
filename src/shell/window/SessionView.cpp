// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1 as the view of its session: what the session reports, applied to the controls in the
// order it was reported.
#include "platform/ui/Dialogs.h"
#include "shell/window/ZRpovMain.h"
#include "verification/VerdictColour.h"

using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

// The selection moves on from where it stands, not to the line just added, so lines that LogLine
// adds with `step` false leave it behind the end: after a step, a plain line and a step, three
// lines were added but it moved by two.
void TForm1::LogOperation(const std::string& text) {
  ListBox1->Add(text);
  ListBox1->SetItemIndex(ListBox1->ItemIndex() + 1);
  ListBox1->Repaint();
}

void TForm1::SetStatus(const std::string& text) {
  StatusBar1->SetSimpleText(text);
}

namespace {

// Holds no state but the form it paints, which must outlive it; the form owns it through display_.
class WindowDisplay final : public verification::SessionDisplay {
 public:
  explicit WindowDisplay(TForm1& form) : f_(form) {}

  void LogCleared() override { f_.ListBox1->Clear(); }
  void LogLine(const std::string& line, bool step) override {
    if (step)
      f_.LogOperation(line);
    else
      f_.ListBox1->Add(line);
  }
  // Once for the two lines: the selection rests on the first.
  void LogResult(const std::string& first, const std::string& second) override {
    f_.ListBox1->Add(first);
    f_.ListBox1->Add(second);
    f_.ListBox1->SetItemIndex(f_.ListBox1->ItemIndex() + 1);
    f_.ListBox1->Repaint();
  }
  void DeviceDataCleared() override { f_.ListBox2->Clear(); }
  void DeviceDataLine(const std::string& line) override { f_.ListBox2->Add(line); }
  // The lines are added without a repaint of their own; this one follows the last of them.
  void DeviceDataShown() override { f_.ListBox2->Repaint(); }
  void PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                    bool repaint) override {
    f_.ListBox3->Clear();
    for (const std::string& item : items) f_.ListBox3->Add(item);
    // Set after the list is refilled, since the index counts the new items. Button4Click later
    // sends whichever line is selected then.
    if (selected) f_.ListBox3->SetItemIndex(*selected);
    if (repaint) f_.ListBox3->Repaint();
  }
  void Status(const std::string& text, bool repaint) override {
    f_.SetStatus(text);
    if (repaint) f_.StatusBar1->Repaint();
  }
  void CorrectionLabel(const std::string& caption) override { f_.Label1->SetCaption(caption); }
  void ProgressMax(int max) override { f_.ProgressBar1->SetMax(max); }
  void ProgressPosition(int position) override { f_.ProgressBar1->SetPosition(position); }
  void StageVerdict(Stage stage, Verdict verdict) override {
    // A stage other than Link and Zero lands on CheckBox3. The verdict changes the colour alone;
    // the tick is left as it was.
    ui::TCheckBox* box = stage == Stage::Link   ? f_.CheckBox1
                         : stage == Stage::Zero ? f_.CheckBox2
                                                : f_.CheckBox3;
    box->SetColor(verification::VerdictColour(verdict));
  }
  void ButtonEnabled(SessionButton button, bool enabled) override {
    // Button2, which cancels, is not among the targets, so no report here can disable it.
    ui::TButton* b = button == SessionButton::Verify       ? f_.Button1
                     : button == SessionButton::Correction ? f_.Button3
                                                           : f_.Button4;
    b->SetEnabled(enabled);
  }
  void Beep() override { ui::Beep(); }

 private:
  TForm1& f_;
};

}  // namespace

std::unique_ptr<verification::SessionDisplay> TForm1::MakeDisplay() {
  return std::make_unique<WindowDisplay>(*this);
}
