#include "shell/Headless.h"

#include <cstdio>
#include <cstring>

#include "platform/rt/Runtime.h"
#include "resources/Texts.h"

using verification::VerdictName;

std::string ResultLine(const TForm1& form, bool& failed, bool& cancelled) {
  const verification::VerificationRecord record =
      form.LastRecord().value_or(verification::VerificationRecord{});
  // No record: the run never ended, which is no pass.
  failed = !form.LastRecord() || (!record.Passed() && !record.cancelled);
  cancelled = record.cancelled;
  std::string line = std::string("link=") + VerdictName(record.link) +
                     " zero=" + VerdictName(record.zero.verdict) +
                     " time=" + VerdictName(record.time.verdict);
  if (cancelled) line += " cancelled";
  return line;
}

int RunHeadless(TForm1& form, ui::TranscriptFrontEnd& front_end, const Options& options,
                const int& interrupt) {
  ui::RtLoop& loop = front_end.Rt();
  front_end.Attach(form);
  form.AfterClose = [&loop] { loop.Quit(); };
  front_end.Show(form);
  form.CheckBox2->SetChecked(options.zero_stage);
  form.CheckBox3->SetChecked(options.time_stage);
  form.CheckBox4->SetChecked(options.extended_range);

  // Runs the loop until `condition` holds, `limit` passes or a signal came; false after a signal.
  auto run_until = [&](const std::function<bool()>& condition, rt::Micros limit) {
    loop.RunUntil([&] { return interrupt != 0 || condition(); }, limit);
    return interrupt == 0;
  };
  // Clicks go through the loop, as the user's would, and count as done once the session has
  // carried out what they asked.
  auto click = [&](ui::TControl* control) {
    bool done = false;
    loop.Post([&] {
      control->Click();
      done = true;
    });
    return run_until([&] { return done && form.SessionIdle(); }, rt::kForever);
  };

  const rt::Micros start = rt::Now();
  auto idle = [&form] { return form.RunIdle(); };
  bool going = click(form.Button1);
  if (going && options.cancel_after) {
    rt::Micros at = start + static_cast<rt::Micros>(*options.cancel_after * 1e6);
    if (!idle() && rt::Now() < at) going = run_until(idle, at - rt::Now());
    if (going && !idle()) going = click(form.Button2);
  }
  const rt::Micros limit = start + static_cast<rt::Micros>(options.stage_limit * 1e6);
  if (going && !idle() && rt::Now() < limit) going = run_until(idle, limit - rt::Now());
  if (going && !idle()) {
    front_end.Line("note",
                   "stage limit reached: pressing \"" + std::string(texts::kButtonCancel) + "\"");
    going = click(form.Button2) && run_until(idle, rt::Sec(10));
  }

  if (going && options.write_correction && form.Button3->Enabled()) going = click(form.Button3);
  if (going && options.write_pulse_weight) {
    form.ListBox3->UserSelect(*options.write_pulse_weight);
    going = click(form.Button4);
  }

  bool failed = false, cancelled = false;
  std::string result = ResultLine(form, failed, cancelled);
  // Closing releases the meter: the window goes once the session has done so. A signal that
  // comes meanwhile does not stop the release (a second one ends the process at once).
  form.Close();
  loop.RunUntil([&form] { return form.Closed(); }, rt::kForever);
  const std::string line = "result: " + result + (interrupt != 0 ? " interrupted" : "");
  front_end.Plain(line);
  const int write_error = front_end.WriteError();
  if (write_error != 0) {
    // The transcript has a gap; the verdict still goes where it can be read.
    std::fprintf(stderr, "zrpov: cannot write the transcript to standard output: %s\n%s\n",
                 std::strerror(write_error), line.c_str());
  }
  if (interrupt != 0) return 128 + interrupt;
  if (write_error != 0) return kExitWriteFailed;
  return failed || cancelled ? 1 : 0;
}
