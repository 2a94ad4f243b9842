// SPDX-License-Identifier: GPL-3.0-or-later
// A FormHarness with a simulated meter on every port number, made from a profile, and the
// Russian number and date formats.
#pragma once

#include <algorithm>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/format/FormatSettings.h"
#include "resources/Texts.h"
#include "support/FormHarness.h"

namespace test {

class MeterHarness : public FormHarness {
 public:
  explicit MeterHarness(meter::MeterProfile profile = meter::DefaultProfile(),
                        rt::SimRuntime::Options options = {})
      : FormHarness(options) {
    format::SetFormatSettings(format::RussianSettings());
    Backend().AttachAll(meter::MeterFactory(profile));
    Show();
  }

  meter::SimulatedMeter& Meter(int port = 1) {
    return *dynamic_cast<meter::SimulatedMeter*>(Backend().Peer(port));
  }

  // The boxes as the technician leaves them before pressing "Поверка".
  void Stages(bool zero, bool time, bool extended = true) {
    Form().CheckBox2->SetChecked(zero);
    Form().CheckBox3->SetChecked(time);
    Form().CheckBox4->SetChecked(extended);
  }
  // Presses "Поверка" and runs until the run is idle (or `limit`).
  bool Verify(rt::Micros limit = rt::Sec(1200)) {
    Click(Form().Button1);
    return RunUntilIdle(limit);
  }
  std::vector<std::string> Log() { return Form().ListBox1->Items(); }
};

inline std::string Leader(const std::string& words) {
  return texts::Leader() + words;
}

}  // namespace test
