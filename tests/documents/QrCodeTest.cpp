// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's QR code read back by a scanner (zbarimg) from its painted picture: texts of
// several lengths, Cyrillic among them, come back byte for byte; a text too long for a QR code
// gives none.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "records/documents/QrCode.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

struct QrCase {
  const char* name;
  std::string text;
};

const QrCase kTexts[] = {
    {"Short", "zrpov 1"},
    {"RecordLine",
     "zrpov;id=117;protocol=П-2025/00042;serial=12345678;conclusion=пригоден;"
     "sha256=3f1a9c0e5b7d2a44"},
    {"Long", std::string(600, 'x') + "конец"},
};

class Qr : public ::testing::TestWithParam<QrCase> {};

TEST_P(Qr, ReadsBackAsWritten) {
  const records::QrModules modules = records::EncodeQr(GetParam().text);
  ASSERT_GT(modules.size, 0);
  QImage image(600, 600, QImage::Format_RGB32);
  image.fill(Qt::gray);
  {
    QPainter painter(&image);
    records::PaintQr(painter, modules, QRectF(50, 50, 500, 500));
  }
  test::TempFolder folder;
  const std::string png = folder.File("qr.png");
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  const test::ProgramOutcome o = test::RunProgram({"zbarimg", "--raw", "-q", "-Sbinary", png});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string read = o.out;
  if (!read.empty() && read.back() == '\n') read.pop_back();
  EXPECT_EQ(read, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Qr, ::testing::ValuesIn(kTexts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Qr, ATextTooLongForACodeGivesNone) {
  EXPECT_EQ(records::EncodeQr(std::string(4000, 'x')).size, 0);
}

}  // namespace
