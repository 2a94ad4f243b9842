// SPDX-License-Identifier: GPL-3.0-or-later
// The session's thread and its commands, the lifecycle handlers, and the link operations that
// show their status.
#include "verification/MeterSession.h"

#include "platform/rt/Runtime.h"
#include "resources/Texts.h"

namespace verification {

class MeterSession::Thread final : public rt::TThread {
 public:
  Thread(MeterSession& session, std::string name) : TThread(std::move(name)), session_(session) {}
  ~Thread() override { WaitFor(); }

 protected:
  void Execute() override { session_.ThreadBody(); }

 private:
  MeterSession& session_;
};

// The port and the timer are made here, before the thread starts; from then on only the session's
// thread touches them.
MeterSession::MeterSession(SessionEvents& events, std::string name)
    : events_(events), name_(std::move(name)), queue_(rt::Current()), loop_(queue_) {
  CreateComponents();
  FormCreate();
  thread_ = rt::TThread::Create<Thread>(*this, name_);
}

MeterSession::~MeterSession() {
  loop_.Post([this] {
    closed_ = true;
    loop_.Quit();
  });
  thread_->WaitFor();
  thread_.reset();
}

void MeterSession::CreateComponents() {
  CommPort1 = std::make_unique<TCommPort>(nullptr);
  CommPort1->SetComNumber(2);
  CommPort1->SetIBuffSize(2048);
  CommPort1->SetOBuffSize(4096);
  CommPort1->SetBaud(9600);
  CommPort1->SetBaudRate(cbr9600);
  CommPort1->SetDataBits(8);
  CommPort1->SetMonitorEvents(
      {evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing});
  CommPort1->SetXoffLim(1024);
  CommPort1->SetXonChar(0x11);
  CommPort1->SetXoffChar(0x13);
  CommPort1->OnDataReceived = [this](ui::TObject*, std::uint32_t count) {
    CommPort1DataReceived(count);
  };
  link_ = std::make_unique<ServiceLink>(*CommPort1);
  // Created enabled with the default interval; FormCreate silences it before any tick.
  Timer1 = std::make_unique<ui::TTimer>(&loop_);
  Timer1->SetOnTimer([this] {
    if (closed_) return;
    Timer1Timer();
    AfterHandler();
  });
}

void MeterSession::ThreadBody() {
  queue_.Bind();
  loop_.Run();

  Timer1.reset();
  link_.reset();
  CommPort1.reset();  // closes a port still open; its last events are served here
  queue_.Unbind();
}

void MeterSession::Post(std::function<void()> command) {
  loop_.Post([this, command = std::move(command)] {
    if (!closed_) {
      command();
      AfterHandler();
    }
    events_.CommandDone();
  });
}

void MeterSession::SetPortNumber(std::int32_t port) {
  Post([this, port] { PortNumber = port; });
}
void MeterSession::Verify() {
  Post([this] { Button1Click(); });
}
void MeterSession::Cancel() {
  Post([this] { Button2Click(); });
}
void MeterSession::WriteCorrection() {
  Post([this] { Button3Click(); });
}
void MeterSession::Recheck() {
  Post([this] { RecheckZeroTime(); });
}
void MeterSession::WritePulseWeight(int index) {
  Post([this, index] { Button4Click(index); });
}
void MeterSession::Close() {
  Post([this] { FormClose(); });
}

void MeterSession::SetStageChoice(bool zero, bool time, bool extended) {
  zero_checked_.store(zero);
  time_checked_.store(time);
  extended_checked_.store(extended);
}

// The record goes first: a view that sees the run idle has its record.
void MeterSession::AfterHandler() {
  const bool idle = RunIdle();
  if (idle && rechecking_) FinishRecheck();
  if (idle && run_in_progress_) {
    run_in_progress_ = false;
    record_.ended_at = rt::Now();
    events_.RecordChanged(record_);
  }
  if (idle && phase_.phase != Phase::Idle) EnterPhase(Phase::Idle);
  if (idle != reported_idle_) {
    reported_idle_ = idle;
    events_.RunIdle(idle);
  }
}

void MeterSession::FormCreate() {
  CancelRequested = false;
  Timer1->SetEnabled(true);
  Timer1->SetInterval(0);
  FCorrectionNeeded = false;
}

// Closing always releases the meter, also during a run; it takes the whole release (4800 ms).
// Nothing runs after it: the window goes.
void MeterSession::FormClose() {
  link_->CloseLink(PortNumber, memory_.ReleaseValue());
  closed_ = true;
  Timer1->SetEnabled(false);
  if (run_in_progress_) events_.RunProgress(record_);  // the run never ends: what it measured
  events_.Released();
}

void MeterSession::EnterPhase(Phase phase) {
  rt::Micros following = 0;
  if (phase == Phase::LinkCheck && zero_checked_.load())
    following += NominalLength(Phase::ZeroStage);
  if ((phase == Phase::LinkCheck || phase == Phase::ZeroStage) && time_checked_.load())
    following += NominalLength(Phase::TimeStage);
  phase_ = PhaseReport{phase, rt::Now(), NominalLength(phase), following};
  events_.PhaseChanged(phase_);
  // A stage begins once the link check (or the stage before) has given its results.
  if (run_in_progress_ && (phase == Phase::ZeroStage || phase == Phase::TimeStage))
    events_.RunProgress(record_);
}

void MeterSession::SetVerdict(Stage stage, Verdict verdict) {
  switch (stage) {
    case Stage::Link:
      record_.link = verdict;
      break;
    case Stage::Zero:
      record_.zero.verdict = verdict;
      break;
    case Stage::Time:
      record_.time.verdict = verdict;
      break;
  }
  events_.StageVerdict(stage, verdict);
}

// The pauses that follow keep the window from painting: the status is repainted before them.
void MeterSession::OpenLinkShowingStatus(bool repaint) {
  events_.Status(texts::kStatusConnect, repaint);
  link_->OpenLink(PortNumber);
  SetStatus("");
}

void MeterSession::CloseLinkShowingStatus(bool repaint) {
  events_.Status(texts::kStatusDisconnect, repaint);
  link_->CloseLink(PortNumber, memory_.ReleaseValue());
  SetStatus("");
}

ReadoutFault MeterSession::ReadDeviceRecord() {
  events_.ProgressMax(kDeviceRecordReads);
  const DeviceReadout readout =
      link_->ReadDeviceRecord([this](int k) { events_.ProgressPosition(k); });
  memory_ = MeterMemory::FromRaw(readout.raw);
  switch (readout.answer) {
    case Answer::kWhole:
      events_.MeterRead(memory_);
      return ReadoutFault::kNone;
    case Answer::kMissing:
      return ReadoutFault::kNoAnswer;
    case Answer::kGarbled:
      return ReadoutFault::kGarbled;
  }
  return ReadoutFault::kNoAnswer;
}

MeterSession::ButtonStates MeterSession::HoldButtons() {
  const ButtonStates before = button_enabled_;
  for (SessionButton b : {SessionButton::Verify, SessionButton::Correction, SessionButton::Write})
    if (ButtonEnabled(b)) SetButton(b, false);
  return before;
}

void MeterSession::RestoreButtons(const ButtonStates& states) {
  for (SessionButton b : {SessionButton::Verify, SessionButton::Correction, SessionButton::Write})
    if (states[static_cast<std::size_t>(b)] != ButtonEnabled(b))
      SetButton(b, states[static_cast<std::size_t>(b)]);
}

MeterSession::WriteOutcome MeterSession::WriteToMeter(int address, int value) {
  const PhaseReport before = phase_;
  EnterPhase(address == settings::kZeroCorrection ? Phase::WritingCorrection
                                                  : Phase::WritingPulseWeight);
  events_.ProgressMax(120);
  OpenLinkShowingStatus();
  const bool open = CommPort1->Open();
  events_.ProgressPosition(60);
  link_->WriteSetting(address, value);
  const bool lost = CommPort1->DeviceLost();
  events_.ProgressPosition(120);
  CloseLinkShowingStatus();
  events_.ProgressPosition(0);
  // A write made while a stage runs hands the phase back to the stage.
  if (before.phase != Phase::Idle) {
    phase_ = before;
    events_.PhaseChanged(phase_);
  }
  if (!open) return WriteOutcome::PortNotOpen;
  return lost ? WriteOutcome::LinkLost : WriteOutcome::Written;
}

// The list shows its lines as they come; the pulse list is rebuilt and repainted in between.
void MeterSession::ShowDeviceRecord() {
  const std::vector<std::string> lines = DeviceDataLines(memory_);
  events_.DeviceDataLine(lines[0]);
  events_.DeviceDataLine(lines[1]);
  events_.PulseWeights(PulseWeightItems(memory_.DnIndex), memory_.DeviceRecord.PulseWeightIndex,
                       true);
  for (std::size_t i = 2; i < lines.size(); ++i) events_.DeviceDataLine(lines[i]);
  events_.DeviceDataShown();
}

}  // namespace verification
