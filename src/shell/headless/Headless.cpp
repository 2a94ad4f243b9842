// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/headless/Headless.h"

#include "shell/headless/HeadlessDriver.h"

namespace {

// The window's buttons, clicked as the technician clicks them.
class FormMeter final : public HeadlessMeter {
 public:
  explicit FormMeter(TForm1& form) : form_(form) {}
  const std::string& Prefix() const override { return prefix_; }
  verification::SessionHost& Host() override { return form_.Host(); }
  void PressVerify() override { form_.Button1->Click(); }
  void PressCancel() override { form_.Button2->Click(); }
  bool CorrectionOffered() const override { return form_.Button3->Enabled(); }
  void PressCorrection() override { form_.Button3->Click(); }
  void PressWrite(int index) override {
    form_.ListBox3->UserSelect(index);
    form_.Button4->Click();
  }
  void Close() override { form_.Close(); }
  bool Closed() const override { return form_.Closed(); }

 private:
  TForm1& form_;
  // Stays empty, so the transcript lines bear no port. Lost() is not overridden either, so a
  // classic run is never reported as lost.
  const std::string prefix_;
};

}  // namespace

int RunHeadless(TForm1& form, ui::TranscriptFrontEnd& front_end, const Options& options,
                const int& interrupt) {
  ui::RtLoop& loop = front_end.Rt();
  front_end.Attach(form);
  // The handler stays on the form after this function returns and refers to the loop of
  // `front_end`, so the front end must still exist whenever the form closes.
  form.AfterClose = [&loop] { loop.Quit(); };
  front_end.Show(form);
  // The boxes are set before DriveHeadless presses Button1, so that the run starts with the stages
  // and range asked for on the command line.
  form.CheckBox2->SetChecked(options.zero_stage);
  form.CheckBox3->SetChecked(options.time_stage);
  form.CheckBox4->SetChecked(options.extended_range);
  FormMeter meter(form);
  // The front end may hold lines back. The driver calls this flush before its own notes and result
  // lines, so they come after what the form has already shown.
  return DriveHeadless({&meter}, options, loop,
                       HeadlessTranscript{front_end.Writer(), [&front_end] { front_end.Flush(); }},
                       interrupt);
}
