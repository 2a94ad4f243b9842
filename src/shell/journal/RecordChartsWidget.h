// SPDX-License-Identifier: GPL-3.0-or-later
// Both charts of a record in a widget, for the journal's record detail: the zero-time chart above
// the time chart, drawn by the same code as the protocol's chart page. GUI thread only.
#pragma once

#include <QWidget>

#include "verification/VerificationRecord.h"

namespace records {

class RecordChartsWidget : public QWidget {
 public:
  explicit RecordChartsWidget(QWidget* parent = nullptr);

  // Shows `record`'s charts from the next paint on.
  void SetRecord(const verification::VerificationRecord& record);
  const verification::VerificationRecord& Record() const { return record_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  verification::VerificationRecord record_;
};

}  // namespace records
