#include "shell/Headless.h"

#include <algorithm>

#include "platform/rt/Runtime.h"
#include "resources/Texts.h"

namespace {

const char* Verdict(ui::TColor color, bool& failed) {
  switch (color) {
    case ui::clLime:
      return "passed";
    case ui::clRed:
      failed = true;
      return "failed";
    case ui::clYellow:
      return "corrected";
    default:
      return "not-run";
  }
}

}  // namespace

std::string ResultLine(const TForm1& form, bool& failed, bool& cancelled) {
  failed = false;
  const auto& log = form.ListBox1->Items();
  cancelled = std::find(log.begin(), log.end(), texts::kCancelled) != log.end();
  std::string line = std::string("link=") + Verdict(form.CheckBox1->Color(), failed) +
                     " zero=" + Verdict(form.CheckBox2->Color(), failed) +
                     " time=" + Verdict(form.CheckBox3->Color(), failed);
  if (cancelled) line += " cancelled";
  return line;
}

int RunHeadless(TForm1& form, ui::TranscriptFrontEnd& front_end, const Options& options) {
  ui::RtLoop& loop = front_end.Rt();
  front_end.Attach(form);
  form.AfterClose = [&loop] { loop.Quit(); };
  front_end.Show(form);
  form.CheckBox2->SetChecked(options.zero_stage);
  form.CheckBox3->SetChecked(options.time_stage);
  form.CheckBox4->SetChecked(options.extended_range);

  // Clicks go through the loop, as the user's would.
  auto click = [&loop](ui::TControl* control) {
    bool done = false;
    loop.Post([&] {
      control->Click();
      done = true;
    });
    loop.RunUntil([&] { return done; }, rt::kForever);
  };

  const rt::Micros start = rt::Now();
  click(form.Button1);
  auto idle = [&form] { return form.RunIdle(); };
  if (options.cancel_after) {
    rt::Micros at = start + static_cast<rt::Micros>(*options.cancel_after * 1e6);
    if (!idle() && rt::Now() < at) loop.RunUntil(idle, at - rt::Now());
    if (!idle()) click(form.Button2);
  }
  const rt::Micros limit = start + static_cast<rt::Micros>(options.stage_limit * 1e6);
  if (!idle() && rt::Now() < limit) loop.RunUntil(idle, limit - rt::Now());
  if (!idle()) {
    front_end.Line("note",
                   "stage limit reached: pressing \"" + std::string(texts::kButtonCancel) + "\"");
    click(form.Button2);
    loop.RunUntil(idle, rt::Sec(10));
  }

  if (options.write_correction && form.Button3->Enabled()) click(form.Button3);
  if (options.write_pulse_weight) {
    form.ListBox3->UserSelect(*options.write_pulse_weight);
    click(form.Button4);
  }

  bool failed = false, cancelled = false;
  std::string result = ResultLine(form, failed, cancelled);
  form.Close();
  front_end.Plain("result: " + result);
  return failed || cancelled ? 1 : 0;
}
