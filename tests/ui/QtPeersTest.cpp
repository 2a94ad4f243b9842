// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets show what the core says: captions, states, colours, fonts, lists, progress and the
// status text, and an explicit repaint reaches the screen before the program blocks.
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "QtTestSupport.h"

namespace uitest {
namespace {

using PeersTest = QtFixture;

TEST_F(PeersTest, WidgetsShowTheCoreState) {
  EXPECT_EQ(fe.Window()->windowTitle(), "ZR-100 поверка");
  EXPECT_EQ(Peer<QGroupBox>(form->Stages)->title(), "Этапы поверки");
  EXPECT_EQ(Peer<QPushButton>(form->Start)->text(), "Поверка");
  EXPECT_EQ(Peer<QLabel>(form->Label)->text(), "          Нет данных      ");
  EXPECT_TRUE(Peer<QCheckBox>(form->Check1)->isChecked());
  EXPECT_FALSE(Peer<QCheckBox>(form->Check2)->isChecked());

  form->SetCaption("другое");
  form->Start->SetEnabled(false);
  form->Check2->SetChecked(true);
  form->Check1->SetChecked(false);
  form->Label->SetCaption("  -0,25 нс");
  form->Progress->SetMax(22);
  form->Progress->SetPosition(5);
  form->Status->SetSimpleText(" Соединение");
  EXPECT_EQ(fe.Window()->windowTitle(), "другое");
  EXPECT_FALSE(Peer<QPushButton>(form->Start)->isEnabled());
  EXPECT_TRUE(Peer<QCheckBox>(form->Check2)->isChecked());
  EXPECT_FALSE(Peer<QCheckBox>(form->Check1)->isChecked());
  EXPECT_EQ(Peer<QLabel>(form->Label)->text(), "  -0,25 нс");
  EXPECT_EQ(Peer<QProgressBar>(form->Progress)->maximum(), 22);
  EXPECT_EQ(Peer<QProgressBar>(form->Progress)->value(), 5);
  EXPECT_EQ(Peer<QStatusBar>(form->Status)->currentMessage(), " Соединение");
  form->Status->SetSimpleText("");
  EXPECT_TRUE(Peer<QStatusBar>(form->Status)->currentMessage().isEmpty());
}

TEST_F(PeersTest, SelfSizingLabelFollowsItsText) {
  auto* label = Peer<QLabel>(form->Label);
  int before = label->width();
  form->Label->SetCaption("Коррекция не требуется, значение записано");
  EXPECT_GT(label->width(), before);
  EXPECT_EQ(label->size(), label->sizeHint());
  EXPECT_EQ(label->pos(), QPoint(26, 18));
}

TEST_F(PeersTest, ListShowsItemsAndTheSelectedLine) {
  auto* list = Peer<QListWidget>(form->Log);
  for (const char* line : {"Проверка связи", "Чтение данных", "Связь установлена"}) {
    form->Log->Add(line);
    form->Log->SetItemIndex(form->Log->ItemIndex() + 1);
  }
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(2)->text(), "Связь установлена");
  EXPECT_EQ(list->currentRow(), 2);
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->row(list->selectedItems().front()), 2);

  form->Log->SetItemIndex(-1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  form->Log->SetItemIndex(0);
  form->Log->Clear();
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The program's own selection is no user input: it does not come back as one.
  EXPECT_EQ(form->Log->ItemIndex(), -1);
}

// A line added below the selected one scrolls into view: the newest line of a run is never
// left below the list's end.
TEST_F(PeersTest, TheNewestLineIsInView) {
  fe.Show(*form);
  auto* list = Peer<QListWidget>(form->Log);
  for (int i = 0; i < 40; ++i) {
    form->Log->Add("Строка " + std::to_string(i));
    if (i % 2 == 0) form->Log->SetItemIndex(i);  // the selection a line behind at the end
  }
  ASSERT_EQ(list->count(), 40);
  EXPECT_EQ(list->currentRow(), 38);
  const QRect last = list->visualItemRect(list->item(39));
  EXPECT_TRUE(list->viewport()->rect().contains(last))
      << last.y() << "+" << last.height() << " in " << list->viewport()->height();
}

TEST_F(PeersTest, CheckBoxColourIsItsBackground) {
  struct Case {
    ui::TColor color;
    bool filled;
    QRgb rgb;
  };
  const Case cases[] = {{ui::clLime, true, 0x00FF00},
                        {ui::clRed, true, 0xFF0000},
                        {ui::clYellow, true, 0xFFFF00},
                        {ui::clMenu, false, 0},
                        {ui::clBtnFace, false, 0}};
  auto* box = Peer<QCheckBox>(form->Check2);
  for (const Case& c : cases) {
    SCOPED_TRACE(ui::ColorName(c.color));
    form->Check2->SetColor(c.color);
    EXPECT_EQ(box->autoFillBackground(), c.filled);
    if (!c.filled) continue;
    EXPECT_EQ(box->palette().color(box->backgroundRole()), QColor(c.rgb));
    // Right of the text the box shows nothing but its background.
    QImage shot = box->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() / 2), QColor(c.rgb));
  }
}

TEST_F(PeersTest, FontsBecomeSansSerifWithCyrillicAtTheCharacterHeight) {
  QFont normal = Peer<QCheckBox>(form->Check2)->font();
  QFont large = Peer<QCheckBox>(form->Check1)->font();
  EXPECT_EQ(normal.pixelSize(), 10);
  EXPECT_EQ(large.pixelSize(), 11);
  EXPECT_EQ(Peer<QLabel>(form->Label)->font().pixelSize(), 11);
  EXPECT_EQ(QFontInfo(normal).family(), "DejaVu Sans");
  QFontMetrics metrics(normal);
  for (char16_t ch : u"ЖЁжёЩщЫы") EXPECT_TRUE(ch == 0 || metrics.inFontUcs4(ch)) << int(ch);
  // The window's check box captions fit the widths they were designed for.
  struct Designed {
    const char* caption;
    int height, width;
  };
  auto* box = Peer<QCheckBox>(form->Check2);
  for (Designed d : {Designed{"Проверка связи", 11, 117},
                     Designed{"Определение погрешности временного нуля", 10, 286},
                     Designed{"Определение погрешности измерения времени", 10, 286},
                     Designed{"Расширенный диапазон", 10, 145}}) {
    form->Check2->SetCaption(d.caption);
    form->Check2->SetFont(ui::TFont{"MS Sans Serif", d.height});
    EXPECT_LE(box->sizeHint().width(), d.width) << d.caption;
  }
  form->Check2->SetFont(ui::TFont{"MS Sans Serif", 10});

  form->SetFont(ui::TFont{"MS Sans Serif", 12});
  EXPECT_EQ(Peer<QListWidget>(form->Log)->font().pixelSize(), 12);   // follows the form
  EXPECT_EQ(Peer<QCheckBox>(form->Check1)->font().pixelSize(), 11);  // has its own
}

// The program repaints and then blocks the main thread in a sleep: what it repainted must be in
// the window's pixels without the loop running again.
TEST_F(PeersTest, RepaintPaintsAtOnce) {
  fe.Show(*form);
  RunFor(Loop(), 50);
  QWidget* window = fe.Window();
  if (Painted(window).isNull()) GTEST_SKIP() << "the platform paints elsewhere";
  auto region = [&](ui::TControl* c) {
    QWidget* w = fe.WidgetOf(*c);
    return Painted(window).copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
  };

  QImage status = region(form->Status);
  form->Status->SetSimpleText(" Соединение");
  EXPECT_EQ(region(form->Status), status) << "changed on screen without a repaint";
  form->Status->Repaint();
  EXPECT_NE(region(form->Status), status);

  // More lines than the list shows: the newest, selected one is scrolled into view at once.
  QImage log = region(form->Log);
  for (int i = 0; i < 8; ++i) {
    form->Log->Add("Проверка связи прибора с ПЭВМ . . . . " + std::to_string(i));
    form->Log->SetItemIndex(form->Log->ItemIndex() + 1);
  }
  form->Log->Repaint();
  QImage after = region(form->Log);
  EXPECT_NE(after, log);
  auto* list = Peer<QListWidget>(form->Log);
  QRect line = list->visualItemRect(list->item(7));
  ASSERT_TRUE(list->viewport()->rect().contains(line));
  QPoint right_of_text = list->viewport()->mapTo(list, QPoint(line.right() - 2, line.center().y()));
  QColor highlight = after.pixelColor(right_of_text);
  EXPECT_TRUE(highlight == list->palette().color(QPalette::Active, QPalette::Highlight) ||
              highlight == list->palette().color(QPalette::Inactive, QPalette::Highlight))
      << highlight.name().toStdString();
}

// Lines added without moving the selection (the device data), then a repaint right before the
// program blocks: the rows are in the window's pixels at once, as they are once the loop has
// run again.
TEST_F(PeersTest, RepaintShowsNewRowsAtOnce) {
  fe.Show(*form);
  RunFor(Loop(), 50);
  QWidget* window = fe.Window();
  if (Painted(window).isNull()) GTEST_SKIP() << "the platform paints elsewhere";
  for (ui::TListBox* list : {form->Data, form->Log, form->Pulses}) {
    SCOPED_TRACE(list->Name());
    QWidget* widget = fe.WidgetOf(*list);
    auto painted = [&] {
      return Painted(window).copy(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
    };
    const QImage empty = painted();
    for (const char* line : {"Номер прибора 1234567", "Ду 50, с ЖКИ, импульсный выход",
                             "Дата производства 17.05.2023 г."})
      list->Add(line);
    list->Repaint();
    const QImage now = painted();
    EXPECT_NE(now, empty) << "no row painted";
    RunFor(Loop(), 50);
    EXPECT_EQ(now, painted()) << "the rows were painted only later";
  }
}

}  // namespace
}  // namespace uitest
