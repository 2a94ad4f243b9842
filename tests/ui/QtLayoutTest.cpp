// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets as the technician sees them at the designed sizes: every row, box and letter whole.
// CTest runs these also at a scale factor of 2 on a 1280x800 screen (prefix "scale2.").
#include <QCheckBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

#include "QtTestSupport.h"

namespace uitest {
namespace {

using LayoutTest = QtFixture;

// The pulse weight list is one line high: it shows its selected row and nothing of another,
// whichever row the program or the technician selects.
TEST_F(LayoutTest, OneLineListShowsExactlyItsSelectedRow) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  form->Pulses->Add("---------");
  for (int i = 1; i <= 100; ++i) form->Pulses->Add(std::to_string(i) + ",00");
  auto* list = Peer<QListWidget>(form->Pulses);
  auto shows_only = [&](int row) {
    const QRect view = list->viewport()->rect();
    if (!list->visualItemRect(list->item(row)).contains(view)) return false;
    for (int other : {row - 1, row + 1})
      if (other >= 0 && other < list->count() &&
          list->visualItemRect(list->item(other)).intersects(view))
        return false;
    return true;
  };
  for (int row : {0, 10, 57, 100}) {
    form->Pulses->SetItemIndex(row);
    form->Pulses->Repaint();
    EXPECT_TRUE(shows_only(row)) << "selected by the program: " << row;
  }
  form->Pulses->SetItemIndex(10);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_TRUE(RunUntil(
      Loop(), [&] { return form->Pulses->ItemIndex() == 11; }, 1000));
  EXPECT_TRUE(shows_only(11)) << "selected with the arrow key";
}

// The check boxes were designed 13 and 14 pixels high, less than the style's box: each shows its
// whole box and caption line, centred where it was designed.
TEST_F(LayoutTest, CheckBoxesShowTheirWholeBox) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  for (ui::TCheckBox* box : {form->Check1, form->Check2}) {
    SCOPED_TRACE(box->Name());
    auto* widget = Peer<QCheckBox>(box);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.text = widget->text();
    const QRect indicator =
        widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget);
    EXPECT_TRUE(widget->rect().contains(indicator))
        << "box " << indicator.height() << " px high in " << widget->height();
    EXPECT_GE(widget->height(), QFontMetrics(widget->font()).height());
    const ui::TRect& b = box->Bounds();
    EXPECT_NEAR(widget->y() + widget->height() / 2.0, b.Top + b.Height / 2.0, 1.0);
    EXPECT_EQ(widget->x(), b.Left);
    EXPECT_EQ(widget->width(), b.Width);
  }
}

// The longest line of the operations list, a verdict after its leader of 55 ". ", ends left of
// the scroll bar at the designed width.
TEST_F(LayoutTest, LongestOperationLineEndsBeforeTheScrollBar) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  std::string longest;
  for (int i = 0; i < 55; ++i) longest += ". ";
  longest += "погрешность превышает допустимую";
  form->Log->Add(longest);
  for (int i = 0; i < 7; ++i) form->Log->Add("Проверка связи прибора с ПЭВМ . . . .");
  form->Log->Repaint();
  auto* list = Peer<QListWidget>(form->Log);
  ASSERT_TRUE(list->verticalScrollBar()->isVisible());
  const int room = list->viewport()->width();

  // Where the last letter ends: the line drawn in a list wide enough for all of it.
  form->Resize(form->Width() + 400, form->Height());
  list->scrollToTop();  // the list followed its newest line
  RunFor(Loop(), 30);
  const QImage row = list->viewport()
                         ->grab(list->visualItemRect(list->item(0)))
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
  const QRgb background = row.pixel(row.width() - 1, row.height() / 2);
  int ink_begin = -1, ink_end = 0;  // the first column with ink, one past the last one
  for (int x = 0; x < row.width(); ++x)
    for (int y = 0; y < row.height(); ++y)
      if (row.pixel(x, y) != background) {
        if (ink_begin < 0) ink_begin = x;
        ink_end = x + 1;
      }
  ASSERT_GE(ink_begin, 0);
  // As much room after the last letter as before the first dot.
  const double before = ink_begin / row.devicePixelRatio();
  const double end = ink_end / row.devicePixelRatio();
  EXPECT_LE(end + before, room) << "the line ends at " << end << " px after " << before
                                << " px of margin; the scroll bar begins at " << room;
}

// Where the screen is smaller than the window (a 1280x800 laptop at twice the size), the window
// stays on the screen's available area, title bar and menu included, and what does not fit is
// scrolled to; where the screen is large enough it is centred as designed.
TEST_F(LayoutTest, WindowStaysOnTheScreen) {
  fe.Show(*form);
  RunFor(Loop(), 30);
  QMainWindow* window = fe.Window();
  const QRect desk = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(desk.contains(frame))
      << "window " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " on " << desk.width() << "x" << desk.height();
  if (desk.width() >= form->Width() && desk.height() >= form->Height()) {
    EXPECT_EQ(window->pos(), desk.topLeft() + QPoint((desk.width() - form->Width()) / 2,
                                                     (desk.height() - form->Height()) / 2));
  }
  // The bottom right button can be brought into view.
  QWidget* button = fe.WidgetOf(*form->Start);
  if (auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget()))
    scroll->ensureWidgetVisible(button);
  const QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
  EXPECT_TRUE(window->rect().contains(shown));
  EXPECT_TRUE(window->centralWidget()->geometry().contains(shown));
}

}  // namespace
}  // namespace uitest
