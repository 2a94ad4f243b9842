// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus on a button or a check box is seen: a closed frame two pixels wide in the
// highlight colour, which the same control without the focus does not have.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "QtTestSupport.h"
#include "platform/ui/qt/FocusFrame.h"

namespace uitest {
namespace {

using FocusFrameTest = QtFixture;

// The pixels of `focused` in the highlight colour that `plain` does not have there.
QRect NewHighlight(const QImage& focused, const QImage& plain, QRgb highlight) {
  QRect box;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x)
      if (focused.pixel(x, y) == highlight && plain.pixel(x, y) != highlight)
        box |= QRect(x, y, 1, 1);
  return box;
}

// Whether every pixel of the band `width` wide just inside `box` is `colour`.
bool ClosedFrame(const QImage& image, const QRect& box, int width, QRgb colour) {
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const bool band = y < box.top() + width || y > box.bottom() - width ||
                        x < box.left() + width || x > box.right() - width;
      if (band && image.pixel(x, y) != colour) return false;
    }
  return true;
}

TEST_F(FocusFrameTest, ButtonsAndCheckBoxesShowTheFocusAsAFrame) {
  ASSERT_NE(dynamic_cast<ui::FocusFrameStyle*>(QApplication::style()), nullptr)
      << "the front end puts the frame in the application's style";
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* other = new QPushButton("Другая", &window);
  layout->addWidget(other);
  const struct {
    const char* name;
    QAbstractButton* button;
  } cases[] = {
      {"push button", new QPushButton("Поверка", &window)},
      {"check box", new QCheckBox("Временной нуль", &window)},
      {"tool button",
       [&] {
         auto* tool = new QToolButton(&window);
         tool->setText("Порт");
         tool->setFocusPolicy(Qt::StrongFocus);
         return tool;
       }()},
  };
  for (const auto& c : cases) layout->addWidget(c.button);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(RunUntil(
      Loop(), [&] { return window.isActiveWindow(); }, 5000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    other->setFocus(Qt::TabFocusReason);
    const QImage plain = c.button->grab().toImage();
    c.button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.button->hasFocus());
    const QImage focused = c.button->grab().toImage();
    const QRgb highlight = c.button->palette().color(QPalette::Highlight).rgb();
    const QRect frame = NewHighlight(focused, plain, highlight);
    EXPECT_GE(frame.width(), 12);
    EXPECT_GE(frame.height(), 12);
    EXPECT_TRUE(ClosedFrame(focused, frame, ui::FocusFrameStyle::kWidth, highlight))
        << "at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  }
}

}  // namespace
}  // namespace uitest
