// Reading the meter's 22 bytes and showing them: the reads in order, and the lines shown for the
// meter's memory in Russian (comma) and point-separator settings.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>

#include "support/MeterHarness.h"

namespace {

using Lines = std::vector<std::string>;

TEST(DeviceRecord, TwentyTwoReadsInOrderWithTheProgressBar) {
  test::MeterHarness h;
  // With both stages off the run is the 22 reads and one release, so no stage adds bytes or
  // progress steps of its own.
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  Lines tx = h.Bytes();
  // After the wake-up: 22 requests of two bytes, then the release.
  Lines reads(tx.begin(), tx.begin() + 44);
  // Each pair is a command and an address: 0x88 reads a setting and 0x99 a counter. 0x18 to 0x1B
  // are settings 24 to 27, and 0x7C to 0x7F are counters 124 to 127, the decimal addresses the
  // profiles below use. The order is checked too: setting 0x0A follows 0x1F, and 0x23 comes last,
  // after the counters.
  const Lines expected = {"0x88", "0x00", "0x88", "0x01", "0x88", "0x02", "0x88", "0x03", "0x88",
                          "0x04", "0x88", "0x18", "0x88", "0x19", "0x88", "0x1A", "0x88", "0x1B",
                          "0x88", "0x1D", "0x88", "0x1E", "0x88", "0x1F", "0x88", "0x0A", "0x99",
                          "0x32", "0x99", "0x7C", "0x99", "0x7D", "0x99", "0x7E", "0x99", "0x7F",
                          "0x99", "0xA4", "0x99", "0xA5", "0x99", "0xA6", "0x88", "0x23"};
  EXPECT_EQ(reads, expected);
  std::istringstream t(h.Transcript());
  std::vector<std::string> progress;
  // The cut at 34 drops the time stamp (11 characters), "progress: " (10) and "ProgressBar1 "
  // (13), which leaves position/maximum, such as "5/22".
  for (std::string line; std::getline(t, line);)
    if (line.find("progress: ProgressBar1") != std::string::npos)
      progress.push_back(line.substr(34));
  Lines steps = {"0/100", "0/22"};  // the bar at first display, then the maximum set first
  // One step for each byte read, then back to zero with the maximum kept at 22.
  for (int k = 1; k <= 22; ++k) steps.push_back(std::to_string(k) + "/22");
  steps.push_back("0/22");
  EXPECT_EQ(progress, steps);
}

struct ShowCase {
  const char* name;
  // A plain function pointer, so a lambda given here must not capture.
  void (*set)(meter::MeterProfile&);
  Lines comma;  // ListBox2 with a comma separator (Russian dates)
  Lines point;  // ListBox2 with a point separator (ISO dates), where it differs
  std::vector<std::pair<int, std::string>> pulses;  // line -> text, comma settings
  // ListBox3's index, equal to setting 35 from 0 to 100; a larger byte such as 101 selects
  // nothing, which is -1.
  int selected;
  // The value byte of the run's release. It follows setting 0: 0x87 gives 8, 0x2D gives 0 and 0x8A
  // gives 12.
  int release;
};

// Fills consecutive addresses from the given one; the others keep the profile's defaults, and a
// later call for the same address wins.
void Set(meter::MeterProfile& p, int address, std::initializer_list<int> bytes) {
  for (int b : bytes) p.settings[address++] = static_cast<std::uint8_t>(b);
}
void Count(meter::MeterProfile& p, int address, std::initializer_list<int> bytes) {
  for (int b : bytes) p.counters[address++] = static_cast<std::uint8_t>(b);
}
// A plain meter: serial 256, weight 1, volume 1000, 123 tenths of an hour, 29.02.2004, line 1.
void Plain(meter::MeterProfile& p) {
  // Setting 0 decides the model line and the litres per count; settings 1 to 4 are the weight,
  // high byte first.
  Set(p, 0, {0x87, 0, 0, 0, 1});
  Set(p, 24, {0, 0, 1, 0});
  Set(p, 29, {4, 2, 29});
  Set(p, 35, {1});
  Count(p, 50, {0});
  // Low byte first, unlike the serial number: 0xE8, 0x03 is 0x03E8 = 1000. With setting 0 at 0x87
  // a count is 0.1 l, hence 100,00 l.
  Count(p, 124, {0xE8, 0x03, 0, 0});
  Count(p, 164, {0x7B, 0, 0});
}

const ShowCase kShow[] = {
    {"Dn50DisplayPulse",
     Plain,
     {"Прибор № 256", "Ду 50, с ЖКИ, с импульсным выходом.", "Дата производства 29.02.2004 г.",
      "Весовой коэффициент 1", "Прошедший объем 100,00 л.", "Наработка 12,3 ч."},
     {"Прибор № 256", "Ду 50, с ЖКИ, с импульсным выходом.", "Дата производства 2004-02-29 г.",
      "Весовой коэффициент 1", "Прошедший объем 100.00 л.", "Наработка 12.3 ч."},
     {{0, "---------"}, {1, "0,10"}, {100, "10,00"}},
     1,
     8},
    {"Code13Rs485NoDisplay",
     [](meter::MeterProfile& p) {
       Plain(p);
       Set(p, 0, {0x2D});
     },
     {"Прибор № 256", "Ду ---, без ЖКИ, с интерфейсом RS485.", "Дата производства 29.02.2004 г.",
      "Весовой коэффициент 1", "Прошедший объем 1,00 л.", "Наработка 12,3 ч."},
     {},
     {{1, "0,00"}, {10, "0,01"}, {100, "0,10"}},
     1,
     0},
    {"Dn100Display",
     [](meter::MeterProfile& p) {
       Plain(p);
       Set(p, 0, {0x8A});
     },
     {"Прибор № 256", "Ду 100, с ЖКИ, с импульсным выходом.", "Дата производства 29.02.2004 г.",
      "Весовой коэффициент 1", "Прошедший объем 0,00 л.", "Наработка 12,3 ч."},
     {},
     {{1, "0,00"}, {100, "0,00"}},
     1,
     12},
    {"LargeSerialHighVolumeYear2000",
     [](meter::MeterProfile& p) {
       Plain(p);
       // Nine digits are too many for the plain form, so the number is shown with eight
       // significant digits and an exponent.
       Set(p, 24, {0x05, 0xF5, 0xE1, 0x00});  // 100000000
       Set(p, 29, {0, 12, 31});
       // Counter 50 extends the volume in decimal, not as a fifth binary byte: 1 adds 10000000
       // counts, and (10000000 + 1000) × 0.1 l = 1000100,00 l.
       Count(p, 50, {1});
       Set(p, 35, {100});
     },
     {"Прибор № 1,0000000E+008", "Ду 50, с ЖКИ, с импульсным выходом.",
      "Дата производства 31.12.2000 г.", "Весовой коэффициент 1", "Прошедший объем 1000100,00 л.",
      "Наработка 12,3 ч."},
     {},
     {{100, "10,00"}},
     100,
     8},
    {"NoLeapDayIn2005PulseAbove100",
     [](meter::MeterProfile& p) {
       Plain(p);
       Set(p, 29, {5, 2, 29});
       Set(p, 35, {101});
     },
     {"Прибор № 256", "Ду 50, с ЖКИ, с импульсным выходом.", "Дата производства не установлена",
      "Весовой коэффициент 1", "Прошедший объем 100,00 л.", "Наработка 12,3 ч."},
     {},
     {},
     -1,
     8},
    {"ThirtyFirstOfAprilPulseZero",
     [](meter::MeterProfile& p) {
       Plain(p);
       Set(p, 29, {10, 4, 31});
       Set(p, 35, {0});
     },
     {"Прибор № 256", "Ду 50, с ЖКИ, с импульсным выходом.", "Дата производства не установлена",
      "Весовой коэффициент 1", "Прошедший объем 100,00 л.", "Наработка 12,3 ч."},
     {},
     {},
     0,
     8},
    {"YearNotSet",
     [](meter::MeterProfile& p) {
       Plain(p);
       // Month and day are valid here, so the year byte alone makes the date count as not set.
       Set(p, 29, {0xFF, 1, 1});
       Set(p, 1, {0x12, 0x34, 0x56, 0x78});
       // The largest three-byte count: 0xFFFFFF = 16777215 tenths of an hour.
       Count(p, 164, {0xFF, 0xFF, 0xFF});
     },
     {"Прибор № 256", "Ду 50, с ЖКИ, с импульсным выходом.", "Дата производства не установлена",
      "Весовой коэффициент 305419896", "Прошедший объем 100,00 л.", "Наработка 1677721,5 ч."},
     {},
     {},
     1,
     8},
};

// Failure messages name the case, not its bytes.
void PrintTo(const ShowCase& c, std::ostream* os) {
  *os << c.name;
}

class Show : public ::testing::TestWithParam<ShowCase> {};

TEST_P(Show, LinesOfBothLists) {
  const ShowCase& c = GetParam();
  for (bool comma : {true, false}) {
    meter::MeterProfile p;
    c.set(p);
    test::MeterHarness h(p);
    // Must come before Verify, because the run is what fills the lists with formatted text.
    if (!comma) format::SetFormatSettings(format::ClassicSettings());
    h.Stages(false, false);
    ASSERT_TRUE(h.Verify());
    TForm1& f = h.Form();
    if (comma) {
      EXPECT_EQ(f.ListBox2->Items(), c.comma);
    } else if (!c.point.empty()) {
      EXPECT_EQ(f.ListBox2->Items(), c.point);
    }
    ASSERT_EQ(f.ListBox3->Count(), 101);
    for (const auto& [line, text] : c.pulses) {
      if (comma) {
        EXPECT_EQ(f.ListBox3->Items()[line], text) << line;
      }
    }
    EXPECT_EQ(f.ListBox3->ItemIndex(), c.selected);
    EXPECT_EQ(f.LastRecord()->device.ReleaseValue(), c.release);
    char release[8];
    std::snprintf(release, sizeof release, "0x%02X", c.release);
    // The release follows the 44 bytes of the reads as 0xEE, 0x11, value, 0xFF, so index 46 is the
    // value.
    EXPECT_EQ(h.Bytes()[44 + 2], release) << "the run's release writes the release value";
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, Show, ::testing::ValuesIn(kShow),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
