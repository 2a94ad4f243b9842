// SPDX-License-Identifier: GPL-3.0-or-later
// The window without Qt: its design, layout, start state, handler wiring and closing.
#include <gtest/gtest.h>

#include "resources/Texts.h"
#include "support/FormHarness.h"

namespace {

using ui::TRect;

// Checks the main form through a harness that creates or shows it, clicks its controls and
// advances time. The tests read the form's properties directly and, for effects outside it, the
// harness's wire trace and transcript. Each test builds its own harness first and takes the form
// from it, so no state passes between tests. Create gives the form as designed, while Show also
// brings it to its first display. The layout test walks the table below, which pairs a control's
// name with its bounds at two window sizes.
struct Expected {
  const char* control;
  TRect at_minimum;  // the window at 680 x 480
  TRect grown;       // the window at 1000 x 700: 320 wider, 181 higher than designed
};

// Anchors: both-edge anchored controls stretch, far-edge anchored ones move, the others stay.
const Expected kLayout[] = {
    {"StatusBar1", {0, 407, 672, 19}, {0, 627, 992, 19}},
    {"GroupBox1", {26, 215, 293, 118}, {26, 435, 613, 118}},
    {"ListBox2", {20, 20, 255, 85}, {20, 20, 575, 85}},
    {"GroupBox2", {26, 13, 319, 98}, {26, 13, 319, 98}},
    {"CheckBox1", {20, 26, 117, 14}, {20, 26, 117, 14}},
    {"Button1", {400, 313, 61, 20}, {720, 533, 61, 20}},
    {"Button2", {515, 313, 61, 20}, {835, 533, 61, 20}},
    {"GroupBox3", {26, 124, 550, 79}, {26, 124, 870, 299}},
    {"ListBox1", {19, 23, 512, 30}, {19, 23, 832, 250}},
    {"ProgressBar1", {400, 287, 176, 16}, {720, 507, 176, 16}},
    {"GroupBox4", {400, 13, 176, 98}, {720, 13, 176, 98}},
    {"Label1", {26, 18, 32, 13}, {26, 18, 32, 13}},
    {"GroupBox5", {400, 215, 176, 58}, {720, 435, 176, 58}},
    {"ListBox3", {13, 23, 66, 20}, {13, 23, 66, 20}},
    {"Button4", {96, 23, 61, 20}, {96, 23, 61, 20}},
};

// Gives null for an unknown name and for a component that is not a control, because dynamic_cast
// passes null through. The callers dereference the result at once, so each name in kLayout must
// belong to a control on the form.
ui::TControl* Find(TForm1& form, const char* name) {
  return dynamic_cast<ui::TControl*>(form.FindComponent(name));
}

TEST(Window, LayoutFollowsTheAnchorsBothWays) {
  test::FormHarness h;
  TForm1& form = h.Create();
  // The request is below the minimum in both directions and comes out as 680 x 480, not as the
  // designed height of 519. The first pass over the table needs exactly this size.
  EXPECT_EQ(form.Resize(600, 400), (TRect{0, 0, 680, 480})) << "the minimum size holds";
  for (const Expected& e : kLayout)
    EXPECT_EQ(Find(form, e.control)->Bounds(), e.at_minimum) << e.control;
  // From the minimum this adds 320 to the width and 220 to the height: StatusBar1 moves from 407
  // to 627, and GroupBox3 grows from 79 to 299. Controls inside a group follow the group, so
  // ListBox2 widens by the same 320 as GroupBox1.
  form.Resize(1000, 700);
  for (const Expected& e : kLayout)
    EXPECT_EQ(Find(form, e.control)->Bounds(), e.grown) << e.control;
  // Going back must restore the first numbers exactly. A layout that added up rounding errors or
  // kept a stretched size would pass the growing step and fail here.
  form.Resize(680, 480);
  for (const Expected& e : kLayout)
    EXPECT_EQ(Find(form, e.control)->Bounds(), e.at_minimum) << e.control;
}

TEST(Window, DesignValues) {
  test::FormHarness h;
  // Create without Show, so the values are read before anything the first display may change.
  TForm1& form = h.Create();
  EXPECT_EQ(form.Caption(), "ZR-100 поверка");
  EXPECT_EQ(form.Bounds().Width, 680);
  EXPECT_EQ(form.Bounds().Height, 519);
  // The client area is 8 narrower and 54 lower than the outer bounds of 680 x 519.
  EXPECT_EQ(form.ClientWidth(), 672);
  EXPECT_EQ(form.ClientHeight(), 465);
  EXPECT_EQ(form.Position, ui::poDesktopCenter);
  EXPECT_EQ(form.HelpContext, 1);
  EXPECT_EQ(form.CheckBox1->Font().Height, 11);
  EXPECT_EQ(form.ListBox1->Font().Height, 10);
  EXPECT_EQ(form.Session().Port().InSize(), 2048u);
  EXPECT_EQ(form.Session().Port().OutSize(), 4096u);
  EXPECT_EQ(form.Session().Port().Baud(), 9600);
  EXPECT_EQ(form.Session().Port().XoffLim(), 1024);
  EXPECT_EQ(form.Session().Port().MonitorEvents().Bits(), 0x1FD);
  EXPECT_FALSE(form.Session().Port().Open());
  // The captions are gathered into a vector and compared whole, so a missing, extra or reordered
  // item fails as well as a wrong text.
  std::vector<std::string> menu;
  for (ui::TMenuItem* item : form.MainMenu1->Items()) menu.push_back(item->Caption());
  EXPECT_EQ(menu, (std::vector<std::string>{"Порт", "Стенд", "Помощь", "Журнал"}));
  std::vector<std::string> ports;
  for (ui::TMenuItem* item : form.N1->Items()) ports.push_back(item->Caption());
  EXPECT_EQ(ports, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
  std::vector<std::string> records;
  for (ui::TMenuItem* item : form.N4->Items()) records.push_back(item->Caption());
  EXPECT_EQ(records,
            (std::vector<std::string>{"Журнал поверок", "Протокол последней поверки",
                                      "Повторное измерение временного нуля", "Настройки"}));
}

TEST(Window, StartStateAtFirstDisplay) {
  test::FormHarness h;
  TForm1& form = h.Show();
  for (ui::TCheckBox* box : {form.CheckBox1, form.CheckBox2, form.CheckBox3, form.CheckBox4})
    EXPECT_TRUE(box->Checked()) << box->Name();
  EXPECT_EQ(form.Label1->Caption(), "          Нет данных      ");
  EXPECT_FALSE(form.Button3->Enabled());
  EXPECT_FALSE(form.Button4->Enabled());
  EXPECT_TRUE(form.Button1->Enabled());
  EXPECT_TRUE(form.Button2->Enabled());
  EXPECT_EQ(form.ProgressBar1->Position(), 0);
  EXPECT_EQ(form.ProgressBar1->Max(), 100);
  // Counts cannot be negative, so a sum of 0 means that all three lists are empty.
  EXPECT_EQ(form.ListBox1->Count() + form.ListBox2->Count() + form.ListBox3->Count(), 0);
  EXPECT_EQ(form.StatusBar1->SimpleText(), "");
  // The checked menu item and PortNumber state the same choice and have to agree from the start.
  EXPECT_TRUE(form.COM11->Checked());
  EXPECT_EQ(form.PortNumber, 1);
  // The timer is enabled, but with interval 0. The next test shows that it stays silent in this
  // state.
  EXPECT_TRUE(form.Session().Timer().Enabled());
  EXPECT_EQ(form.Session().Timer().Interval(), 0u);
}

TEST(Window, TimerNeverTicksBeforeARun) {
  test::FormHarness h;
  TForm1& form = h.Show();
  h.Click(form.Button2);  // a tick would carry out the cancellation and release the meter
  // Thirty seconds pass with the cancellation already requested, so even one tick would leave
  // bytes on the wire or a line in the list.
  h.RunFor(rt::Sec(30));
  EXPECT_TRUE(h.Wire().empty());
  EXPECT_EQ(form.ListBox1->Count(), 0);
}

TEST(Window, LinkCheckBoxStaysChecked) {
  test::FormHarness h;
  TForm1& form = h.Show();
  h.Click(form.CheckBox1);
  EXPECT_TRUE(form.CheckBox1->Checked());
  // CheckBox2 starts checked, so one click has to clear it. This shows that the click itself works
  // and that CheckBox1 stays checked by its own rule.
  h.Click(form.CheckBox2);
  EXPECT_FALSE(form.CheckBox2->Checked()) << "the stage boxes toggle as usual";
}

TEST(Window, ActivationChecksTheBoxesAgain) {
  test::FormHarness h;
  TForm1& form = h.Show();
  // The boxes are cleared directly, not by clicks, so that only the activation can set them again.
  form.CheckBox2->SetChecked(false);
  form.CheckBox4->SetChecked(false);
  form.DoActivate();
  EXPECT_TRUE(form.CheckBox2->Checked());
  EXPECT_TRUE(form.CheckBox4->Checked());
}

TEST(Window, ClosingBeforeAnyRunReleasesTheMeterWithZero) {
  test::FormHarness h;
  TForm1& form = h.Show();
  h.Close();
  EXPECT_GE(rt::Now(), rt::Ms(4800));
  EXPECT_EQ(h.Bytes(), (std::vector<std::string>{"0xEE", "0x11", "0x00", "0xFF"}));
  std::vector<std::string> wire = h.Wire();
  ASSERT_FALSE(wire.empty());
  // The port is opened at time 0 while the first byte goes out at 4.2 s, so closing waits before
  // it sends.
  EXPECT_EQ(wire.front(), "[0000.000] open COM1");
  EXPECT_NE(std::find(wire.begin(), wire.end(), "[0004.200] tx 0xEE"), wire.end());
  EXPECT_NE(std::find(wire.begin(), wire.end(), "[0004.800] tx 0xFF"), wire.end());
  // The time stamp "[0004.800] " takes 11 characters. Cutting it off leaves the event, so the
  // moment of the close is not fixed here.
  EXPECT_EQ(wire.back().substr(11), "close COM1");
  EXPECT_TRUE(form.Closed());
}

TEST(Window, ClosingOnAPortThatCannotBeOpenedStillTakesItsTime) {
  test::FormHarness h;
  h.Backend().SetOpenable(1, false);
  h.Show();
  h.Close();
  // The time is the same 4.8 s at which the last byte goes out on a working port, although nothing
  // is sent here.
  EXPECT_EQ(rt::Now(), rt::Ms(4800));
  EXPECT_TRUE(h.Bytes().empty());
}

TEST(Window, HelpOpensContextOne) {
  test::FormHarness h;
  ui::TApplication application;
  // The application object is set up before the form is shown, and its help file points to a name
  // that does not exist in the harness's directory. The click therefore ends in a message that the
  // transcript can show.
  application.SetFrontEnd(&h.FrontEnd());
  application.HelpFile = (h.Dir() / "absent.html").string();
  TForm1& form = h.Show();
  h.Click(form.N2);
  EXPECT_NE(h.Transcript().find("help: cannot open help file"), std::string::npos);
}

// "Стенд" opens the bench window where the program has one, and changes nothing else.
TEST(Window, BenchMenuAsksForTheBenchWindow) {
  test::FormHarness h;
  TForm1& form = h.Show();
  const std::string before = h.Transcript();
  h.Click(form.N3);  // no bench window here: nothing happens
  int asked = 0;
  form.OnBench = [&asked] { ++asked; };
  h.Click(form.N3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(h.Transcript(), before);
}

// The records' menu opens what the program's entry gives it, and shows nothing in the window.
TEST(Window, RecordsMenuOpensTheJournalAndTheSettings) {
  test::FormHarness h;
  TForm1& form = h.Show();
  const std::string before = h.Transcript();
  h.Click(form.N5);
  h.Click(form.N6);  // nothing connected: nothing happens
  int journal = 0, settings = 0;
  form.OnJournal = [&] { ++journal; };
  form.OnSettings = [&] { ++settings; };
  h.Click(form.N5);
  h.Click(form.N5);
  h.Click(form.N6);
  // N5 was clicked three times, but the first click came before the handler was set and is not
  // made up for later.
  EXPECT_EQ(journal, 2);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(h.Transcript(), before);
}

}  // namespace

namespace {

// A headless reader sees every control a technician reads from the first lines on, before any
// of them changes.
TEST(Window, TheTranscriptOpensWithTheFirstStateOfEveryControl) {
  test::FormHarness h;
  h.Show();
  std::string t = h.Transcript();
  for (const char* line :
       {"label:           Нет данных      ", "status: ", "progress: ProgressBar1 0/100",
        "pulses: 0 -1", "enabled: Button1 1", "enabled: Button3 0", "enabled: Button4 0",
        "checked: CheckBox1 1", "color: CheckBox2 clBtnFace", "checked: COM21 0"})
    EXPECT_NE(t.find(std::string("[0000.000] ") + line + "\n"), std::string::npos) << line;
  // COM11 is checked by the time the form is shown, so its line must come after the opening list
  // of first states.
  EXPECT_LT(t.find("label: "), t.find("checked: COM11 1")) << "before what showing changes";
}

}  // namespace
