// The meter's data from its 22 bytes: every configuration code, with and without a display.
#include <gtest/gtest.h>

#include <ostream>

#include "link/MeterMemory.h"
#include "platform/format/FormatSettings.h"

namespace {

struct ConfigCase {
  int code;             // the low nibble of settings byte 0
  const char* dn;       // the diameter's label
  const char* first;    // pulse list line 1 (one quantum)
  const char* last;     // line 100
  int release_display;  // the release value with a display (without one it is 0)
};

// Literal values: a change to a table of the program shows here, not in a copy of it.
const ConfigCase kConfigs[] = {
    {0, "---", "0,00", "0,10", 4},
    {1, "10", "0,01", "1,00", 4},
    {2, "15", "0,01", "1,00", 4},
    {3, "20", "0,01", "1,00", 4},
    {4, "25", "0,10", "10,00", 8},
    {5, "32", "0,10", "10,00", 8},
    {6, "40", "0,10", "10,00", 8},
    {7, "50", "0,10", "10,00", 8},
    {8, "65", "1,00", "100,00", 12},
    {9, "80", "1,00", "100,00", 12},
    {10, "100", "0,00", "0,00", 12},
    {11, "150", "0,00", "0,00", 12},
    {12, "200", "0,00", "0,00", 12},
    // Codes past the table read as code 0.
    {13, "---", "0,00", "0,10", 4},
    {15, "---", "0,00", "0,10", 4},
};

MeterMemory WithConfig(std::uint8_t config) {
  std::array<std::uint8_t, kDeviceRecordReads> raw{};
  raw[0] = config;
  return MeterMemory::FromRaw(raw);
}

// Failure messages name the case, not its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << "code " << c.code;
}

class Config : public ::testing::TestWithParam<ConfigCase> {
 protected:
  void SetUp() override { format::SetFormatSettings(format::RussianSettings()); }
};

TEST_P(Config, LabelPulseListAndReleaseWithAndWithoutDisplay) {
  const ConfigCase& c = GetParam();
  for (bool display : {false, true}) {
    for (bool rs485 : {false, true}) {
      SCOPED_TRACE(std::string(display ? "display" : "no display") + (rs485 ? ", RS485" : ""));
      const auto config =
          static_cast<std::uint8_t>(c.code | (display ? 0x80 : 0) | (rs485 ? 0x20 : 0));
      MeterMemory m = WithConfig(config);
      EXPECT_EQ(m.HasDisplay, display);
      EXPECT_EQ(m.HasRs485, rs485);
      EXPECT_EQ(m.ReleaseValue(), display ? c.release_display : 0);
      std::vector<std::string> lines = DeviceDataLines(m);
      EXPECT_EQ(lines[1], std::string("Ду ") + c.dn + (display ? ", с ЖКИ" : ", без ЖКИ") +
                              (rs485 ? ", с интерфейсом RS485." : ", с импульсным выходом."));
      std::vector<std::string> items = PulseWeightItems(m.DnIndex);
      ASSERT_EQ(items.size(), 101u);
      EXPECT_EQ(items[0], "---------");
      EXPECT_EQ(items[1], c.first);
      EXPECT_EQ(items[100], c.last);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, Config, ::testing::ValuesIn(kConfigs),
                         [](const auto& p) { return "Code" + std::to_string(p.param.code); });

TEST(MeterMemory, TheTwentyTwoBytesInReadingOrder) {
  std::array<std::uint8_t, kDeviceRecordReads> raw = {
      0x87,                    // configuration
      0x00, 0x01, 0x86, 0xA0,  // weight coefficient 100000, most significant first
      0x00, 0xBC, 0x61, 0x4E,  // serial number 12345678
      23,   5,    17,          // production date
      12,                      // link-check byte
      1,                       // volume, units of 10000000
      0x40, 0xE2, 0x01, 0x00,  // volume 123456, least significant first
      0x39, 0x30, 0x00,        // operating time 12345 tenths of an hour
      10};                     // pulse weight line
  MeterMemory m = MeterMemory::FromRaw(raw);
  EXPECT_EQ(m.Raw, raw);
  EXPECT_EQ(m.DeviceRecord.WeightCoefficient, 100000u);
  EXPECT_EQ(m.DeviceRecord.SerialNumber, 12345678u);
  EXPECT_EQ(m.DeviceRecord.LinkCheckByte, kLinkCheckValue);
  EXPECT_EQ(m.DeviceRecord.VolumeCount, 10000000u + 123456u);
  EXPECT_EQ(m.DeviceRecord.OperatingTime, 12345u);
  EXPECT_EQ(m.DeviceRecord.PulseWeightIndex, 10);
  EXPECT_EQ(m.DnIndex, 7);
  EXPECT_EQ(m.ReleaseValue(), 8);
}

TEST(MeterMemory, AnEmptyMeterReleasesWithZero) {
  EXPECT_EQ(MeterMemory{}.ReleaseValue(), 0);
}

}  // namespace
