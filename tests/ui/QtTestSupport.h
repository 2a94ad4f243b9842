// SPDX-License-Identifier: GPL-3.0-or-later
// What the Qt front end tests share: a small form laid out like the program's window, a fixture
// on the real runtime, a message box answerer, the pixels a window painted; and the ways to run
// the Qt loop for a short while (support/QtRun.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/rt/RealRuntime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/qt/QtFrontEnd.h"
#include "platform/ui/qt/QtLoop.h"
#include "support/QtRun.h"

namespace uitest {

using test::RunFor;
using test::RunUntil;

// Part of the program's window: the same frame, constraints, fonts and anchors.
class TestForm final : public ui::TForm {
 public:
  TestForm() : ui::TForm(nullptr, "Form1") {
    SetCaption("ZR-100 поверка");
    SetDesignSize(680, 519, 672, 465);
    Constraints.MinWidth = 680;
    Constraints.MinHeight = 480;
    Position = ui::poDesktopCenter;
    HelpContext = 1;
    SetColor(ui::clBtnFace);
    SetFont(ui::TFont{"MS Sans Serif", 10});

    Status = Put<ui::TStatusBar>("StatusBar1", this, {0, 446, 672, 19}, ui::kDefaultAnchors);
    Stages = Put<ui::TGroupBox>("GroupBox2", this, {26, 13, 319, 98}, ui::kDefaultAnchors);
    Check1 = Put<ui::TCheckBox>("CheckBox1", Stages, {20, 26, 117, 14}, ui::kDefaultAnchors);
    Check1->SetFont(ui::TFont{"MS Sans Serif", 11});
    Check1->SetChecked(true);
    Check2 = Put<ui::TCheckBox>("CheckBox2", Stages, {20, 46, 286, 13}, ui::kDefaultAnchors);
    Operations = Put<ui::TGroupBox>("GroupBox3", this, {26, 124, 550, 118}, ui::kAllAnchors);
    Log = Put<ui::TListBox>("ListBox1", Operations, {19, 23, 512, 69}, ui::kAllAnchors);
    Log->SetIntegralHeight(true);
    Device = Put<ui::TGroupBox>("GroupBox1", this, {26, 254, 293, 118},
                                ui::akLeft | ui::akRight | ui::akBottom);
    Data = Put<ui::TListBox>("ListBox2", Device, {20, 20, 255, 85}, ui::kAllAnchors);
    Start = Put<ui::TButton>("Button1", this, {400, 352, 61, 20}, ui::akRight | ui::akBottom);
    Progress = Put<ui::TProgressBar>("ProgressBar1", this, {400, 326, 176, 16},
                                     ui::akRight | ui::akBottom);
    Correction = Put<ui::TGroupBox>("GroupBox4", this, {400, 13, 176, 98}, ui::akTop | ui::akRight);
    Label = Put<ui::TLabel>("Label1", Correction, {26, 18, 32, 13}, ui::kDefaultAnchors);
    Label->SetFont(ui::TFont{"MS Sans Serif", 11});
    Pulses = Put<ui::TListBox>("ListBox3", Correction, {13, 60, 66, 20}, ui::kDefaultAnchors);

    Stages->SetCaption("Этапы поверки");
    Check1->SetCaption("Проверка связи");
    Check2->SetCaption("Определение погрешности временного нуля");
    Operations->SetCaption("Выполняемая операция");
    Device->SetCaption("Данные прибора");
    Start->SetCaption("Поверка");
    Correction->SetCaption("Коррекция временного нуля");
    Label->SetCaption("          Нет данных      ");

    MainMenu = Make<ui::TMainMenu>(this, "MainMenu1");
    Port = Item("N1", "Порт");
    Com1 = Item("COM11", "COM1");
    Com2 = Item("COM21", "COM2");
    HelpItem = Item("N2", "Помощь");
    Port->Add(Com1);
    Port->Add(Com2);
    MainMenu->Add(Port);
    MainMenu->Add(HelpItem);
    Menu = MainMenu;

    for (ui::TControl* c : {static_cast<ui::TControl*>(Check1), static_cast<ui::TControl*>(Check2),
                            static_cast<ui::TControl*>(Start), static_cast<ui::TControl*>(Com1),
                            static_cast<ui::TControl*>(Com2), static_cast<ui::TControl*>(HelpItem)})
      c->OnClick = [this](ui::TObject* sender) {
        ++clicks[static_cast<ui::TComponent*>(sender)->Name()];
      };
    OnShow = [this](ui::TObject*) { ++shows; };
    OnActivate = [this](ui::TObject*) { ++activations; };
    OnClose = [this](ui::TObject*, ui::TCloseAction& action) {
      ++close_requests;
      if (refuse_close) action = ui::caNone;
    };
  }

  // The controls go while the form's child list still exists.
  ~TestForm() override { DestroyOwned(); }

  ui::TStatusBar* Status;
  ui::TGroupBox *Stages, *Operations, *Device, *Correction;
  ui::TCheckBox *Check1, *Check2;
  ui::TListBox *Log, *Data, *Pulses;
  ui::TButton* Start;
  ui::TProgressBar* Progress;
  ui::TLabel* Label;
  ui::TMainMenu* MainMenu;
  ui::TMenuItem *Port, *Com1, *Com2, *HelpItem;

  std::map<std::string, int> clicks;
  int shows = 0, activations = 0, close_requests = 0;
  bool refuse_close = false;

 private:
  template <class T>
  T* Put(const char* name, ui::TWinControl* parent, ui::TRect r, ui::TAnchors anchors) {
    T* c = Make<T>(this, name);
    c->SetBounds(r.Left, r.Top, r.Width, r.Height);
    c->SetParent(parent);
    c->SetAnchors(anchors);
    return c;
  }
  ui::TMenuItem* Item(const char* name, const char* caption) {
    auto* item = Make<ui::TMenuItem>(this, name);
    item->SetCaption(caption);
    return item;
  }
};

// Answers the next modal message box once it is up (from inside the box's own loop) and notes
// what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      ++answered;
      caption = box->windowTitle().toStdString();
      text = box->text().toStdString();
      icon = box->icon();
      box->accept();
    });
    poll_.start();
  }
  int answered = 0;
  std::string caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;

 private:
  QTimer poll_;
};

// The pixels the window last painted into its backing store (offscreen platform), or a null
// image where the platform paints elsewhere.
inline QImage Painted(QWidget* window) {
  QBackingStore* store = window->backingStore();
  if (store == nullptr || store->paintDevice() == nullptr ||
      store->paintDevice()->devType() != QInternal::Image)
    return {};
  return *static_cast<QImage*>(store->paintDevice());
}

class QtFixture : public ::testing::Test {
 protected:
  QtFixture() { fe.Attach(*form); }

  template <class W>
  W* Peer(const ui::TControl* control) {
    return qobject_cast<W*>(fe.WidgetOf(*control));
  }
  ui::QtLoop& Loop() { return fe.EventLoop(); }

  rt::RealRuntime runtime;
  std::unique_ptr<TestForm> form = std::make_unique<TestForm>();
  int argc = 0;
  ui::QtFrontEnd fe{argc, nullptr};  // goes before the form, as the program's entry has it
};

}  // namespace uitest
