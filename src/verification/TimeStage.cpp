// The time-measurement stage: the meter streams its 3-byte counter; the PC clock is read at the
// first two changes of the counter, and the elapsed time is compared with the nominal 360 s
// (tolerance ±1 %).
#include <cmath>

#include "link/DeviceRecord.h"
#include "platform/format/FloatToStr.h"
#include "platform/rt/Runtime.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

namespace {
constexpr long double kOneOver3_6 = 1.0L / 3.6L;
constexpr double kNominalInterval = 360.0;
constexpr char kEnd = static_cast<char>(0xFF);
}  // namespace

double ClockSeconds() {
  rt::TimeOfDay t = rt::LocalTime();
  return t.Hundredths * 0.01 + t.Sec + t.Min * 60 + t.Hour * 3600;
}

void TForm1::StartTimeStage() {
  FTimeStageActive = true;
  FTimeStageDone = false;
  FZeroStageActive = false;
  LogOperation(texts::kStepTimeStage);
  Timer1->SetEnabled(true);
  Timer1->SetInterval(500);
  OpenLinkShowingStatus();
  WriteSetting(settings::kModeRegister, kModeTimeStream);
  CommPort1->PutChar(kEnd);
  SetStatus(texts::kStatusWaitInterval);
  ProgressBar1->SetMax(360);
  FCounterChanges = 0;
  FReferencePending = true;
  FTimeProgress = 0;
  rt::Sleep(500);
  CommPort1->FlushInBuffer();
}

void TForm1::ReadTimeFrame() {
  const double clock = ClockSeconds();
  const rt::Micros monotonic = rt::Now();
  CommPort1->GetBlock(reinterpret_cast<char*>(FRxBuffer), 3);
  const std::uint32_t counter = FRxBuffer[0] + FRxBuffer[1] * 256u + FRxBuffer[2] * 65536u;
  if (FReferencePending) {
    FLastCounter = counter;
    FReferencePending = false;
  }
  if (counter != FLastCounter) {
    FLastCounter = counter;
    ++FCounterChanges;
    if (FCounterChanges == 1) {
      FIntervalStart = clock;
      FIntervalStartMicros = monotonic;
      SetStatus(texts::kStatusMeasuring);
      StatusBar1->Repaint();
      FTimeProgress = 0;
      ProgressBar1->SetMax(360);
    }
    if (FCounterChanges == 2) {
      // The local clock restarts at midnight and can be set while the interval runs; when it
      // disagrees with the monotonic clock by more than a second, the monotonic one is right.
      double elapsed = clock - FIntervalStart;
      const double steady = static_cast<double>(monotonic - FIntervalStartMicros) / 1e6;
      if (std::fabs(elapsed - steady) > 1.0) elapsed = steady;
      const double x = static_cast<double>((elapsed - kNominalInterval) * kOneOver3_6);
      FResultLine = texts::Leader() + texts::kErrorIs +
                    format::FloatToStrF(x, format::ffFixed, 5, 3) + texts::kPercent;
      ListBox1->Add(FResultLine);
      if (x >= -1 && x <= 1) {
        ListBox1->Add(texts::Leader() + texts::kErrorAcceptable);
        CheckBox3->SetColor(ui::clLime);
      } else {
        ListBox1->Add(texts::Leader() + texts::kErrorExceeds);
        CheckBox3->SetColor(ui::clRed);
      }
      // Once for the two lines: the selection rests on the result line.
      ListBox1->SetItemIndex(ListBox1->ItemIndex() + 1);
      ListBox1->Repaint();
      SetStatus("");
      ProgressBar1->SetPosition(0);
      FTimeStageDone = true;
      return;
    }
  }
  ProgressBar1->SetPosition(FTimeProgress);
  ++FTimeProgress;
  rt::Sleep(400);
  CommPort1->FlushInBuffer();
}

void TForm1::FinishTimeStage() {
  Timer1->SetInterval(0);
  CloseLinkShowingStatus();
  if (FCorrectionNeeded) Button3->SetEnabled(true);
}
