// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// What a window manager typically adds around a window that has not been shown yet: a title bar
// and thin borders. Once shown, the real frame is measured.
constexpr int kFrameWidth = 12;
constexpr int kFrameHeight = 40;

}  // namespace

QRect AvailableArea(const QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return QRect(0, 0, 1024, 768);
  const QRect area = screen->availableGeometry();
  int frame_w = kFrameWidth, frame_h = kFrameHeight;
  if (window.isVisible()) {
    frame_w = window.frameGeometry().width() - window.width();
    frame_h = window.frameGeometry().height() - window.height();
  }
  return QRect(area.x() + frame_w / 2, area.y() + frame_h - frame_w / 2,
               std::max(area.width() - frame_w, 100), std::max(area.height() - frame_h, 100));
}

void PlaceOnScreen(QWidget& window, QSize wanted, QSettings& settings, const QString& key) {
  const QRect area = AvailableArea(window);
  window.setMinimumSize(window.minimumSize().boundedTo(area.size()));
  const QRect kept = settings.value(key).toRect();
  if (kept.isValid() && area.contains(kept)) {
    window.setGeometry(kept);
    return;
  }
  // No smaller than its contents allow (a row of buttons), where the area has room for that.
  const QSize least =
      window.minimumSizeHint().expandedTo(window.minimumSize()).boundedTo(area.size());
  const QSize size = wanted.expandedTo(least).boundedTo(area.size());
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(area.center());
  window.setGeometry(placed);
}

void KeepPlace(const QWidget& window, QSettings& settings, const QString& key) {
  settings.setValue(key, window.geometry());
}

}  // namespace ui
