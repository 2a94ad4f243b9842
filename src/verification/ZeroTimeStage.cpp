// The zero-time stage: the meter streams 7-byte frames; 121 ticks of one second sum their
// differences; the mean, less the correction the meter already applies, is the error in ns
// (tolerance ±1 ns); the proposed correction is written with "Коррекция".
#include <cmath>
#include <limits>

#include "link/DeviceRecord.h"
#include "platform/format/FloatToStr.h"
#include "platform/rt/Runtime.h"
#include "platform/ui/Dialogs.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

namespace {
constexpr long double kOneOver121 = 1.0L / 121.0L;
constexpr double kNsPerUnit = 0.390625;  // one time unit of the meter
constexpr char kEnd = static_cast<char>(0xFF);
}  // namespace

double RoundHalfAwayFromZero(double x) {
  double a = std::fabs(x);
  // Truncated to a 32-bit integer; beyond that range every double is already an integer.
  double t = a < 2147483647.0 ? static_cast<double>(static_cast<std::int32_t>(a)) : std::trunc(a);
  double r = a - t >= 0.5 ? t + 1 : t;
  return x < 0 ? -r : r;
}

void TForm1::StartZeroTimeStage() {
  FZeroStageActive = true;
  FTimeStageActive = false;
  LogOperation(texts::kStepZeroStage);
  ProgressBar1->SetMax(120);
  OpenLinkShowingStatus();
  ZeroCorrection = ReadSetting(settings::kZeroCorrection);
  WriteSetting(settings::kModeRegister, kModeZeroTimeStream);
  CommPort1->PutChar(kEnd);
  FZeroSum = 0;
  FZeroFrames = 0;
  Timer1->SetEnabled(true);
  Timer1->SetInterval(1000);
  SetStatus("");
  FZeroTick = 1;
  rt::Sleep(500);
  CommPort1->FlushInBuffer();
  FCapturing = true;
  FSumStarted = false;
}

void TForm1::ReadZeroTimeFrame() {
  CommPort1->GetBlock(reinterpret_cast<char*>(FRxBuffer), 7);
  const std::uint8_t* b = FRxBuffer;
  std::int32_t first = b[0] * 65536 + b[1] * 256 + b[2];
  std::int32_t second = b[3] * 65536 + b[4] * 256 + b[5];
  std::int32_t d = first - second;
  // The sum wraps as 32-bit arithmetic does.
  FZeroSum = FSumStarted ? static_cast<std::int32_t>(static_cast<std::uint32_t>(FZeroSum) +
                                                     static_cast<std::uint32_t>(d))
                         : d;
  FSumStarted = true;
  ++FZeroFrames;
  rt::Sleep(400);
  CommPort1->FlushInBuffer();
}

void TForm1::ZeroTimeTick() {
  ProgressBar1->SetPosition(FZeroTick);
  if (FZeroTick > 120) FinishZeroTimeStage();
  ++FZeroTick;
}

void TForm1::FinishZeroTimeStage() {
  Timer1->SetInterval(0);
  ProgressBar1->SetPosition(0);
  const bool extended = CheckBox4->Checked();
  const bool time_stage_follows = CheckBox3->Checked();

  if (FZeroFrames == 0) {
    // No frame at all: there is no result, so the stage fails and nothing is proposed.
    LogOperation(texts::Leader() + texts::kNoFrames);
    CheckBox2->SetColor(ui::clRed);
    FCorrectionNeeded = false;
    Button3->SetEnabled(false);
    Label1->SetCaption(texts::kLabelNoData);
    SetStatus("");
  } else {
    const long double m = FZeroSum * kOneOver121;
    const std::uint32_t z = ZeroCorrection;
    const long double step = extended ? 1.0L : 0.125L;
    const long double applied = z < 128 ? z * step : -static_cast<long double>(z - 128) * step;
    FZeroError = static_cast<double>((m - applied) * kNsPerUnit);
    FResultLine = texts::Leader() + texts::kErrorIs +
                  format::FloatToStrF(FZeroError, format::ffFixed, 4, 2) + texts::kNanoseconds;
    LogOperation(FResultLine);
    bool possible_now = false;
    if (FZeroError >= -1 && FZeroError <= 1) {
      LogOperation(texts::Leader() + texts::kErrorAcceptable);
      CheckBox2->SetColor(ui::clLime);
      FCorrectionNeeded = false;
      possible_now = true;
      Label1->SetCaption(texts::kLabelNotNeeded);
    } else {
      LogOperation(texts::Leader() + texts::kErrorExceeds);
      CheckBox2->SetColor(ui::clRed);
      FCorrectionNeeded = true;
      Label1->SetCaption(texts::kLabelNeeded);
    }
    double v = RoundHalfAwayFromZero(static_cast<double>(extended ? m : m * 8));
    FNewCorrection = v;
    if (v < -127 || v > 127) {
      ui::Beep();
      SetStatus(texts::kStatusImpossible);
      Label1->SetCaption(texts::kLabelImpossible);
      FCorrectionNeeded = false;
      possible_now = false;
      Button3->SetEnabled(false);
    } else {
      SetStatus("");
    }
    if (v < 0) v = 128 - v;
    FNewCorrection = v;
    ZeroCorrection = static_cast<std::uint32_t>(v);
    // "Коррекция" waits for the end of the run when the time stage follows: writing it would
    // release the meter and stop the time stream.
    if (possible_now) {
      if (time_stage_follows)
        FCorrectionDeferred = true;
      else
        Button3->SetEnabled(true);
    }
  }
  FZeroStageActive = false;
  FCapturing = false;
  CloseLinkShowingStatus();
  if (time_stage_follows) {
    if (FCorrectionNeeded) FCorrectionDeferred = true;
    StartTimeStage();
  } else if (FCorrectionNeeded) {
    Button3->SetEnabled(true);
  }
}

void TForm1::Button3Click(ui::TObject*) {
  ProgressBar1->SetMax(120);
  OpenLinkShowingStatus();
  const bool open = CommPort1->Open();
  ProgressBar1->SetPosition(60);
  WriteSetting(settings::kZeroCorrection, static_cast<int>(ZeroCorrection & 0xFF));
  ProgressBar1->SetPosition(120);
  CloseLinkShowingStatus();
  ProgressBar1->SetPosition(0);
  if (!open) {
    // Nothing went out: say so, and leave "Коррекция" available for another try.
    LogOperation(texts::kCorrectionNotWritten);
    return;
  }
  Button3->SetEnabled(false);
  LogOperation(texts::kCorrectionWritten);
  Label1->SetCaption(texts::kLabelDone);
  CheckBox2->SetColor(ui::clYellow);
}
