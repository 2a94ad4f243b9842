// SPDX-License-Identifier: GPL-3.0-or-later
// The program's files as a process sees them: an output that is one of the inputs is refused
// before anything is written, nothing blocks on a FIFO, and an output that cannot be written is
// reported with its own exit status while the verdict is still given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"
#include "system/RecordLines.h"

namespace {

namespace fs = std::filesystem;

// Runs the real program once per row of kCases and compares what it leaves behind. A row's make
// function prepares files in a fresh scratch directory, its arguments start the child there, and
// then exit status, standard error, record lines, files and sometimes the last transcript line are
// checked. Paths in the rows are relative, so they mean the same file to the test and to the
// child. Rows expecting status 2 must leave no records, while those expecting 0 or 3 must still
// report a verdict.
constexpr const char* kProfile = "settings[0]=0x87\nzero_offset=3\n";
constexpr const char* kLinkOnly = "result: link=passed zero=not-run time=not-run";

void WriteProfile() {
  std::ofstream("meter.profile", std::ios::binary) << kProfile;
}

std::string ProfileKept() {
  // ReadFile gives an empty string for a file it cannot read, so a profile that was emptied or
  // deleted is reported here as well as an edited one.
  return test::ReadFile("meter.profile") == kProfile ? "" : "the profile was changed";
}

std::string PortFileKept() {
  // The comparison is byte for byte with the single digit the row wrote, so even an added newline
  // counts as a change.
  return test::ReadFile("COMData") == "2" ? "" : "COMData was changed";
}

std::string NothingMade() {
  // For the row where COMData does not exist beforehand: the refusal must not create it either.
  return fs::exists("COMData") ? "COMData was made" : "";
}

std::string Nothing() {
  return "";
}

// Rows fill this by position, so a new field belongs at the end or every row must be changed. The
// function pointers accept lambdas only while these capture nothing.
struct FileCase {
  // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  void (*make)();    // in the working directory of the run
  // The split is on whitespace and knows no quotes, so no single argument can contain a space.
  const char* args;  // after the program's name, separated by single spaces
  const char* out;   // standard output: null collected, "-" closed, or a file
  int status;
  const char* err;            // standard error, whole
  std::string (*check)();     // the files afterwards: empty when right
  // Must stay null when `out` is "-" or a file, since nothing is then collected to compare.
  const char* last_out_line;  // the transcript's last line, when it is collected
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

// Where standard output fails, the expected error text carries the result lines too, because the
// verdict has to reach the user by the stream that still works.
const FileCase kCases[] = {
    {"TraceIsTheProfile", WriteProfile,
     "--headless --fast --simulate=meter.profile --trace=meter.profile", nullptr, 2,
     "zrpov: the trace file 'meter.profile' is the profile: choose another file\n", ProfileKept,
     nullptr},
    {"TraceIsTheProfileThroughASymbolicLink",
     [] {
       WriteProfile();
       // The link's target is relative and resolves from the link's own folder, the scratch
       // directory.
       fs::create_symlink("meter.profile", "wire.txt");
     },
     "--headless --fast --simulate=meter.profile --trace=wire.txt", nullptr, 2,
     "zrpov: the trace file 'wire.txt' is the profile: choose another file\n", ProfileKept,
     nullptr},
    {"TraceIsTheProfileThroughAHardLink",
     [] {
       // The profile has to exist first: a hard link is a second name for an existing file, and
       // create_hard_link throws without one. Unlike a symbolic link it has no target path to
       // follow, so comparing resolved paths would not reveal the match.
       WriteProfile();
       fs::create_hard_link("meter.profile", "wire.txt");
     },
     "--headless --fast --simulate=meter.profile --trace=wire.txt", nullptr, 2,
     "zrpov: the trace file 'wire.txt' is the profile: choose another file\n", ProfileKept,
     nullptr},
    {"TraceIsAPortsOwnProfile", WriteProfile,
     "--headless --fast --simulate=2:meter.profile --ports=1,2 --trace=meter.profile", nullptr, 2,
     "zrpov: the trace file 'meter.profile' is the profile: choose another file\n", ProfileKept,
     nullptr},
    {"APortsOwnProfileIsReadBeforeTheTraceIsMade", [] {},
     "--headless --fast --simulate=2:missing.profile --ports=1,2 --trace=wire.txt", nullptr, 2,
     "zrpov: missing.profile: cannot read the profile: No such file or directory\n",
     []() -> std::string { return fs::exists("wire.txt") ? "the trace file was made" : ""; },
     nullptr},
    {"TraceIsThePortFile", [] { std::ofstream("COMData", std::ios::binary) << "2"; },
     "--headless --fast --simulate --trace=COMData", nullptr, 2,
     "zrpov: the trace file 'COMData' is the port file COMData: choose another file\n",
     PortFileKept, nullptr},
    {"TraceIsThePortFileYetToBeMade", [] {}, "--headless --fast --simulate --trace=./COMData",
     nullptr, 2,
     "zrpov: the trace file './COMData' is the port file COMData: choose another file\n",
     NothingMade, nullptr},
    {"TraceIsAFifoNobodyReads", [] { ::mkfifo("wire.fifo", 0600); },
     "--headless --fast --simulate --stages=none --trace=wire.fifo", nullptr, 2,
     "zrpov: cannot write the trace file 'wire.fifo': a FIFO that nobody reads\n", Nothing,
     nullptr},
    {"ProfileIsAFifo", [] { ::mkfifo("meter.profile", 0600); },
     "--headless --fast --simulate=meter.profile --stages=none", nullptr, 2,
     "zrpov: meter.profile: cannot read the profile: not a regular file\n", Nothing, nullptr},
    {"PortFileIsAFifo", [] { ::mkfifo("COMData", 0600); },
     "--headless --fast --simulate --stages=none", nullptr, 0, "",
     []() -> std::string { return fs::is_fifo("COMData") ? "" : "COMData is no longer the FIFO"; },
     kLinkOnly},
    {"TraceToAFullDisk", [] {}, "--headless --fast --simulate --stages=none --trace=/dev/full",
     nullptr, 3,
     "zrpov: cannot write the trace file '/dev/full': No space left on device (the trace stops "
     "there)\n",
     Nothing, kLinkOnly},
    {"TranscriptToAFullDisk", [] {}, "--headless --fast --simulate --stages=none", "/dev/full", 3,
     "zrpov: cannot write the transcript to standard output: No space left on device\n"
     "result: link=passed zero=not-run time=not-run\n",
     Nothing, nullptr},
    {"TranscriptToAClosedOutput", [] {}, "--headless --fast --simulate --stages=none", "-", 3,
     "zrpov: cannot write the transcript to standard output: Bad file descriptor\n"
     "result: link=passed zero=not-run time=not-run\n",
     Nothing, nullptr},
    {"BenchTranscriptToAFullDisk", [] {}, "--headless --fast --simulate --stages=none --ports=1,2",
     "/dev/full", 3,
     "zrpov: cannot write the transcript to standard output: No space left on device\n"
     "COM1 result: link=passed zero=not-run time=not-run\n"
     "COM2 result: link=passed zero=not-run time=not-run\n",
     Nothing, nullptr},
    {"BenchTranscriptToAClosedOutput", [] {},
     "--headless --fast --simulate --stages=none --ports=1,2", "-", 3,
     "zrpov: cannot write the transcript to standard output: Bad file descriptor\n"
     "COM1 result: link=passed zero=not-run time=not-run\n"
     "COM2 result: link=passed zero=not-run time=not-run\n",
     Nothing, nullptr},
};

class Files : public ::testing::TestWithParam<FileCase> {};

TEST_P(Files, AreReadFirstAndNeverWaitedFor) {
  const FileCase& c = GetParam();
  // Must come before make(), because it moves the working directory that the row's relative names
  // refer to. It also outlives check(), so the files are still there to be examined.
  test::ScratchDir dir;
  c.make();
  // The working directory has already changed, so a relative path with a slash in ZRPOV_BINARY
  // would be looked for in the scratch directory.
  std::vector<std::string> argv = {ZRPOV_BINARY};
  std::istringstream words(c.args);
  for (std::string word; words >> word;) argv.push_back(word);
  // LC_ALL=C keeps system messages such as "No space left on device" in the English the rows
  // expect, whatever the locale of the machine.
  test::ChildOptions options;
  // The run's record goes to the scratch folder.
  options.env = {"LC_ALL=C", "XDG_DATA_HOME=" + dir.Path().string() + "/data",
                 "XDG_CONFIG_HOME=" + dir.Path().string() + "/config"};
  if (c.out != nullptr) options.out_file = c.out;
  // A program stuck opening a FIFO would never end by itself; the 30 s limit kills it and turns
  // the hang into timed_out.
  test::ProgramOutcome o = test::RunProgram(argv, options, std::chrono::seconds(30));
  ASSERT_TRUE(o.started);
  // Checked before the status, since a killed child has status -1 and the mismatch would hide the
  // real cause.
  ASSERT_FALSE(o.timed_out) << "the program waited for a file";
  EXPECT_EQ(o.status, c.status);
  int record_lines = 0;
  // Record lines are taken out of the text and counted into record_lines, so the rows need not
  // spell them out. This call has to come before the count is compared below.
  EXPECT_EQ(test::WithoutRecordLines(o.err, record_lines), c.err);
  // A usage error opens no output, the records included.
  const int meters = std::string(c.args).find("--ports=1,2") != std::string::npos ? 2 : 1;
  // The number of meters comes from finding the literal "--ports=1,2" in the arguments; a row with
  // any other port list would be counted as one meter.
  EXPECT_EQ(record_lines, c.status == 2 ? 0 : test::RecordLinesOfARun(meters));
  if (c.status == 2) {
    // "data" is relative to the scratch directory and is the folder XDG_DATA_HOME names for the
    // child.
    EXPECT_FALSE(fs::exists("data")) << "a records folder was made";
  }
  EXPECT_EQ(c.check(), "");
  if (c.last_out_line != nullptr) {
    // Dropping the final newline lets rfind stop at the one before the last line: "a\nb\n" becomes
    // "a\nb" and yields "b". With a single line rfind returns npos, and npos + 1 wraps to 0, which
    // takes the whole text. Empty output also survives, as size() - 1 wraps to npos, and then
    // simply fails the comparison.
    std::string out = o.out.substr(0, o.out.size() - 1);
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), c.last_out_line);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Files, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
