// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: construction from the design, the window's lifecycle handlers, help, and the commands
// it gives its session.
#include "shell/window/ZRpovMain.h"

#include <cstring>
#include <stdexcept>

#include "platform/rt/MessageQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "resources/BenchTexts.h"
#include "resources/Texts.h"
#include "resources/ZRpovMainDesign.h"

// Points to the window constructed last; null before the first one and after that one is
// destroyed.
TForm1* Form1 = nullptr;

namespace {

// Finds a control's design by its exact name. A name without an entry throws, which stops the
// window's construction instead of leaving a control unplaced.
const design::Control& Design(const char* name) {
  for (const design::Control& c : design::kControls)
    if (std::strcmp(c.name, name) == 0) return c;
  throw std::logic_error(std::string("no design for ") + name);
}

}  // namespace

// The order matters: the controls exist before the display that paints them, the display before
// the host that takes a reference to it, and DoCreate comes when these and the handlers are in
// place.
TForm1::TForm1(ui::TComponent* owner) : ui::TForm(owner, "Form1") {
  SetCaption(texts::kFormCaption);
  SetDesignSize(design::kOuterWidth, design::kOuterHeight, design::kClientWidth,
                design::kClientHeight);
  Constraints.MinWidth = design::kMinWidth;
  Constraints.MinHeight = design::kMinHeight;
  Position = ui::poDesktopCenter;
  HelpContext = design::kHelpContext;
  SetColor(ui::clBtnFace);
  SetFont(ui::TFont{"MS Sans Serif", design::kFontHeight});
  CreateComponents();
  OnCreate = [this](ui::TObject* s) { FormCreate(s); };
  OnShow = [this](ui::TObject* s) { FormShow(s); };
  OnActivate = [this](ui::TObject* s) { FormActivate(s); };
  OnClose = [this](ui::TObject* s, ui::TCloseAction& a) { FormClose(s, a); };
  OnCloseQuery = [this] { return FormCloseQuery(); };
  // The session's reports run on this thread, after whatever the window's queue holds.
  display_ = MakeDisplay();
  host_ = std::make_unique<verification::SessionHost>(*display_, "meter session");
  // The second half of closing: released_ is set before Close(), because FormClose keeps the
  // window open as long as it is false.
  host_->OnReleased = [this] {
    released_ = true;
    Close();
  };
  Form1 = this;
  DoCreate();
}

TForm1::~TForm1() {
  // The session goes first (it may still be finishing a command), then the controls.
  host_.reset();
  DestroyOwned();
  // A window constructed later may have taken Form1 over; its pointer is then left alone.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::CreateComponents() {
  // Makes one control, stores it in its field and places it by the design entry of the same name.
  // The parent is looked up among the components made so far, so a container has to be made before
  // its contents.
  auto make = [this]<class T>(T*& field, const char* name) {
    field = ui::TComponent::Make<T>(this, name);
    const design::Control& d = Design(name);
    ui::TWinControl* parent = this;
    if (std::strcmp(d.parent, "Form1") != 0)
      parent = dynamic_cast<ui::TWinControl*>(FindComponent(d.parent));
    field->SetBounds(d.bounds.Left, d.bounds.Top, d.bounds.Width, d.bounds.Height);
    field->SetParent(parent);
    field->SetAnchors(d.anchors);
    field->SetCaption(d.caption);
    field->SetTabOrder(d.tab_order);
  };
  make(StatusBar1, "StatusBar1");
  StatusBar1->SetSimplePanel(true);
  make(GroupBox1, "GroupBox1");
  make(ListBox2, "ListBox2");
  make(GroupBox2, "GroupBox2");
  make(CheckBox1, "CheckBox1");
  CheckBox1->SetFont(ui::TFont{"MS Sans Serif", design::kLargeFontHeight});
  CheckBox1->SetChecked(true);
  make(CheckBox2, "CheckBox2");
  make(CheckBox3, "CheckBox3");
  make(Button1, "Button1");
  make(Button2, "Button2");
  make(GroupBox3, "GroupBox3");
  make(ListBox1, "ListBox1");
  ListBox1->SetIntegralHeight(true);
  make(ProgressBar1, "ProgressBar1");
  make(GroupBox4, "GroupBox4");
  make(Label1, "Label1");
  Label1->SetFont(ui::TFont{"MS Sans Serif", design::kLargeFontHeight});
  make(Button3, "Button3");
  make(CheckBox4, "CheckBox4");
  make(GroupBox5, "GroupBox5");
  make(ListBox3, "ListBox3");
  make(Button4, "Button4");

  MainMenu1 = ui::TComponent::Make<ui::TMainMenu>(this, "MainMenu1");
  auto item = [this](ui::TMenuItem*& field, const char* name, const char* caption) {
    field = ui::TComponent::Make<ui::TMenuItem>(this, name);
    field->SetCaption(caption);
  };
  item(N1, "N1", texts::kMenuPort);
  item(COM11, "COM11", "COM1");
  item(COM21, "COM21", "COM2");
  item(COM31, "COM31", "COM3");
  item(COM41, "COM41", "COM4");
  item(N2, "N2", texts::kMenuHelp);
  item(N3, "N3", bench_texts::kMenuBench);
  for (ui::TMenuItem* port : {COM11, COM21, COM31, COM41}) N1->Add(port);
  MainMenu1->Add(N1);
  MainMenu1->Add(N3);
  MainMenu1->Add(N2);
  Menu = MainMenu1;
  // The records: a menu of their own after the classic window's, which stays as it was.
  item(N4, "N4", texts::kMenuRecords);
  item(N5, "N5", texts::kMenuJournal);
  item(N6, "N6", texts::kMenuSettings);
  item(N7, "N7", texts::kMenuLastProtocol);
  item(N8, "N8", texts::kMenuRecheck);
  // The order here is the order in the menu, not that of the numbers: the settings, N6, come last.
  for (ui::TMenuItem* command : {N5, N7, N8, N6}) {
    command->SetCheckable(false);
    N4->Add(command);
  }
  MainMenu1->Add(N4);
  N5->OnClick = [this](ui::TObject* s) { N5Click(s); };
  N6->OnClick = [this](ui::TObject* s) { N6Click(s); };
  N7->OnClick = [this](ui::TObject* s) { N7Click(s); };
  N8->OnClick = [this](ui::TObject* s) { N8Click(s); };

  // The handlers table.
  CheckBox1->OnClick = [this](ui::TObject* s) { CheckBox1Click(s); };
  Button1->OnClick = [this](ui::TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](ui::TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](ui::TObject* s) { Button3Click(s); };
  Button4->OnClick = [this](ui::TObject* s) { Button4Click(s); };
  COM11->OnClick = [this](ui::TObject* s) { COM11Click(s); };
  COM21->OnClick = [this](ui::TObject* s) { COM21Click(s); };
  COM31->OnClick = [this](ui::TObject* s) { COM31Click(s); };
  COM41->OnClick = [this](ui::TObject* s) { COM41Click(s); };
  N2->OnClick = [this](ui::TObject* s) { N2Click(s); };
  N3->OnClick = [this](ui::TObject* s) { N3Click(s); };
  // One handler serves the three, since the session takes their states together. CheckBox1 is left
  // out: its own handler keeps it ticked.
  for (ui::TCheckBox* box : {CheckBox2, CheckBox3, CheckBox4})
    box->OnClick = [this](ui::TObject*) { StageChoiceChanged(); };
}

// Correction and write start disabled; the session enables them later through ButtonEnabled.
void TForm1::FormCreate(ui::TObject*) {
  Label1->SetCaption(texts::kLabelNoData);
  Button3->SetEnabled(false);
  Button4->SetEnabled(false);
}

void TForm1::FormShow(ui::TObject*) {
  RestorePort();
}

// Ticks the stage boxes again, so a stage unticked earlier does not stay out once this has run.
void TForm1::FormActivate(ui::TObject*) {
  CheckBox1->SetChecked(true);
  CheckBox2->SetChecked(true);
  CheckBox3->SetChecked(true);
  CheckBox4->SetChecked(true);
}

// Closing always releases the meter, also during a run: the session does it once the command
// it is busy with is over, and the window closes when the meter is released.
void TForm1::FormClose(ui::TObject*, ui::TCloseAction& Action) {
  if (released_) return;
  // Refused before closing_ is looked at, so a repeated request during the release also keeps the
  // window open. The first request goes on to host_->Close(), and the one from OnReleased has
  // returned above with Action untouched.
  Action = ui::caNone;
  if (closing_) return;
  closing_ = true;
  SetStatus(texts::kStatusDisconnect);
  StatusBar1->Repaint();
  host_->Close();
}

bool TForm1::FormCloseQuery() {
  // A release is on its way or done: the Close() from OnReleased must not ask again.
  if (closing_ || released_) return true;
  using verification::Phase;
  const Phase phase = host_->Phase().phase;
  // The bench is asked last, and only when the hook is set. The hook covers writes too, so a write
  // on the bench gets the question about a run.
  const bool running = !host_->RunIdle() || phase == Phase::LinkCheck ||
                       phase == Phase::ZeroStage || phase == Phase::TimeStage ||
                       (OnBenchBusy && OnBenchBusy());
  const bool writing = host_->WriteUnderWay() || phase == Phase::WritingCorrection ||
                       phase == Phase::WritingPulseWeight;
  if (!running && !writing) return true;
  // A run takes precedence when both go on. Any answer but Yes keeps the window open.
  return ui::MessageBox(running ? texts::kCloseDuringRun : texts::kCloseDuringWrite,
                        texts::kFormCaption, ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes;
}

void TForm1::Button1Click(ui::TObject*) {
  host_->Verify();
}

void TForm1::Button2Click(ui::TObject*) {
  host_->Cancel();
}

void TForm1::Button3Click(ui::TObject*) {
  host_->WriteCorrection();
}

// The line selected now is the one written.
void TForm1::Button4Click(ui::TObject*) {
  host_->WritePulseWeight(ListBox3->ItemIndex());
}

// A click that clears the tick is undone at once: the link check is not optional, and
// SetStageChoice has no place for it.
void TForm1::CheckBox1Click(ui::TObject*) {
  CheckBox1->SetChecked(true);
}

// The boxes are wired before the host is made and destroyed after it, so a change could arrive
// with no host.
void TForm1::StageChoiceChanged() {
  if (host_ != nullptr)
    host_->SetStageChoice(CheckBox2->Checked(), CheckBox3->Checked(), CheckBox4->Checked());
}

void TForm1::N2Click(ui::TObject*) {
  if (ui::Application != nullptr) ui::Application->HelpContextCall(1);
}

// Calling an empty std::function throws, so the test makes a click do nothing while the hook is
// unset; N5, N6 and N7 work the same way.
void TForm1::N3Click(ui::TObject*) {
  if (OnBench) OnBench();
}

void TForm1::N5Click(ui::TObject*) {
  if (OnJournal) OnJournal();
}

void TForm1::N6Click(ui::TObject*) {
  if (OnSettings) OnSettings();
}

void TForm1::N7Click(ui::TObject*) {
  if (OnLastProtocol) OnLastProtocol();
}

// Needs no test, unlike the hooks above: the host lives from the constructor to the destructor.
void TForm1::N8Click(ui::TObject*) {
  Host().Recheck();
}
