// The port choice and its file "COMData", each case in a working directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/FormHarness.h"

namespace {

std::optional<std::string> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PortCase {
  const char* name;
  std::optional<std::string> content;  // nullopt: no file
  int port;
  int checked;                       // 1..4, 0: no item checked
  std::optional<std::string> after;  // the file after start; nullopt: as it was
};

void PrintTo(const PortCase& c, std::ostream* os) {
  *os << c.name;
}

// Our choices: a file without a number (empty or not numeric) and a number too large for 32
// bits both give the default port 1, as a missing file does, and the file is left as it is.
const PortCase kCases[] = {
    {"Missing", std::nullopt, 1, 1, "1"},
    {"Three", "3", 3, 3, std::nullopt},
    {"BlankTwoCrLf", " 2\r\n", 2, 2, std::nullopt},
    {"LeadingZero", "03", 3, 3, std::nullopt},
    {"Plus", "+3", 3, 3, std::nullopt},
    {"TrailingText", "3x", 3, 3, std::nullopt},
    {"Seven", "7", 7, 0, std::nullopt},
    {"Negative", "-2", -2, 0, std::nullopt},
    {"Zero", "0", 0, 0, std::nullopt},
    {"Empty", "", 1, 1, std::nullopt},
    {"NotNumeric", "COM2", 1, 1, std::nullopt},
    {"SignOnly", "-", 1, 1, std::nullopt},
    {"TooLarge", "4294967299", 1, 1, std::nullopt},
    {"OnePastLargestInt", "2147483648", 1, 1, std::nullopt},
    {"OneBelowSmallestInt", "-2147483649", 1, 1, std::nullopt},
    {"LargestInt", "2147483647", 2147483647, 0, std::nullopt},
    {"SmallestInt", "-2147483648", -2147483647 - 1, 0, std::nullopt},
};

class PortFile : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortFile, RestoredAtFirstDisplay) {
  const PortCase& c = GetParam();
  test::FormHarness h;
  if (c.content) std::ofstream("COMData", std::ios::binary) << *c.content;
  TForm1& form = h.Create();
  EXPECT_EQ(form.PortNumber, 0) << "0 until the window is shown";
  h.Show();
  EXPECT_EQ(form.PortNumber, c.port);
  ui::TMenuItem* items[] = {form.COM11, form.COM21, form.COM31, form.COM41};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(items[k - 1]->Checked(), k == c.checked) << "COM" << k;
  EXPECT_EQ(ReadFile("COMData"), c.after ? c.after : c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortFile, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PortChoice, ChoosingCom4WritesOneByte) {
  test::FormHarness h;
  std::ofstream("COMData", std::ios::binary) << "  0000000002\r\n";
  TForm1& form = h.Show();
  h.Click(form.COM41);
  EXPECT_EQ(ReadFile("COMData"), "4");
  EXPECT_EQ(form.PortNumber, 4);
  EXPECT_TRUE(form.COM41->Checked());
  EXPECT_FALSE(form.COM21->Checked());
  h.Click(form.COM41);
  EXPECT_TRUE(form.COM41->Checked()) << "a click never toggles the mark";
  EXPECT_EQ(ReadFile("COMData"), "4");
}

// A reader that opened the file before the save still reads the old number whole: the file is
// replaced by a new one, never emptied and rewritten in place.
TEST(PortChoice, SavingReplacesTheFileWhole) {
  test::FormHarness h;
  std::ofstream("COMData", std::ios::binary) << "3";
  ::chmod("COMData", 0640);
  TForm1& form = h.Show();
  std::ifstream before("COMData", std::ios::binary);
  h.Click(form.COM21);
  std::stringstream old;
  old << before.rdbuf();
  EXPECT_EQ(old.str(), "3");
  EXPECT_EQ(ReadFile("COMData"), "2");
  struct stat st {};
  ASSERT_EQ(::stat("COMData", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"COMData"}) << "no file is left beside it";
}

TEST(PortChoice, ALinkedFileIsReplacedBesideItsTarget) {
  test::FormHarness h;
  std::filesystem::create_directory("shared");
  std::ofstream("shared/ports", std::ios::binary) << "3";
  std::filesystem::create_symlink("shared/ports", "COMData");
  TForm1& form = h.Show();
  EXPECT_EQ(form.PortNumber, 3);
  h.Click(form.COM41);
  EXPECT_TRUE(std::filesystem::is_symlink("COMData"));
  EXPECT_EQ(ReadFile("shared/ports"), "4");
}

struct NodeCase {
  const char* name;
  bool (*make)();  // makes "COMData"; false when it could not
  std::filesystem::file_type type;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  *os << c.name;
}

// Not a file with a number: port 1, and the node is left as it is.
const NodeCase kNodes[] = {
    {"FifoWithoutAWriter", [] { return ::mkfifo("COMData", 0600) == 0; },
     std::filesystem::file_type::fifo},
    {"Directory", [] { return ::mkdir("COMData", 0700) == 0; },
     std::filesystem::file_type::directory},
    {"DanglingLink", [] { return ::symlink("absent/ports", "COMData") == 0; },
     std::filesystem::file_type::symlink},
};

class PortNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(PortNode, IsNotWaitedForNorReplaced) {
  test::FormHarness h;
  ASSERT_TRUE(GetParam().make());
  // An open that blocked would stop virtual time, which the runtime reports as fatal.
  TForm1& form = h.Show();
  EXPECT_EQ(form.PortNumber, 1);
  EXPECT_TRUE(form.COM11->Checked());
  EXPECT_EQ(std::filesystem::symlink_status("COMData").type(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Nodes, PortNode, ::testing::ValuesIn(kNodes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PortChoice, TheNextLinkOperationUsesTheNewPort) {
  test::FormHarness h;
  TForm1& form = h.Show();
  h.Click(form.COM31);
  h.Close();
  EXPECT_EQ(h.Wire().front(), "[0000.000] open COM3");
}

TEST(PortChoice, AnUnwritableFileChangesNothingVisible) {
  test::FormHarness h;
  std::ofstream("COMData", std::ios::binary) << "2";
  ::chmod("COMData", 0444);
  ::chmod(".", 0555);
  TForm1& form = h.Show();
  h.Click(form.COM41);
  EXPECT_EQ(form.PortNumber, 4);
  EXPECT_TRUE(form.COM41->Checked());
  EXPECT_FALSE(form.COM21->Checked());
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadFile("COMData"), "2") << "the file keeps what it held";
  }
  EXPECT_EQ(form.ListBox1->Count(), 0);
  EXPECT_EQ(form.StatusBar1->SimpleText(), "");
}

TEST(PortChoice, EachWorkingDirectoryKeepsItsOwnChoice) {
  std::string first_dir;
  {
    test::FormHarness h;
    h.Click(h.Show().COM21);
    first_dir = h.Dir().string();
    EXPECT_EQ(ReadFile("COMData"), "2");
  }
  test::FormHarness other;
  other.Show();
  EXPECT_EQ(other.Form().PortNumber, 1);
}

}  // namespace
