// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/journal/RecordChartsWidget.h"

#include <QPainter>

#include "records/documents/ChartPainter.h"

namespace records {

// Paints a record's charts across the whole widget from its own copy, which SetRecord replaces
// before asking for a repaint.
RecordChartsWidget::RecordChartsWidget(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
}

void RecordChartsWidget::SetRecord(const verification::VerificationRecord& record) {
  record_ = record;
  update();
}

QSize RecordChartsWidget::sizeHint() const {
  return QSize(760, 720);
}

QSize RecordChartsWidget::minimumSizeHint() const {
  return QSize(420, 420);
}

void RecordChartsWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Automatic background filling is off, so the area is cleared here before the charts go on top.
  painter.fillRect(rect(), Qt::white);
  charts::DrawRecordCharts(painter, record_, QRectF(rect()), charts::MillimetresOf(*this));
}

}  // namespace records
