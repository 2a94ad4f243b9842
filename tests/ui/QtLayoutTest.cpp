// The widgets as the technician sees them at the designed sizes: every row, box and letter whole.
// CTest runs these also at a scale factor of 2 on a 1280x800 screen (prefix "scale2.").
#include <QListWidget>
#include <QMainWindow>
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

}  // namespace
}  // namespace uitest
