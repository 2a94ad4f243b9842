// SPDX-License-Identifier: GPL-3.0-or-later
// The profile text: what each key sets, and the one-line error of every kind of bad line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "meter/MeterProfile.h"
#include "support/TempFolder.h"

namespace meter {
namespace {

// Address 10 holds 12 with no line setting it, so the parser starts from that value and not from
// all zeros. Checking all 256 addresses also catches a stray default elsewhere.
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
  // One text mixes both line endings, spaces around and inside the brackets, a comment after a
  // value, and both cases of the hex prefix and digits.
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
      "answer_delay_ms=40\n"
      "sleeps_through=2\n"
      "settings[1]=1\n"
      "settings[1]=2");  // the last one counts; no newline at the end
  EXPECT_EQ(p.settings[0], 0x8A);
  // An explicit line overrides the built-in 12, which lets a profile describe a meter that fails
  // the link check.
  EXPECT_EQ(p.settings[10], 0);
  EXPECT_EQ(p.settings[255], 255);
  EXPECT_EQ(p.settings[1], 2);
  EXPECT_EQ(p.counters[164], 0x7B);
  // The address was written as 0X10, so it lands at 16; hex is accepted inside the brackets as
  // well as for values.
  EXPECT_EQ(p.counters[16], 0xFF);
  // These comparisons are exact, with no tolerance: the parsed number must be the same double the
  // compiler makes of the literal.
  EXPECT_EQ(p.zero_offset, -2.56);
  EXPECT_EQ(p.zero_noise, 3.5);
  EXPECT_EQ(p.counter_period, 0.25);
  EXPECT_EQ(p.seed, 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(p.fault, Fault::kLateAnswer);
  EXPECT_EQ(p.answer_delay_ms, 40u);
  EXPECT_EQ(p.sleeps_through, 2u);
}

// The name table is checked in both directions, text to fault and fault to text. It is a literal
// list, so a newly added fault is not covered until it gets a row here; the UnknownFault message
// below spells out the same names.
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
      {"wrong_echo", Fault::kWrongEcho},
  };
  for (const auto& [name, fault] : faults) {
    EXPECT_EQ(ParseProfile(std::string("fault=") + name).fault, fault) << name;
    EXPECT_EQ(FaultName(fault), name);
  }
}

struct BadLine {
  const char* name;
  std::string_view text;  // may hold NUL bytes
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `BadLine`.
void PrintTo(const BadLine& c, std::ostream* os) {
  *os << c.name;
}

class ProfileBadLine : public ::testing::TestWithParam<BadLine> {};

// Each bad line is the third of its profile, after a good line and a comment.
TEST_P(ProfileBadLine, IsRefusedWithTheLineNumberAndTheKey) {
  // The two lines in front make the expected number 3, with the comment line counted too. Building
  // the string from the view keeps embedded NULs, which a plain C string would cut off.
  std::string text =
      std::string("settings[0]=0x87\n# comment\n") + std::string(GetParam().text) + "\nseed=1\n";
  // The exception is caught by hand because its whole message is compared, not just its type.
  // `FAIL` returns from the test if nothing was thrown.
  try {
    ParseProfile(text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().error);
  }
}

// Numeric cases sit just past a limit where they can, such as 256, 60001 or 1000000.5. A quoted
// key is cut to 40 characters plus dots: of the 52 Latin letters, 40 remain, and the Cyrillic key
// is cut between whole letters although each takes two bytes. Without an equals sign the entire
// line is quoted as the key. The C1Control literal is split in two because a hex escape would
// otherwise swallow the following `b` as another digit.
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
        BadLine{"AnswerDelayPastAMinute", "answer_delay_ms=60001",
                "line 3: answer_delay_ms: value must be a whole number 0..60000"},
        BadLine{"NegativePulsesSleptThrough", "sleeps_through=-1",
                "line 3: sleeps_through: value must be a whole number 0..1000000"},
        // The key at fault is quoted on one line: escaped, shortened.
        BadLine{"NulInTheKey", std::string_view("set\0tings[0]=1", 15),
                "line 3: set\\x00tings[0]: unknown key"},
        BadLine{"ControlAndBinaryBytes", "\x01\xFF\x1B[31mred=1",
                "line 3: \\x01\\xFF\\x1B[31mred: unknown key"},
        BadLine{"CarriageReturnInside", "col\rour=red", "line 3: col\\x0Dour: unknown key"},
        BadLine{"Backslash", "a\\b=1", "line 3: a\\\\b: unknown key"},
        BadLine{"CutUtf8Sequence", "\xD0=1", "line 3: \\xD0: unknown key"},
        BadLine{"C1Control",
                "a\xC2\x85"
                "b=1",
                "line 3: a\\xC2\\x85b: unknown key"},
        BadLine{"CyrillicAsItIs", "цвет=красный", "line 3: цвет: unknown key"},
        BadLine{"LongKeyShortened", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz=1",
                "line 3: abcdefghijklmnopqrstuvwxyzabcdefghijklmn...: unknown key"},
        BadLine{"LongCyrillicKeyShortenedWhole", "ключключключключключключключключключключключ=1",
                "line 3: ключключключключключключключключключключ...: unknown key"},
        BadLine{"LongLineWithoutEqualsSign", "settings[0] 0x87 settings[1] 0x01 settings[2] 0x02",
                "line 3: settings[0] 0x87 settings[1] 0x01 settin...: expected key=value"},
        BadLine{"UnknownFault", "fault=broken",
                "line 3: fault: value must be one of none, silent, wrong_link_byte, "
                "short_answer, extra_answer_byte, late_answer, no_stream, misaligned_stream, "
                "garbage, wrong_echo"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Profile, AByteOrderMarkIsSkipped) {
  // If the three mark bytes were left in place, they would become part of the first key and make
  // it unknown. The escape ends before `settings` because `s` is not a hex digit.
  MeterProfile p = ParseProfile("\xEF\xBB\xBFsettings[0]=0x2D\nseed=7\n");
  EXPECT_EQ(p.settings[0], 0x2D);
  EXPECT_EQ(p.seed, 7u);
}

// The text is 1048579 bytes, three more than a profile file may hold, yet the error concerns the
// key: the size limit belongs to loading a file, not to parsing text.
TEST(Profile, AMegabyteKeyMakesAShortMessage) {
  try {
    ParseProfile(std::string(1 << 20, 'k') + "=1\n");
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), "line 1: " + std::string(40, 'k') + "...: unknown key");
  }
}

// Apart from a few fixed values, the default is held to ranges, so its details may change while it
// stays plausible.
TEST(Profile, DefaultIsAHealthyDn50MeterWithADisplayAndAPulseOutput) {
  MeterProfile p = DefaultProfile();
  // The low nibble 7 selects DN 50, bit 0x80 is the display, and the clear bit 0x20 means pulse
  // output instead of RS485.
  EXPECT_EQ(p.settings[0], 0x87);
  EXPECT_EQ(p.settings[10], 12);
  // The OR is nonzero as soon as one of the four bytes is, so single zero bytes are allowed but an
  // all-zero number is not.
  EXPECT_NE(p.settings[24] | p.settings[25] | p.settings[26] | p.settings[27], 0);
  EXPECT_NE(p.settings[29], 0xFF);
  EXPECT_GE(p.settings[30], 1);
  EXPECT_LE(p.settings[30], 12);
  EXPECT_GE(p.settings[31], 1);
  // With 28 as the upper bound the day exists in every month, February included.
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
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before a test loads it.
  void Write(const std::string& text) { std::ofstream(path_) << text; }

  // Members are initialized in declaration order and each of these builds on the one before, so
  // the order must stay. The folder object also has to live as long as the paths into it.
  const test::TempFolder folder_;
  const std::string dir_ = folder_.Path().string();
  const std::string path_ = dir_ + "/meter.profile";
};

TEST_F(ProfileFile, IsReadWhole) {
  Write("settings[0]=0x2D\nfault=garbage\n");
  MeterProfile p = LoadProfile(path_);
  EXPECT_EQ(p.settings[0], 0x2D);
  EXPECT_EQ(p.fault, Fault::kGarbage);
}

// Loading puts the path and a colon in front of the parser's own message; the line number still
// counts from the top of the file.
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
    // The last part is the system's own error text, so this expectation relies on untranslated
    // messages.
    EXPECT_EQ(std::string(e.what()),
              path_ + ".absent: cannot read the profile: No such file or directory");
  }
}

// A newline is legal in a POSIX file name. It is escaped as \x0A, the same way as control bytes in
// a key, so the error stays on one line.
TEST_F(ProfileFile, AFileNameIsQuotedOnOneLine) {
  try {
    LoadProfile(dir_ + "/no\nsuch");
    FAIL();
  } catch (const ProfileError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir_ + "/no\\x0Asuch: cannot read the profile: No such file or directory");
  }
}

TEST_F(ProfileFile, ADirectoryCannotBeRead) {
  // Only the exception type matters here; the Directory case below compares the exact message.
  EXPECT_THROW(LoadProfile(dir_), ProfileError);
}

// Files that are no profile: refused at once, whatever the path names.
struct FileKind {
  const char* name;
  // Makes the file in `dir` and returns its path.
  std::string (*make)(const std::string& dir);
  const char* error;  // after "PATH: "; null: read as a profile
};

void PrintTo(const FileKind& c, std::ostream* os) {
  *os << c.name;
}

// Writes exactly `size` bytes: the hash sign, size - 2 letters and the newline, so 1048576 gives 1
// + 1048574 + 1. `size` must be at least 2, or the unsigned subtraction wraps around. Being one
// long comment, the content parses without error and only the size decides.
std::string WriteComment(const std::string& dir, std::size_t size) {
  std::string path = dir + "/meter.profile";
  std::ofstream(path, std::ios::binary) << "#" << std::string(size - 2, 'x') << "\n";
  return path;
}

// A FIFO without a writer normally blocks whoever opens it for reading, and /dev/zero never
// reaches an end, so both must be refused before any read. The last two rows show that the size
// limit is inclusive.
const FileKind kFileKinds[] = {
    {"FifoWithoutAWriter",
     [](const std::string& dir) {
       std::string path = dir + "/meter.profile";
       // GoogleTest's fatal assertions need a function returning void, so a failed setup is
       // reported by throwing, which fails the test.
       if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
       return path;
     },
     "cannot read the profile: not a regular file"},
    {"CharacterDevice", [](const std::string&) { return std::string("/dev/zero"); },
     "cannot read the profile: not a regular file"},
    {"Directory", [](const std::string& dir) { return dir; },
     "cannot read the profile: Is a directory"},
    {"OneMegabyte", [](const std::string& dir) { return WriteComment(dir, kMaxProfileBytes); },
     nullptr},
    {"OneByteMore", [](const std::string& dir) { return WriteComment(dir, kMaxProfileBytes + 1); },
     "the profile is larger than 1048576 bytes"},
};

// `ProfileFile` already derives from `Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class ProfileFileKind : public ProfileFile, public ::testing::WithParamInterface<FileKind> {};

TEST_P(ProfileFileKind, IsReadOrRefusedAtOnce) {
  const FileKind& c = GetParam();
  const std::string path = c.make(dir_);
  // Loading runs on a thread of its own so that a blocked open shows as a timeout instead of
  // hanging the test. The async policy is required: a deferred task would not start until `get`,
  // and the wait below would not report a timeout. Profile errors come back as text, with an empty
  // string for success.
  auto load = std::async(std::launch::async, [&path]() -> std::string {
    try {
      LoadProfile(path);
      return "";
    } catch (const ProfileError& e) {
      return e.what();
    }
  });
  if (load.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    // A writer that comes and goes lets a blocked open of a FIFO return.
    ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    // The thread uses `path` by reference, so it must finish before the test returns. The future's
    // destructor would wait for it as well, which is why the blocked open has to be released
    // first.
    load.wait();
    FAIL() << "the open blocked";
  }
  EXPECT_EQ(load.get(), c.error == nullptr ? "" : path + ": " + c.error);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ProfileFileKind, ::testing::ValuesIn(kFileKinds),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace meter
