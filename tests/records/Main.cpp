// SPDX-License-Identifier: GPL-3.0-or-later
// The store tests need a QCoreApplication (Qt loads the database drivers through it).
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
