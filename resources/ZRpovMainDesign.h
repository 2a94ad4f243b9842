// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's design: the outer and client sizes, and every control with its parent,
// caption, bounds within the parent's client area, anchors and tab order, as designed at 96
// pixels per inch.
#pragma once

#include "platform/ui/Controls.h"
#include "resources/Texts.h"

namespace design {

inline constexpr int kOuterWidth = 680, kOuterHeight = 519;
inline constexpr int kClientWidth = 672, kClientHeight = 465;
inline constexpr int kMinWidth = 680, kMinHeight = 480;
inline constexpr int kHelpContext = 1;
inline constexpr int kFontHeight = 10;       // "MS Sans Serif", 10 px
inline constexpr int kLargeFontHeight = 11;  // CheckBox1 and Label1

struct Control {
  const char* name;
  const char* parent;  // "Form1" for the window itself
  const char* caption;
  ui::TRect bounds;
  ui::TAnchors anchors;
  int tab_order;  // -1: none
};

inline constexpr ui::TAnchors kRightBottom = ui::akRight | ui::akBottom;
inline constexpr ui::TAnchors kLeftRightBottom = ui::akLeft | ui::akRight | ui::akBottom;
inline constexpr ui::TAnchors kTopRight = ui::akTop | ui::akRight;

// In creation order: parents before their children.
inline constexpr Control kControls[] = {
    {"StatusBar1", "Form1", "", {0, 446, 672, 19}, ui::kDefaultAnchors, -1},
    {"GroupBox1", "Form1", texts::kGroupDeviceData, {26, 254, 293, 118}, kLeftRightBottom, 1},
    {"ListBox2", "GroupBox1", "", {20, 20, 255, 85}, ui::kAllAnchors, 0},
    {"GroupBox2", "Form1", texts::kGroupStages, {26, 13, 319, 98}, ui::kDefaultAnchors, 2},
    {"CheckBox1", "GroupBox2", texts::kCheckLink, {20, 26, 117, 14}, ui::kDefaultAnchors, 0},
    {"CheckBox2", "GroupBox2", texts::kCheckZero, {20, 46, 286, 13}, ui::kDefaultAnchors, 1},
    {"CheckBox3", "GroupBox2", texts::kCheckTime, {20, 65, 286, 14}, ui::kDefaultAnchors, 2},
    {"Button1", "Form1", texts::kButtonVerify, {400, 352, 61, 20}, kRightBottom, 3},
    {"Button2", "Form1", texts::kButtonCancel, {515, 352, 61, 20}, kRightBottom, 4},
    {"GroupBox3", "Form1", texts::kGroupOperation, {26, 124, 550, 118}, ui::kAllAnchors, 5},
    {"ListBox1", "GroupBox3", "", {19, 23, 512, 69}, ui::kAllAnchors, 0},
    {"ProgressBar1", "Form1", "", {400, 326, 176, 16}, kRightBottom, 6},
    {"GroupBox4", "Form1", texts::kGroupCorrection, {400, 13, 176, 98}, kTopRight, 7},
    {"Label1", "GroupBox4", "Label1", {26, 18, 32, 13}, ui::kDefaultAnchors, -1},
    {"Button3", "GroupBox4", texts::kButtonCorrect, {52, 35, 67, 20}, ui::kDefaultAnchors, 0},
    {"CheckBox4", "GroupBox4", texts::kCheckExtended, {16, 72, 145, 17}, ui::kDefaultAnchors, 1},
    {"GroupBox5", "Form1", texts::kGroupPulse, {400, 254, 176, 58}, kRightBottom, 8},
    {"ListBox3", "GroupBox5", "", {13, 23, 66, 20}, ui::kDefaultAnchors, 0},
    {"Button4", "GroupBox5", texts::kButtonWrite, {96, 23, 61, 20}, ui::kDefaultAnchors, 1},
};

}  // namespace design
