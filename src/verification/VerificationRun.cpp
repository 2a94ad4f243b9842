// The verification run: "Поверка" (link check, device data, the first stage), "Отмена", the
// timer's dispatch with the cancel path, and the data events handed to the running stage.
#include "link/DeviceRecord.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

bool TForm1::RunIdle() const {
  return !FRunStarting && !(Timer1->Enabled() && Timer1->Interval() > 0);
}

// "Поверка" stays disabled while a run is in progress, so a second run never overlaps a stage
// that is still streaming; "Отмена" ends a run at any time.
void TForm1::Button1Click(ui::TObject*) {
  if (!RunIdle()) return;
  FRunStarting = true;
  Button1->SetEnabled(false);
  CancelRequested = false;
  CheckBox1->SetColor(ui::clMenu);
  CheckBox2->SetColor(ui::clMenu);
  CheckBox3->SetColor(ui::clMenu);
  FCorrectionNeeded = false;
  FCorrectionDeferred = false;
  Button3->SetEnabled(false);
  Label1->SetCaption(texts::kLabelNoData);
  ListBox1->Clear();
  ListBox2->Clear();
  LogOperation(texts::kStepLinkCheck);

  OpenLinkShowingStatus(false);  // not repainted: the status shows once the run start is over
  bool read = false;
  if (CommPort1->Open()) {
    ReadDeviceRecord();
    ShowDeviceRecord();
    read = true;
  }
  CloseLinkShowingStatus(false);
  ProgressBar1->SetPosition(0);
  FRunStarting = false;

  // A read that got no answer gives 0, never the link-check value.
  if (read && DeviceRecord.LinkCheckByte == kLinkCheckValue) {
    LogOperation(texts::Leader() + texts::kLinkEstablished);
    Button4->SetEnabled(true);
    CheckBox1->SetColor(ui::clLime);
    if (CheckBox2->Checked())
      StartZeroTimeStage();
    else if (CheckBox3->Checked())
      StartTimeStage();
  } else {
    LogOperation(texts::Leader() + texts::kLinkAbsent);
    Button4->SetEnabled(false);
    ListBox3->Clear();
    ListBox3->Add(texts::kNoPulseWeight);
    CheckBox1->SetColor(ui::clRed);
  }
  if (RunIdle()) Button1->SetEnabled(true);
}

void TForm1::Button2Click(ui::TObject*) {
  CancelRequested = true;
}

void TForm1::CheckBox1Click(ui::TObject*) {
  CheckBox1->SetChecked(true);
}

void TForm1::Timer1Timer(ui::TObject*) {
  if (CancelRequested) {
    Timer1->SetEnabled(false);
    FZeroStageActive = false;
    FTimeStageActive = false;
    CloseLink(PortNumber, ReleaseValue());
    CancelRequested = false;
    ProgressBar1->SetPosition(0);
    ListBox1->Add(texts::kCancelled);  // appended only: the selection stays
    SetStatus(texts::kStatusCancelled);
  } else {
    if (FZeroStageActive) ZeroTimeTick();
    if (FTimeStageActive && FTimeStageDone) FinishTimeStage();
  }
  // Every stage ends on a tick: once the run is idle, "Поверка" comes back, and so does
  // "Коррекция" when a correction waited for the end of the run.
  if (RunIdle()) {
    Button1->SetEnabled(true);
    if (FCorrectionDeferred) {
      FCorrectionDeferred = false;
      Button3->SetEnabled(true);
    }
  }
}

void TForm1::CommPort1DataReceived(ui::TObject*, std::uint32_t) {
  if (FZeroStageActive && FCapturing && CommPort1->InBuffUsed() >= 7) ReadZeroTimeFrame();
  if (FTimeStageActive && !FTimeStageDone && CommPort1->InBuffUsed() >= 3) ReadTimeFrame();
}
