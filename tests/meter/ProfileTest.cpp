// The profile text: what each key sets, and the one-line error of every kind of bad line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "meter/MeterProfile.h"

namespace meter {
namespace {

TEST(Profile, EmptyTextIsAnEmptyMeterThatStillPassesTheLinkCheck) {
  MeterProfile p = ParseProfile("");
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(p.settings[a], a == 10 ? 12 : 0) << "settings " << a;
    EXPECT_EQ(p.counters[a], 0) << "counter " << a;
  }
  EXPECT_EQ(p.zero_offset, 0);
  EXPECT_EQ(p.zero_noise, 0);
  EXPECT_EQ(p.counter_period, 360);
  EXPECT_EQ(p.fault, Fault::kNone);
}

TEST(Profile, EveryKeyWithCommentsBlankLinesSpacesAndCrLf) {
  MeterProfile p = ParseProfile(
      "# a DN 100 meter\n"
      "\n"
      "settings[0]=0x8A\r\n"
      "  settings[ 0x0A ] = 0   # the link byte, cleared\n"
      "settings[255]=255\n"
      "counter[164]=0x7b\n"
      "counter[0X10]=0XFF\n"
      "zero_offset=-2.56\n"
      "zero_noise=3.5\n"
      "counter_period=0.25\n"
      "seed=0xFFFFFFFFFFFFFFFF\n"
      "fault=late_answer\n"
      "settings[1]=1\n"
      "settings[1]=2");  // the last one counts; no newline at the end
  EXPECT_EQ(p.settings[0], 0x8A);
  EXPECT_EQ(p.settings[10], 0);
  EXPECT_EQ(p.settings[255], 255);
  EXPECT_EQ(p.settings[1], 2);
  EXPECT_EQ(p.counters[164], 0x7B);
  EXPECT_EQ(p.counters[16], 0xFF);
  EXPECT_EQ(p.zero_offset, -2.56);
  EXPECT_EQ(p.zero_noise, 3.5);
  EXPECT_EQ(p.counter_period, 0.25);
  EXPECT_EQ(p.seed, 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(p.fault, Fault::kLateAnswer);
}

TEST(Profile, EveryFaultByName) {
  const std::pair<const char*, Fault> faults[] = {
      {"none", Fault::kNone},
      {"silent", Fault::kSilent},
      {"wrong_link_byte", Fault::kWrongLinkByte},
      {"short_answer", Fault::kShortAnswer},
      {"extra_answer_byte", Fault::kExtraAnswerByte},
      {"late_answer", Fault::kLateAnswer},
      {"no_stream", Fault::kNoStream},
      {"misaligned_stream", Fault::kMisalignedStream},
      {"garbage", Fault::kGarbage},
  };
  for (const auto& [name, fault] : faults) {
    EXPECT_EQ(ParseProfile(std::string("fault=") + name).fault, fault) << name;
    EXPECT_EQ(FaultName(fault), name);
  }
}

struct BadLine {
  const char* name;
  const char* text;
  const char* error;
};

void PrintTo(const BadLine& c, std::ostream* os) {
  *os << c.name;
}

class ProfileBadLine : public ::testing::TestWithParam<BadLine> {};

// Each bad line is the third of its profile, after a good line and a comment.
TEST_P(ProfileBadLine, IsRefusedWithTheLineNumberAndTheKey) {
  std::string text = std::string("settings[0]=0x87\n# comment\n") + GetParam().text + "\nseed=1\n";
  try {
    ParseProfile(text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileBadLine,
    ::testing::Values(
        BadLine{"NoEqualsSign", "settings[0]", "line 3: settings[0]: expected key=value"},
        BadLine{"NoKey", "=5", "line 3: =5: expected key=value"},
        BadLine{"UnknownKey", "colour=red", "line 3: colour: unknown key"},
        BadLine{"KeyIsCaseSensitive", "Settings[0]=1", "line 3: Settings[0]: unknown key"},
        BadLine{"SettingsWithoutAddress", "settings=1", "line 3: settings: unknown key"},
        BadLine{"UnclosedBracket", "settings[0=1", "line 3: settings[0: unknown key"},
        BadLine{"AddressPast255", "settings[256]=1",
                "line 3: settings[256]: address must be a number 0..255"},
        BadLine{"NegativeAddress", "counter[-1]=1",
                "line 3: counter[-1]: address must be a number 0..255"},
        BadLine{"EmptyAddress", "settings[]=1",
                "line 3: settings[]: address must be a number 0..255"},
        BadLine{"HexPrefixWithoutDigits", "settings[0x]=1",
                "line 3: settings[0x]: address must be a number 0..255"},
        BadLine{"FractionalAddress", "settings[1.0]=1",
                "line 3: settings[1.0]: address must be a number 0..255"},
        BadLine{"ValuePast255", "settings[0]=256",
                "line 3: settings[0]: value must be a number 0..255"},
        BadLine{"HexValuePast255", "settings[0]=0x100",
                "line 3: settings[0]: value must be a number 0..255"},
        BadLine{"NegativeValue", "counter[5]=-1",
                "line 3: counter[5]: value must be a number 0..255"},
        BadLine{"EmptyValue", "counter[5]=", "line 3: counter[5]: value must be a number 0..255"},
        BadLine{"TwoValues", "counter[5]=12 13",
                "line 3: counter[5]: value must be a number 0..255"},
        BadLine{"ValuePast64Bits", "settings[0]=99999999999999999999",
                "line 3: settings[0]: value must be a number 0..255"},
        BadLine{"ZeroOffsetNotANumber", "zero_offset=abc",
                "line 3: zero_offset: value must be a number -1000000..1000000"},
        BadLine{"ZeroOffsetPastTheRange", "zero_offset=1000000.5",
                "line 3: zero_offset: value must be a number -1000000..1000000"},
        BadLine{"ZeroOffsetNan", "zero_offset=nan",
                "line 3: zero_offset: value must be a number -1000000..1000000"},
        BadLine{"ZeroOffsetInfinite", "zero_offset=inf",
                "line 3: zero_offset: value must be a number -1000000..1000000"},
        BadLine{"NegativeZeroNoise", "zero_noise=-1",
                "line 3: zero_noise: value must be a number 0..1000000"},
        BadLine{"NegativeCounterPeriod", "counter_period=-360",
                "line 3: counter_period: value must be a number 0.000001..1000000"},
        BadLine{"ZeroCounterPeriod", "counter_period=0",
                "line 3: counter_period: value must be a number 0.000001..1000000"},
        BadLine{"CounterPeriodWithAUnit", "counter_period=6 min",
                "line 3: counter_period: value must be a number 0.000001..1000000"},
        BadLine{"NegativeSeed", "seed=-1",
                "line 3: seed: value must be a whole number 0..0xFFFFFFFFFFFFFFFF"},
        BadLine{"FractionalSeed", "seed=1.5",
                "line 3: seed: value must be a whole number 0..0xFFFFFFFFFFFFFFFF"},
        BadLine{"UnknownFault", "fault=broken",
                "line 3: fault: value must be one of none, silent, wrong_link_byte, "
                "short_answer, extra_answer_byte, late_answer, no_stream, misaligned_stream, "
                "garbage"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Profile, DefaultIsAHealthyDn50MeterWithADisplayAndAPulseOutput) {
  MeterProfile p = DefaultProfile();
  EXPECT_EQ(p.settings[0], 0x87);
  EXPECT_EQ(p.settings[10], 12);
  EXPECT_NE(p.settings[24] | p.settings[25] | p.settings[26] | p.settings[27], 0);
  EXPECT_NE(p.settings[29], 0xFF);
  EXPECT_GE(p.settings[30], 1);
  EXPECT_LE(p.settings[30], 12);
  EXPECT_GE(p.settings[31], 1);
  EXPECT_LE(p.settings[31], 28);
  // A meter whose answers come one read late shows the day where the link byte should be.
  EXPECT_NE(p.settings[31], 12);
  EXPECT_GE(p.settings[35], 1);
  EXPECT_LE(p.settings[35], 100);
  EXPECT_NE(p.counters[124] | p.counters[125] | p.counters[126] | p.counters[127], 0);
  EXPECT_NE(p.counters[164] | p.counters[165] | p.counters[166], 0);
  EXPECT_EQ(p.zero_offset, 0);
  EXPECT_EQ(p.counter_period, 360);
  EXPECT_EQ(p.fault, Fault::kNone);
}

// Each test writes into a folder of its own: tests of this binary run in parallel.
class ProfileFile : public ::testing::Test {
 protected:
  ~ProfileFile() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void Write(const std::string& text) { std::ofstream(path_) << text; }

  static std::string MakeDir() {
    std::string pattern = ::testing::TempDir() + "zrpov-profile-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }
  const std::string dir_ = MakeDir();
  const std::string path_ = dir_ + "/meter.profile";
};

TEST_F(ProfileFile, IsReadWhole) {
  Write("settings[0]=0x2D\nfault=garbage\n");
  MeterProfile p = LoadProfile(path_);
  EXPECT_EQ(p.settings[0], 0x2D);
  EXPECT_EQ(p.fault, Fault::kGarbage);
}

TEST_F(ProfileFile, ErrorsNameTheFile) {
  Write("seed=1\nzero_noise=x\n");
  try {
    LoadProfile(path_);
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()),
              path_ + ": line 2: zero_noise: value must be a number 0..1000000");
  }
}

TEST_F(ProfileFile, AMissingFileCannotBeRead) {
  try {
    LoadProfile(path_ + ".absent");
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()),
              path_ + ".absent: cannot read the profile: No such file or directory");
  }
}

TEST_F(ProfileFile, ADirectoryCannotBeRead) {
  EXPECT_THROW(LoadProfile(dir_), ProfileError);
}

}  // namespace
}  // namespace meter
