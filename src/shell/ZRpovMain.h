// The main window TForm1 and the program-wide values its handlers share.
//
// TForm1 is one class; its methods are defined in the folder of their subsystem:
//   src/shell/         construction, lifecycle, help, LogOperation/SetStatus, port selection
//   src/link/          service link, device record, output pulse weight
//   src/verification/  verification run, zero-time stage, time-measurement stage
// Everything here runs on the main (user-interface) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commport/CommPort.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Timer.h"

// The serial port number the link operations open; 0 until the window was first shown.
extern std::int32_t PortNumber;
// Set by "Отмена", carried out by the next timer tick.
extern bool CancelRequested;
// The meter's zero-time correction byte (sign and magnitude): read at the zero-time stage's
// launch, replaced by the proposed correction at its end, written by "Коррекция".
extern std::uint32_t ZeroCorrection;

class TForm1 : public ui::TForm {
 public:
  explicit TForm1(ui::TComponent* owner);
  ~TForm1() override;

  // Controls, with their design names.
  ui::TStatusBar* StatusBar1;
  ui::TGroupBox* GroupBox1;
  ui::TListBox* ListBox2;
  ui::TGroupBox* GroupBox2;
  ui::TCheckBox* CheckBox1;
  ui::TCheckBox* CheckBox2;
  ui::TCheckBox* CheckBox3;
  ui::TButton* Button1;
  ui::TButton* Button2;
  ui::TGroupBox* GroupBox3;
  ui::TListBox* ListBox1;
  ui::TProgressBar* ProgressBar1;
  ui::TGroupBox* GroupBox4;
  ui::TLabel* Label1;
  ui::TButton* Button3;
  ui::TCheckBox* CheckBox4;
  ui::TGroupBox* GroupBox5;
  ui::TListBox* ListBox3;
  ui::TButton* Button4;
  ui::TMainMenu* MainMenu1;
  ui::TMenuItem* N1;
  ui::TMenuItem* COM11;
  ui::TMenuItem* COM21;
  ui::TMenuItem* COM31;
  ui::TMenuItem* COM41;
  ui::TMenuItem* N2;
  TCommPort* CommPort1;
  std::unique_ptr<ui::TTimer> Timer1;

  // --- Window lifecycle, help and display (shell) ---
  void FormCreate(ui::TObject* Sender);
  void FormShow(ui::TObject* Sender);
  void FormActivate(ui::TObject* Sender);
  void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
  void N2Click(ui::TObject* Sender);
  // Appends a line to the operations list, moves the selection on by one, repaints at once.
  void LogOperation(const std::string& text);
  // Sets the status bar's text (no repaint).
  void SetStatus(const std::string& text);

  // --- Port selection (shell) ---
  void COM11Click(ui::TObject* Sender);
  void COM21Click(ui::TObject* Sender);
  void COM31Click(ui::TObject* Sender);
  void COM41Click(ui::TObject* Sender);
  void SelectPort(int n);
  void SavePortNumber();
  void RestorePort();

  // --- Service link (link): block the main thread for their fixed wall time ---
  void OpenLink(int port);                      // 4200 ms
  std::uint8_t ReadSetting(int address);        // 140 ms with the port open, else none
  std::uint8_t ReadCounter(int address);        // 140 ms with the port open, else none
  void WriteSetting(int address, int value);    // 300 ms with the port open, else none
  void CloseLink(int port, int release_value);  // 4800 ms
  // The same on PortNumber (release: ReleaseValue), with " Соединение" / " Разъединение" on the
  // status bar meanwhile (repainted at once unless `repaint` is false) and an empty one after.
  void OpenLinkShowingStatus(bool repaint = true);
  void CloseLinkShowingStatus(bool repaint = true);

  // --- Device record and pulse weight (link) ---
  void ReadDeviceRecord();
  void ShowDeviceRecord();
  void Button4Click(ui::TObject* Sender);

  // --- Verification run (verification) ---
  void Button1Click(ui::TObject* Sender);
  void Button2Click(ui::TObject* Sender);
  void CheckBox1Click(ui::TObject* Sender);
  void Timer1Timer(ui::TObject* Sender);
  void CommPort1DataReceived(ui::TObject* Sender, std::uint32_t Count);
  // No stage is running and no run is starting: the run is idle.
  bool RunIdle() const;

  // --- Zero-time stage and correction (verification) ---
  void StartZeroTimeStage();
  void ReadZeroTimeFrame();
  void ZeroTimeTick();
  void FinishZeroTimeStage();
  void Button3Click(ui::TObject* Sender);

  // --- Time-measurement stage (verification) ---
  void StartTimeStage();
  void ReadTimeFrame();
  void FinishTimeStage();

  // Run state (all false or zero at creation).
  bool FZeroStageActive = false;
  bool FTimeStageActive = false;
  bool FTimeStageDone = false;
  bool FCorrectionNeeded = false;
  bool FRunStarting = false;         // inside Button1Click
  bool FCorrectionDeferred = false;  // "Коррекция" is enabled when the run ends
  // Zero-time stage.
  std::int32_t FZeroTick = 0;
  std::int32_t FZeroSum = 0;
  bool FSumStarted = false;
  bool FCapturing = false;
  std::int32_t FZeroFrames = 0;  // frames taken: a stage without any must not pass
  double FZeroError = 0;
  double FNewCorrection = 0;
  // Time stage.
  bool FReferencePending = false;
  std::uint32_t FLastCounter = 0;
  std::int32_t FCounterChanges = 0;
  std::int32_t FTimeProgress = 0;
  double FIntervalStart = 0;
  std::int64_t FIntervalStartMicros = 0;  // the monotonic clock at the interval start
  // Shared by both stages.
  std::string FResultLine;
  std::uint8_t FRxBuffer[100] = {};

 private:
  void CreateComponents();
};

extern TForm1* Form1;

// x rounded to an integer, halves away from zero: 2.5 -> 3, -2.5 -> -3, 2.49 -> 2.
double RoundHalfAwayFromZero(double x);
// The local time of day in seconds since midnight, to the hundredth.
double ClockSeconds();
