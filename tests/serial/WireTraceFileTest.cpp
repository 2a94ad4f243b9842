// The wire trace written to a file: every line in order as it comes, none kept in memory, and
// a write that fails is told.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/serial/WireTrace.h"

namespace serial {
namespace {

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

TEST(WireTraceFile, WritesEveryLineAndKeepsNone) {
  FileCloser out{std::tmpfile()};
  ASSERT_NE(out.file, nullptr);
  constexpr int kLines = 100000;  // a few minutes of a stream
  {
    WireTrace trace(out.file);
    trace.Add(0, "open COM1", 1);
    for (int i = 1; i < kLines; ++i)
      trace.Byte(i * 1042, i % 2 == 0, static_cast<std::uint8_t>(i), 1);
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(trace.Lines(1).empty());
    EXPECT_TRUE(trace.Text().empty());
    EXPECT_EQ(trace.WriteError(), 0);
  }
  std::rewind(out.file);
  std::string first, last;
  int count = 0;
  char line[64];
  while (std::fgets(line, sizeof line, out.file) != nullptr) {
    (count == 0 ? first : last) = line;
    ++count;
  }
  EXPECT_EQ(count, kLines);
  EXPECT_EQ(first, "[0000.000] open COM1\n");
  EXPECT_EQ(last, "[0104.198] rx 0x9F\n");
}

TEST(WireTraceFile, AFailedWriteIsToldAndStopsTheWriting) {
  FileCloser full{std::fopen("/dev/full", "w")};
  if (full.file == nullptr) GTEST_SKIP() << "no /dev/full";
  WireTrace trace(full.file);
  trace.Add(0, "open COM1");
  EXPECT_EQ(trace.WriteError(), ENOSPC);
  trace.Add(1000, "dtr 1");
  EXPECT_EQ(trace.WriteError(), ENOSPC);
  EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
}  // namespace serial
