// SPDX-License-Identifier: GPL-3.0-or-later
// The main window TForm1: the view of one meter session. It keeps the controls, the menu, help,
// the port choice with "COMData", and forwards the technician's commands to its MeterSession,
// which runs the meter on a thread of its own and tells the window what to show. Everything
// here runs on the window's (main) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Forms.h"
#include "verification/SessionEvents.h"
#include "verification/SessionHost.h"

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
  ui::TMenuItem* N3;  // "Стенд": opens the bench window
  ui::TMenuItem* N4;  // "Журнал", after the menus of the classic window
  ui::TMenuItem* N5;  // "Журнал поверок"
  ui::TMenuItem* N6;  // "Настройки"
  ui::TMenuItem* N7;  // "Протокол последней поверки"
  ui::TMenuItem* N8;  // "Повторное измерение временного нуля"

  // What "Стенд" does: set by the program entry where there is a bench window to open.
  std::function<void()> OnBench;

  // The serial port number the link operations open; 0 until the window was first shown.
  std::int32_t PortNumber = 0;

  // --- Window lifecycle, help and display ---
  void FormCreate(ui::TObject* Sender);
  void FormShow(ui::TObject* Sender);
  void FormActivate(ui::TObject* Sender);
  // Closing releases the meter first: the window stays, showing " Разъединение", until the
  // session has released it (4800 ms), then closes.
  void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
  // The technician closes the window (close box, Alt+F4): while a run or a write goes on, here
  // or on the bench (OnBenchBusy), a question asks first; true closes. A signal closes without
  // asking.
  bool FormCloseQuery();
  // A run or a write under way on the bench: set by the program entry where there is a bench.
  std::function<bool()> OnBenchBusy;
  void N2Click(ui::TObject* Sender);
  void N3Click(ui::TObject* Sender);
  // Appends a line to the operations list, moves the selection on by one, repaints at once.
  void LogOperation(const std::string& text);
  // Sets the status bar's text (no repaint).
  void SetStatus(const std::string& text);

  // --- Records: what the program's entry connects (nothing in a bare window) ---
  // Runs and records are told through the host's hooks (OnRunStarted, OnRecordChanged).
  // "Журнал поверок", "Настройки" and "Протокол последней поверки" open what these give.
  std::function<void()> OnJournal, OnSettings, OnLastProtocol;
  void N5Click(ui::TObject* Sender);
  void N6Click(ui::TObject* Sender);
  void N7Click(ui::TObject* Sender);
  // Measures the zero-time error again when the last run wrote a correction; else nothing.
  void N8Click(ui::TObject* Sender);

  // --- Port selection ---
  void COM11Click(ui::TObject* Sender);
  void COM21Click(ui::TObject* Sender);
  void COM31Click(ui::TObject* Sender);
  void COM41Click(ui::TObject* Sender);
  void SelectPort(int n);
  void SavePortNumber();
  void RestorePort();

  // --- Commands to the session: each returns at once ---
  void Button1Click(ui::TObject* Sender);  // "Поверка"
  void Button2Click(ui::TObject* Sender);  // "Отмена"
  void Button3Click(ui::TObject* Sender);  // "Коррекция"
  void Button4Click(ui::TObject* Sender);  // "Запись"
  void CheckBox1Click(ui::TObject* Sender);

  // --- The window's session, and what it reported as far as the window has shown it ---
  verification::SessionHost& Host() { return *host_; }
  const verification::SessionHost& Host() const { return *host_; }
  // No run is starting and no stage is ticking.
  bool RunIdle() const { return host_->RunIdle(); }
  // Every command given to the session has been carried out.
  bool SessionIdle() const { return host_->SessionIdle(); }
  // The record of the last run (its end, and every write after it); none before the first end.
  const std::optional<verification::VerificationRecord>& LastRecord() const {
    return host_->LastRecord();
  }
  const verification::MeterSession& Session() const { return host_->Session(); }

 private:
  void CreateComponents();
  // The stage boxes and the range option, as the session reads them.
  void StageChoiceChanged();

  // What the session paints, applied to the controls on the window's thread in the order it was
  // reported (SessionView.cpp).
  std::unique_ptr<verification::SessionDisplay> MakeDisplay();

  std::unique_ptr<verification::SessionDisplay> display_;
  std::unique_ptr<verification::SessionHost> host_;
  bool closing_ = false;
  bool released_ = false;
};

extern TForm1* Form1;
