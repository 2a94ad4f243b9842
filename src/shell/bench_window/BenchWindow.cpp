// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/bench_window/BenchWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/serial/PosixBackend.h"
#include "platform/serial/WireTrace.h"
#include "platform/ui/qt/ScreenFit.h"
#include "resources/BenchTexts.h"
#include "resources/Texts.h"
#include "shell/bench/Bench.h"
#include "shell/bench_window/BenchPanelWidget.h"

namespace {

constexpr int kSimulatedPorts = 8;
constexpr int kDefaultPanels = 4;

}  // namespace

namespace bench_window {

// The close box asks the owner; the window goes only when the owner lets it. A resize lets the
// owner lay the panels out again.
class Frame final : public QMainWindow {
 public:
  std::function<bool()> MayClose;
  std::function<void()> Resized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QMainWindow::resizeEvent(event);
    if (Resized) Resized();
  }
  void closeEvent(QCloseEvent* event) override {
    if (MayClose && !MayClose())
      event->ignore();
    else
      event->accept();
  }
};

}  // namespace bench_window

namespace {

std::string ComKey(int n) {
  return "COM" + std::to_string(n);
}

}  // namespace

class BenchWindow::Impl final : public BenchPanelListener {
 public:
  explicit Impl(BenchWindow& owner, BenchWindowOptions options)
      : owner_(owner), options_(std::move(options)), bench_(this) {
    settings_ = options_.settings_file.isEmpty()
                    ? std::make_unique<QSettings>("zrpov", "zrpov")
                    : std::make_unique<QSettings>(options_.settings_file, QSettings::IniFormat);
    BuildWindow();
    if (!options_.simulate) {
      // The watcher calls back on its own thread: the change is taken on the window's.
      watcher_ = std::make_unique<serial::PortWatcher>(
          options_.query, [this](const std::vector<serial::PortChange>&) {
            QMetaObject::invokeMethod(
                frame_.get(), [this] { PortsChanged(); }, Qt::QueuedConnection);
          });
    }
    ticker_ = new QTimer(frame_.get());
    ConnectTicker();
  }

  ~Impl() override {
    watcher_.reset();
    losses_.reset();
    widgets_.clear();
    frame_.reset();
  }

  void Show() {
    if (bench_.Panels().empty()) MakePanels();
    if (!placed_) Place();
    frame_->show();
    frame_->raise();
    frame_->activateWindow();
  }

  // Without asking: the question is the close box's.
  void Close() {
    asked_ = true;
    frame_->close();
    asked_ = false;
  }
  bool Visible() const { return frame_->isVisible(); }
  bool Busy() const { return !bench_.AllRunsIdle() || bench_.AnyWriteUnderWay(); }
  QMainWindow* Window() const { return frame_.get(); }
  Bench& GetBench() { return bench_; }
  void VerifyAll() { bench_.VerifyAll(); }

  void PanelChanged(BenchPanel& panel) override {
    for (BenchPanelWidget* w : widgets_)
      if (&w->Panel() == &panel) w->Refresh();
    if (closing_ && bench_.AllReleased()) FinishClosing();
  }

 private:
  void ConnectTicker() {
    // The time left moves on between the sessions' reports.
    QObject::connect(ticker_, &QTimer::timeout, frame_.get(), [this] {
      for (BenchPanelWidget* w : widgets_)
        if (w->Panel().CurrentPhase() != verification::Phase::Idle) w->Refresh();
    });
    ticker_->start(1000);
  }

  void BuildWindow() {
    frame_ = std::make_unique<bench_window::Frame>();
    frame_->setWindowTitle(bench_texts::kWindowCaption);
    frame_->MayClose = [this] { return MayClose(); };
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    auto* verify_all = new QPushButton(bench_texts::kVerifyAll);
    top->addWidget(verify_all);
    auto* stages = new QGridLayout;
    zero_ = new QCheckBox(texts::kCheckZero);
    time_ = new QCheckBox(texts::kCheckTime);
    extended_ = new QCheckBox(texts::kCheckExtended);
    stages->addWidget(zero_, 0, 0);
    stages->addWidget(time_, 1, 0);
    stages->addWidget(extended_, 0, 1);
    top->addSpacing(12);
    top->addLayout(stages);
    for (QCheckBox* box : {zero_, time_, extended_}) {
      box->setChecked(true);
      QObject::connect(box, &QCheckBox::toggled, frame_.get(), [this] {
        bench_.SetStageChoice(zero_->isChecked(), time_->isChecked(), extended_->isChecked());
      });
    }
    top->addStretch(1);
    top->addWidget(new QLabel(bench_texts::kMeters));
    count_ = new QSpinBox;
    count_->setRange(1, Bench::kMaxPanels);
    top->addWidget(count_);
    layout->addLayout(top);

    // The panels in as many columns as the width allows; past the height, they scroll.
    top_ = top;
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    panels_ = new QWidget;
    grid_ = new QGridLayout(panels_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll_->setWidget(panels_);
    layout->addWidget(scroll_, 1);
    frame_->setCentralWidget(central);
    frame_->statusBar();
    // The stage boxes stand in two rows: the keys go along the first row, then the second.
    QWidget::setTabOrder(zero_, extended_);
    QWidget::setTabOrder(extended_, time_);
    // The panels take the keys themselves; the area scrolls to the one that has them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // From the window's own width: the scroll area's has not followed it yet when this runs.
    frame_->Resized = [this] { LayOut(Columns(frame_->width() - Chrome())); };

    QObject::connect(verify_all, &QPushButton::clicked, frame_.get(), [this] { VerifyAll(); });
    QObject::connect(count_, &QSpinBox::valueChanged, frame_.get(),
                     [this](int n) { SetPanelCount(n); });
  }

  // --- Ports ----------------------------------------------------------------------------------

  std::vector<BenchPortChoice> Choices() {
    std::vector<BenchPortChoice> choices;
    if (options_.simulate) {
      for (int n = 1; n <= kSimulatedPorts; ++n) choices.push_back({ComKey(n), ComKey(n), n, true});
      return choices;
    }
    for (int n = 1; n <= 256; ++n) {
      const char* mapped = std::getenv(("ZRPOV_COM" + std::to_string(n)).c_str());
      if (mapped == nullptr || *mapped == '\0') continue;
      // A mapped device that is not there (an adapter unplugged) is listed, marked.
      std::string label = ComKey(n) + " (" + mapped + ")";
      if (!QFileInfo::exists(QString::fromLocal8Bit(mapped))) label += bench_texts::kPortAbsent;
      choices.push_back({ComKey(n), label, n, true});
    }
    for (const serial::PortInfo& port : serial::ListPorts(options_.query)) {
      const std::string& key = port.stable_path.empty() ? port.path : port.stable_path;
      std::string label = port.path;
      if (!port.description.empty()) label += " — " + port.description;
      if (!port.serial_number.empty()) label += " " + port.serial_number;
      choices.push_back({key, label, Number(key), true});
    }
    return choices;
  }

  // COM<n> is n; a device path gets a number of its own from the backend.
  int Number(const std::string& key) {
    if (key.rfind("COM", 0) == 0) return std::atoi(key.c_str() + 3);
    return options_.posix != nullptr ? options_.posix->MapPath(key) : 0;
  }

  void PortsChanged() {
    const std::vector<BenchPortChoice> choices = Choices();
    for (BenchPanelWidget* w : widgets_) w->SetPortChoices(choices, w->SelectedKey());
  }

  void Choose(BenchPanelWidget& widget, const BenchPortChoice& choice, int index) {
    const int number = choice.number != 0 ? choice.number : Number(choice.key);
    if (number <= 0) return;
    if (options_.trace != nullptr) options_.trace->NamePort(number, choice.key);
    widget.Panel().SetPort(choice.key, number);
    settings_->setValue(QString("bench/panel%1/port").arg(index + 1),
                        QString::fromStdString(choice.key));
  }

  // --- Panels ---------------------------------------------------------------------------------

  void MakePanels() {
    losses_ = std::make_unique<LossReports>(bench_, options_.watch);
    closing_ = false;
    int count = settings_->value("bench/panels", 0).toInt();
    if (count < 1 || count > Bench::kMaxPanels)
      count = options_.simulate ? kDefaultPanels
                                : std::clamp(static_cast<int>(Choices().size()), 1, kDefaultPanels);
    QSignalBlocker quiet(count_);
    count_->setValue(count);
    SetPanelCount(count);
  }

  void SetPanelCount(int count) {
    while (static_cast<int>(widgets_.size()) > count) {
      if (!bench_.RemoveLastPanel()) break;
      delete widgets_.back();
      widgets_.pop_back();
    }
    const std::vector<BenchPortChoice> choices = Choices();
    while (static_cast<int>(widgets_.size()) < count) {
      BenchPanel* panel = bench_.AddPanel();
      if (panel == nullptr) break;
      const int index = static_cast<int>(widgets_.size());
      auto* widget = new BenchPanelWidget(*panel, index);
      widget->OnPortChosen = [this, index](BenchPanelWidget& w, const BenchPortChoice& c) {
        Choose(w, c, index);
      };
      std::string key =
          settings_->value(QString("bench/panel%1/port").arg(index + 1)).toString().toStdString();
      if (key.empty()) key = FirstFreePort(choices);
      widget->SetPortChoices(choices, key);
      for (const BenchPortChoice& c : choices)
        if (c.key == key) Choose(*widget, c, index);
      if (!key.empty() && !panel->HasPort()) Choose(*widget, {key, key, 0, false}, index);
      widgets_.push_back(widget);
      widget->Refresh();
    }
    LayOut(placed_ ? Columns(frame_->width() - Chrome()) : columns_);
    {
      QSignalBlocker quiet(count_);
      count_->setValue(static_cast<int>(widgets_.size()));
    }
    settings_->setValue("bench/panels", static_cast<int>(widgets_.size()));
  }

  // --- Size and place -------------------------------------------------------------------------

  QSize PanelSize() const {
    if (widgets_.empty()) return QSize(380, 320);
    return widgets_.front()->sizeHint().expandedTo(widgets_.front()->minimumSizeHint());
  }

  // What the window's width holds besides the panels: its margins and the scroll bar.
  int Chrome() const { return 2 * 12 + scroll_->verticalScrollBar()->sizeHint().width(); }

  // How many panels side by side fit in `width` (at least one, at most four).
  int Columns(int width) const {
    const int step = PanelSize().width() + grid_->horizontalSpacing();
    return std::clamp((width + grid_->horizontalSpacing()) / std::max(step, 1), 1, 4);
  }

  void LayOut(int columns) {
    if (columns == columns_ && grid_->count() == static_cast<int>(widgets_.size())) return;
    columns_ = columns;
    for (BenchPanelWidget* w : widgets_) grid_->removeWidget(w);
    for (std::size_t i = 0; i < widgets_.size(); ++i)
      grid_->addWidget(widgets_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }

  // The first time it opens: where it was left, else as many columns as the screen is wide and
  // as tall as the panels need, within the screen's available area.
  void Place() {
    placed_ = true;
    const QRect area = ui::AvailableArea(*frame_);
    const int spacing = std::max(grid_->spacing(), 0);
    const int count = std::max(static_cast<int>(widgets_.size()), 1);
    const int chrome = Chrome();
    const int columns = std::min(Columns(area.width() - chrome), count);
    LayOut(columns);
    const int rows = (count + columns - 1) / columns;
    const QSize panel = PanelSize();
    const QSize wanted(columns * panel.width() + (columns - 1) * spacing + chrome,
                       rows * panel.height() + (rows - 1) * spacing + top_->sizeHint().height() +
                           frame_->statusBar()->sizeHint().height() + 3 * 12);
    frame_->setMinimumSize(0, 0);
    ui::PlaceOnScreen(*frame_, wanted, *settings_, "bench/geometry");
  }

  // A port no other panel is on, in the order the list gives them.
  std::string FirstFreePort(const std::vector<BenchPortChoice>& choices) {
    for (const BenchPortChoice& c : choices) {
      bool taken = false;
      for (BenchPanelWidget* w : widgets_) taken = taken || w->SelectedKey() == c.key;
      if (!taken) return c.key;
    }
    return "";
  }

  // --- Closing --------------------------------------------------------------------------------

  bool MayClose() {
    if (bench_.Panels().empty()) return true;
    if (!closing_ && !asked_ && Busy() && !MayStop()) return false;
    if (!closing_) {
      closing_ = true;
      frame_->statusBar()->showMessage(QString(texts::kStatusDisconnect).trimmed());
      bench_.CloseAll();
    }
    return false;
  }

  // Asks whether the runs and writes under way may be stopped; "Нет" is the default.
  bool MayStop() {
    QMessageBox box(
        QMessageBox::Question, bench_texts::kWindowCaption,
        bench_.AllRunsIdle() ? bench_texts::kCloseDuringWrite : bench_texts::kCloseDuringRun,
        QMessageBox::NoButton, frame_.get());
    QPushButton* yes = box.addButton(QString::fromUtf8("&Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8("&Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
  }

  // Every meter is released: the panels go (not from inside their own report), then the window.
  void FinishClosing() {
    closing_ = false;
    QMetaObject::invokeMethod(
        frame_.get(),
        [this] {
          losses_.reset();
          for (BenchPanelWidget* w : widgets_) delete w;
          widgets_.clear();
          bench_.RemoveAllPanels();
          frame_->statusBar()->clearMessage();
          ui::KeepPlace(*frame_, *settings_, "bench/geometry");
          frame_->hide();
          if (owner_.OnClosed) owner_.OnClosed();
        },
        Qt::QueuedConnection);
  }

  BenchWindow& owner_;
  BenchWindowOptions options_;
  Bench bench_;
  std::unique_ptr<LossReports> losses_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<bench_window::Frame> frame_;
  std::unique_ptr<serial::PortWatcher> watcher_;
  QTimer* ticker_ = nullptr;
  QCheckBox* zero_ = nullptr;
  QCheckBox* time_ = nullptr;
  QCheckBox* extended_ = nullptr;
  QSpinBox* count_ = nullptr;
  QHBoxLayout* top_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* panels_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int columns_ = 2;
  bool placed_ = false;  // sized and placed once; afterwards the technician's size stays
  std::vector<BenchPanelWidget*> widgets_;
  bool closing_ = false;
  bool asked_ = false;  // a close that asks nothing (Close())
};

BenchWindow::BenchWindow(BenchWindowOptions options)
    : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

BenchWindow::~BenchWindow() = default;

void BenchWindow::Show() {
  impl_->Show();
}
void BenchWindow::Close() {
  impl_->Close();
}
bool BenchWindow::Busy() const {
  return impl_->Busy();
}
bool BenchWindow::Visible() const {
  return impl_->Visible();
}
QMainWindow* BenchWindow::Window() const {
  return impl_->Window();
}
Bench& BenchWindow::GetBench() {
  return impl_->GetBench();
}
void BenchWindow::VerifyAll() {
  impl_->VerifyAll();
}
