// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/bench_window/BenchPanelWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt_text/QtText.h"
#include "resources/BenchTexts.h"
#include "resources/Texts.h"
#include "verification/VerdictColour.h"

using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

namespace {

using qt_text::Q;

// The classic window's box colours (a stage not run takes the window's own); the stage under
// way is outlined.
QString StageStyle(Verdict verdict, bool under_way) {
  // The colour is padded to six hex digits: 0x00C000 gives "#00c000", where without the padding it
  // would be "#c000", which is no RGB colour.
  const QString background =
      verdict == Verdict::NotRun
          ? QString("palette(window)")
          : QString("#%1").arg(ui::ColorRgb(verification::VerdictColour(verdict)), 6, 16,
                               QChar('0'));
  return QString("QLabel { background: %1; border: %2; padding: 2px; }")
      .arg(background, under_way ? "2px solid palette(highlight)" : "1px solid palette(mid)");
}

}  // namespace

// Sets only the fixed texts and sizes; what depends on the panel is filled in by Refresh() at the
// end. Widgets made without a parent become the box's children once their layout joins its own,
// and are deleted with it.
BenchPanelWidget::BenchPanelWidget(BenchPanel& panel, int index, QWidget* parent)
    : QGroupBox(parent), panel_(panel), index_(index) {
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(bench_texts::kPort));
  port_ = new QComboBox;
  // The width follows the minimum length set below and not the longest label, so a long port
  // description cannot widen the panel.
  port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  port_->setMinimumContentsLength(14);
  top->addWidget(port_, 1);
  serial_ = new QLabel(bench_texts::kSerialUnknown);
  QFont bold = serial_->font();
  bold.setBold(true);
  serial_->setFont(bold);
  top->addWidget(serial_);
  layout->addLayout(top);

  auto* stages = new QHBoxLayout;
  // In the order of the Stage values, since Refresh() uses a stage's number as the index into
  // stages_.
  const char* names[3] = {bench_texts::kStageLink, bench_texts::kStageZero,
                          bench_texts::kStageTime};
  for (int i = 0; i < 3; ++i) {
    stages_[i] = new QLabel(names[i]);
    stages_[i]->setAlignment(Qt::AlignCenter);
    stages->addWidget(stages_[i], 1);
  }
  layout->addLayout(stages);

  operation_ = new QLabel;
  // An explicit minimum replaces the label's own, which grows with its text, so a long operation
  // does not stop the panel from being narrowed.
  operation_->setMinimumWidth(60);
  layout->addWidget(operation_);
  auto* progress = new QHBoxLayout;
  progress_ = new QProgressBar;
  progress_->setTextVisible(false);
  progress->addWidget(progress_, 1);
  time_left_ = new QLabel;
  // Keeps the bar's length steady while the text beside it changes or goes empty.
  time_left_->setMinimumWidth(130);
  time_left_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress->addWidget(time_left_);
  layout->addLayout(progress);
  status_ = new QLabel;
  layout->addWidget(status_);

  log_ = new QListWidget;
  log_->setFocusPolicy(Qt::NoFocus);
  // Equal minimum and maximum fix the list at four text lines plus 8 pixels, however long the log
  // grows.
  log_->setMinimumHeight(4 * fontMetrics().height() + 8);
  log_->setMaximumHeight(4 * fontMetrics().height() + 8);
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(log_);

  correction_ = new QLabel;
  layout->addWidget(correction_);
  conclusion_ = new QLabel;
  layout->addWidget(conclusion_);

  auto* run = new QHBoxLayout;
  verify_ = new QPushButton(texts::kButtonVerify);
  cancel_ = new QPushButton(texts::kButtonCancel);
  correct_ = new QPushButton(texts::kButtonCorrect);
  recheck_ = new QPushButton(bench_texts::kRecheck);
  recheck_->setToolTip(texts::kMenuRecheck);
  for (QPushButton* b : {verify_, cancel_, correct_, recheck_}) run->addWidget(b);
  run->addStretch(1);
  layout->addLayout(run);
  auto* pulse = new QHBoxLayout;
  pulse->addWidget(new QLabel(texts::kGroupPulse));
  pulse_ = new QComboBox;
  pulse_->setMinimumContentsLength(7);
  pulse->addWidget(pulse_);
  write_ = new QPushButton(texts::kButtonWrite);
  pulse->addWidget(write_);
  pulse->addStretch(1);
  layout->addLayout(pulse);

  connect(verify_, &QPushButton::clicked, this, [this] { panel_.Verify(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { panel_.Cancel(); });
  connect(correct_, &QPushButton::clicked, this, [this] { panel_.WriteCorrection(); });
  connect(recheck_, &QPushButton::clicked, this, [this] { panel_.Recheck(); });
  // The row is read at the click. It is also the line's index in the panel's pulse list, because
  // Refresh() adds the items in that order.
  connect(write_, &QPushButton::clicked, this,
          [this] { panel_.WritePulseWeight(pulse_->currentIndex()); });
  // activated comes only from the technician's choice, not from setCurrentIndex(), so filling the
  // list never sends a port command.
  connect(port_, &QComboBox::activated, this, [this](int row) { PortActivated(row); });
  Refresh();
}

void BenchPanelWidget::SetPortChoices(const std::vector<BenchPortChoice>& choices,
                                      const std::string& selected_key) {
  choices_ = choices;
  // An empty key means no port chosen: nothing is added as absent, and row 0 stays selected.
  bool found = selected_key.empty();
  for (const BenchPortChoice& c : choices_) found = found || c.key == selected_key;
  // Keeps an unplugged port selected instead of dropping the choice. Number 0 says that no backend
  // number is known yet.
  if (!found) choices_.push_back({selected_key, selected_key + bench_texts::kPortAbsent, 0, false});
  selected_key_ = selected_key;
  QSignalBlocker quiet(port_);
  port_->clear();
  port_->addItem(bench_texts::kNoPort);
  // Row 0 is "no port", so choice i stands at row i + 1: a key found at choices_[2] selects row 3.
  int row = 0;
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    port_->addItem(Q(choices_[i].label));
    if (choices_[i].key == selected_key_) row = static_cast<int>(i) + 1;
  }
  port_->setCurrentIndex(row);
}

void BenchPanelWidget::PortActivated(int row) {
  if (row < 1 || row > static_cast<int>(choices_.size())) {
    Refresh();
    return;
  }
  // A reference into choices_, so OnPortChosen must not call SetPortChoices() while it still uses
  // the choice.
  const BenchPortChoice& choice = choices_[row - 1];
  // activated also comes when the current row is picked again; that must not set the port anew.
  if (choice.key == selected_key_) return;
  // Stored before the call, so a handler that asks SelectedKey() gets the new port.
  selected_key_ = choice.key;
  if (OnPortChosen) OnPortChosen(*this, choice);
  Refresh();
}

// Runs on every panel change and once a second while the session is busy, so repeating it must be
// harmless: labels are simply set again, while the log and the pulse list are touched only when
// they differ.
void BenchPanelWidget::Refresh() {
  const bool running = panel_.RunUnderWay();
  setTitle(panel_.HasPort() ? Q(panel_.PortName())
                            : QString(bench_texts::kMeter) + QString::number(index_ + 1));
  port_->setEnabled(!running && panel_.RunIdle() && !panel_.IsReleased());
  serial_->setText(panel_.SerialNumber().empty()
                       ? QString(bench_texts::kSerialUnknown)
                       : Q(bench_texts::kSerialPrefix + panel_.SerialNumber()));
  const verification::Phase phase = panel_.CurrentPhase();
  // Indexed like stages_. At most one entry is true, and none in a phase outside the three stages.
  const bool under_way[3] = {phase == verification::Phase::LinkCheck,
                             phase == verification::Phase::ZeroStage,
                             phase == verification::Phase::TimeStage};
  for (Stage stage : {Stage::Link, Stage::Zero, Stage::Time}) {
    const int i = static_cast<int>(stage);
    stages_[i]->setStyleSheet(StageStyle(panel_.ShownVerdict(stage), under_way[i]));
  }
  // Takes the operation's place until the run ends, as the session may still be finishing its
  // step.
  if (panel_.CancelTaken())
    operation_->setText(bench_texts::kCancelTaken);
  else
    operation_->setText(panel_.Operation().empty() ? QString(bench_texts::kIdle)
                                                   : Q(panel_.Operation()));
  status_->setText(Q(panel_.Status()).trimmed());
  // The maximum goes first, because QProgressBar ignores a value outside its range: going from 100
  // to 300 with position 250, the other order would lose the position.
  progress_->setMaximum(panel_.ProgressMax());
  progress_->setValue(panel_.ProgressPosition());
  time_left_->setText(Q(panel_.TimeLeftText()));
  correction_->setText(Q(panel_.CorrectionCaption()).trimmed());
  conclusion_->setText(Q(panel_.ConclusionText()));

  const std::vector<std::string>& log = panel_.Log();
  // A log shorter than what is shown was cleared, so the list starts over. Otherwise only new
  // lines are added: with 5 shown and 7 in the log, those at index 5 and 6.
  if (log.size() < log_shown_) {
    log_->clear();
    log_shown_ = 0;
  }
  for (; log_shown_ < log.size(); ++log_shown_)
    log_->addItem(Q(BenchPanel::WithoutLeaders(log[log_shown_])));
  if (log_->count() > 0) log_->scrollToBottom();

  // Rebuilding on every refresh would throw away the row the technician has picked but not yet
  // written.
  if (pulse_generation_ != panel_.PulseGeneration()) {
    pulse_generation_ = panel_.PulseGeneration();
    QSignalBlocker quiet(pulse_);
    pulse_->clear();
    for (const std::string& item : panel_.PulseItems()) pulse_->addItem(Q(item));
    // An index of -1 leaves the box with nothing selected.
    pulse_->setCurrentIndex(panel_.PulseSelected());
  }

  verify_->setEnabled(panel_.HasPort() && panel_.ButtonEnabled(SessionButton::Verify) && !running);
  cancel_->setEnabled(panel_.CancelEnabled());
  correct_->setEnabled(panel_.ButtonEnabled(SessionButton::Correction));
  recheck_->setEnabled(panel_.RecheckOffered());
  // The button and the pulse list share one state, so a weight can be picked only while it can be
  // written.
  write_->setEnabled(panel_.ButtonEnabled(SessionButton::Write));
  pulse_->setEnabled(panel_.ButtonEnabled(SessionButton::Write));
}
