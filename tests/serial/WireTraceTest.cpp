// The wire trace's file: a port given a name carries it on every line, the others stay as they
// were, and what the trace keeps for its readers never changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/serial/WireTrace.h"

namespace {

TEST(WireTraceFile, NamedPortsCarryTheirNameOnlyInTheFile) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  ASSERT_NE(file, nullptr);
  {
    serial::WireTrace trace(file);
    trace.NamePort(2, "COM2");
    trace.NamePort(101, "/dev/ttyUSB0");
    trace.Add(0, "open COM2", 2);
    trace.Byte(12345678, true, 0xEE, 101);
    trace.Byte(12346720, false, 0x0C, 3);
    EXPECT_EQ(trace.Text(), "[0000.000] open COM2\n[0012.345] tx 0xEE\n[0012.346] rx 0x0C\n");
    EXPECT_EQ(trace.Text(101), "[0012.345] tx 0xEE\n");
  }
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, size),
            "[0000.000] COM2 open COM2\n[0012.345] /dev/ttyUSB0 tx 0xEE\n[0012.346] rx 0x0C\n");
  std::free(buffer);
}

}  // namespace
