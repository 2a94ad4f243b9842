// SPDX-License-Identifier: GPL-3.0-or-later
// The user's input goes through the core: clicks run the program's handlers, the program alone
// sets check marks and check boxes, the window's size is the form's, and closing asks the form.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "QtTestSupport.h"
#include "platform/ui/Application.h"

namespace uitest {
namespace {

using InputTest = QtFixture;

TEST_F(InputTest, MouseClickOnAButtonRunsItsHandler) {
  fe.Show(*form);
  auto* button = Peer<QPushButton>(form->Start);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(form->clicks["Button1"], 1);
  form->Start->SetEnabled(false);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(form->clicks["Button1"], 1);
}

// Enter on the focused button presses it, as on the desktop the technicians come from: either
// Enter key, and not on a disabled button.
TEST_F(InputTest, EnterPressesTheFocusedButton) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  auto* button = Peer<QPushButton>(form->Start);
  int expected = 0;
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    button->setFocus();
    QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_TRUE(RunUntil(
        Loop(), [&] { return form->clicks["Button1"] == expected + 1; }, 1000));
    ++expected;
  }
  form->Start->SetEnabled(false);
  QTest::keyClick(button, Qt::Key_Return);
  RunFor(Loop(), 30);
  EXPECT_EQ(form->clicks["Button1"], expected);
}

TEST_F(InputTest, CheckBoxShowsWhatTheProgramMadeOfTheClick) {
  fe.Show(*form);
  auto* box2 = Peer<QCheckBox>(form->Check2);
  QTest::mouseClick(box2, Qt::LeftButton, {}, QPoint(6, box2->height() / 2));
  EXPECT_EQ(form->clicks["CheckBox2"], 1);
  EXPECT_TRUE(form->Check2->Checked());
  EXPECT_TRUE(box2->isChecked());

  // A handler that keeps its box checked, as the link check box does.
  form->Check1->OnClick = [&](ui::TObject*) {
    ++form->clicks["CheckBox1"];
    form->Check1->SetChecked(true);
  };
  auto* box1 = Peer<QCheckBox>(form->Check1);
  QTest::mouseClick(box1, Qt::LeftButton, {}, QPoint(6, box1->height() / 2));
  EXPECT_GE(form->clicks["CheckBox1"], 1);
  EXPECT_TRUE(form->Check1->Checked());
  EXPECT_TRUE(box1->isChecked());
}

// A click that arrives while a handler runs (from a modal box's loop) waits for it; meanwhile the
// box keeps showing the core's state.
TEST_F(InputTest, ClickDuringAHandlerWaitsAndTheBoxDoesNotToggleItself) {
  auto* box = Peer<QCheckBox>(form->Check2);
  bool shown_during = true;
  int clicks_during = -1;
  Loop().Deliver([&] {
    box->click();
    shown_during = box->isChecked();
    clicks_during = form->clicks["CheckBox2"];
  });
  EXPECT_FALSE(shown_during);
  EXPECT_EQ(clicks_during, 0);
  ASSERT_TRUE(RunUntil(
      Loop(), [&] { return form->clicks["CheckBox2"] == 1; }, 1000));
  EXPECT_TRUE(form->Check2->Checked());
  EXPECT_TRUE(box->isChecked());
}

TEST_F(InputTest, MenuActionRunsItsHandlerAndLeavesTheCheckMarkToTheProgram) {
  struct Case {
    bool checked_before;
    bool handler_checks;  // the handler sets the mark, as port selection does
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.checked_before << c.handler_checks);
    form->Com1->SetChecked(c.checked_before);
    form->Com1->OnClick = [&](ui::TObject*) {
      ++form->clicks["COM11"];
      if (c.handler_checks) form->Com1->SetChecked(true);
    };
    QAction* action = fe.ActionOf(*form->Com1);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isChecked(), c.checked_before);
    int before = form->clicks["COM11"];
    action->trigger();
    EXPECT_EQ(form->clicks["COM11"], before + 1);
    bool expected = c.checked_before || c.handler_checks;
    EXPECT_EQ(form->Com1->Checked(), expected);
    EXPECT_EQ(action->isChecked(), expected);
  }
  fe.ActionOf(*form->HelpItem)->trigger();
  EXPECT_EQ(form->clicks["N2"], 1);
  EXPECT_FALSE(fe.ActionOf(*form->HelpItem)->isChecked());
}

// Every menu item has a mnemonic: the first letter its menu has not given another item.
TEST_F(InputTest, MenuItemsHaveMnemonicsOfTheirOwn) {
  EXPECT_EQ(fe.ActionOf(*form->Port)->text(), QString::fromUtf8("&Порт"));
  EXPECT_EQ(fe.ActionOf(*form->HelpItem)->text(), QString::fromUtf8("П&омощь"));
  EXPECT_EQ(fe.ActionOf(*form->Com1)->text(), QString::fromUtf8("&COM1"));
  EXPECT_EQ(fe.ActionOf(*form->Com2)->text(), QString::fromUtf8("C&OM2"));
  form->Com2->SetCaption("COM2 & COM3");
  EXPECT_EQ(fe.ActionOf(*form->Com2)->text(), QString::fromUtf8("C&OM2 && COM3"))
      << "a caption's own & shows as itself";
}

TEST_F(InputTest, UserSelectionReachesTheList) {
  for (const char* line : {"0,1", "0,2", "0,5"}) form->Pulses->Add(line);
  auto* list = Peer<QListWidget>(form->Pulses);
  list->setCurrentRow(2);
  EXPECT_EQ(form->Pulses->ItemIndex(), 2);
}

TEST_F(InputTest, WindowSizeIsTheFormsAndNeverBelowItsConstraints) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  QMainWindow* window = fe.Window();
  QWidget* client = fe.WidgetOf(*form);
  EXPECT_EQ(client->size(), QSize(672, 465));

  window->resize(300, 200);
  RunFor(Loop(), 30);
  EXPECT_EQ(client->size(), QSize(672, 426));  // 680 x 480 less the frame of 8 x 54
  EXPECT_EQ(form->Width(), 680);
  EXPECT_EQ(form->Height(), 480);

  window->resize(window->width() + 120, window->height() + 150);
  RunFor(Loop(), 30);
  EXPECT_EQ(client->size(), QSize(792, 576));
  EXPECT_EQ(form->ClientWidth(), 792);
  EXPECT_EQ(form->ClientHeight(), 576);
  // Every widget stands where the core put its control.
  for (ui::TControl* c : std::initializer_list<ui::TControl*>{
           form->Operations, form->Start, form->Progress, form->Correction, form->Stages,
           form->Status, form->Check1}) {
    SCOPED_TRACE(c->Name());
    const ui::TRect& b = c->Bounds();
    EXPECT_EQ(fe.WidgetOf(*c)->geometry(), QRect(b.Left, b.Top, b.Width, b.Height));
  }
  // 120 wider and 111 higher than designed.
  EXPECT_EQ(fe.WidgetOf(*form->Operations)->geometry(), QRect(26, 124, 550 + 120, 118 + 111));
  EXPECT_EQ(fe.WidgetOf(*form->Start)->pos(), QPoint(400 + 120, 352 + 111));
  EXPECT_EQ(fe.WidgetOf(*form->Correction)->pos(), QPoint(400 + 120, 13));
  EXPECT_EQ(fe.WidgetOf(*form->Stages)->pos(), QPoint(26, 13));
  EXPECT_EQ(fe.WidgetOf(*form->Status)->geometry(), QRect(0, 576 - 19, 792, 19));
  // The operations list shows whole lines only.
  auto* log = Peer<QListWidget>(form->Log);
  EXPECT_EQ((log->height() - 2 * log->frameWidth()) % 13, 0);
  EXPECT_LE(log->height(), form->Log->Bounds().Height);
}

TEST_F(InputTest, ShownCentredOnTheDesktop) {
  fe.Show(*form);
  QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
  QPoint expected(desk.x() + (desk.width() - 680) / 2, desk.y() + (desk.height() - 519) / 2);
  EXPECT_EQ(fe.Window()->pos(), expected);
  EXPECT_EQ(form->shows, 1);
}

TEST_F(InputTest, ClosingAsksTheForm) {
  fe.Show(*form);
  form->refuse_close = true;
  EXPECT_FALSE(fe.Window()->close());
  EXPECT_EQ(form->close_requests, 1);
  EXPECT_FALSE(form->Closed());
  EXPECT_TRUE(fe.Window()->isVisible());

  form->refuse_close = false;
  bool returned = false;
  Loop().Post([&] { fe.Window()->close(); });
  QTimer guard;  // a loop that does not end would fail the test, not hang it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { Loop().Quit(); });
  guard.start(2000);
  Loop().Run();
  returned = form->Closed();
  EXPECT_TRUE(returned);
  EXPECT_EQ(form->close_requests, 2);
  EXPECT_FALSE(fe.Window()->isVisible());
}

TEST_F(InputTest, RunEndsWhenTheFormCloses) {
  form->OnShow = [&](ui::TObject*) { fe.EventLoop().Post([&] { form->Close(); }); };
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { Loop().Quit(); });
  guard.start(2000);
  fe.Run(*form);
  EXPECT_TRUE(form->Closed());
  EXPECT_TRUE(guard.isActive());
}

TEST_F(InputTest, F1OpensTheFormsHelpContext) {
  ui::TApplication app;
  app.SetFrontEnd(&fe);
  app.HelpFile = "/nonexistent/zrpov-help.html";
  fe.Show(*form);
  RunFor(Loop(), 30);
  QTest::keyClick(fe.Window(), Qt::Key_F1);
  ASSERT_NE(fe.HelpBrowser(), nullptr);
  EXPECT_TRUE(fe.HelpBrowser()->isVisible());
  EXPECT_TRUE(fe.HelpBrowser()->toPlainText().contains("/nonexistent/zrpov-help.html"));
}

TEST_F(InputTest, EscapeClosesTheHelpWindow) {
  fe.Show(*form);
  fe.ShowHelp("/nonexistent/zrpov-help.html", 1);
  RunFor(Loop(), 30);
  QTextBrowser* help = fe.HelpBrowser();
  ASSERT_TRUE(help->isVisible());
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
  // It opens again as before.
  fe.ShowHelp("/nonexistent/zrpov-help.html", 1);
  EXPECT_TRUE(help->isVisible());
}

}  // namespace
}  // namespace uitest
