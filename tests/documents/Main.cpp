// The documents' tests paint with Qt: a QGuiApplication on the offscreen platform, and the
// Russian number and date formats unless a test sets others.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/format/FormatSettings.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  format::SetFormatSettings(format::RussianSettings());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
