// SPDX-License-Identifier: GPL-3.0-or-later
// Control blocks as the POSIX backend puts them on a tty, read back through the pty's slave:
// every rate of the port component, data bits, parity, stop bits, flow control, raw input. A pty
// forces 8 data bits without parity, so those two are checked in the words the backend writes.
#include <termios.h>

#include "PtyFixture.h"
#include "TermiosProbe.h"
#include "platform/serial/PosixTermios.h"

namespace serial_test {
namespace {

// Applies control blocks to a device opened on a pty and compares the results from three sides:
// the words ComposeTermios builds, the settings read from the slave descriptor, and the block the
// device hands back. The table gives the expected flags for valid blocks, and a further test walks
// through the rates. The last test spoils a valid block in one way at a time and requires that the
// tty and the stored block stay as they were. The masks here select the flags that take part in
// the comparisons.
constexpr tcflag_t kFrameBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
// What can still be compared on the pty itself: CSTOPB, PARODD, CMSPAR and CRTSCTS.
constexpr tcflag_t kPtyKeeps = kFrameBits & ~(CSIZE | PARENB);
constexpr tcflag_t kInputBits =
    IXON | IXOFF | INPCK | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | IGNPAR;

// The two expected values are compared under their masks with equality, so a flag that is not
// listed must be clear.
struct BlockCase {
  const char* name;
  std::uint32_t rate;
  std::uint8_t size, parity, stop;
  std::uint32_t flags;
  tcflag_t frame;  // expected c_cflag & kFrameBits
  tcflag_t input;  // expected c_iflag & kInputBits
};

// Mark and space parity both need CMSPAR, and PARODD tells them apart. CSTOPB stands for 2 stop
// bits and also for 1.5 with 5 data bits, as termios has just this one flag.
const BlockCase kBlocks[] = {
    {"9600_8N1", 9600, 8, serial::kNoParity, serial::kOneStopBit, serial::kBinary, CS8, 0},
    {"110_7E2", 110, 7, serial::kEvenParity, serial::kTwoStopBits, serial::kBinary,
     CS7 | PARENB | CSTOPB, 0},
    {"14400_8O1", 14400, 8, serial::kOddParity, serial::kOneStopBit, serial::kBinary,
     CS8 | PARENB | PARODD, 0},
    {"56000_6M2", 56000, 6, serial::kMarkParity, serial::kTwoStopBits, serial::kBinary,
     CS6 | PARENB | PARODD | CMSPAR | CSTOPB, 0},
    {"128000_5S1.5", 128000, 5, serial::kSpaceParity, serial::kOne5StopBits, serial::kBinary,
     CS5 | PARENB | CMSPAR | CSTOPB, 0},
    {"256000_hardware_flow", 256000, 8, serial::kNoParity, serial::kOneStopBit, 0x202D,
     CS8 | CRTSCTS, 0},
    {"115200_software_flow", 115200, 8, serial::kNoParity, serial::kOneStopBit, 0x1311, CS8,
     IXON | IXOFF},
    {"57600_parity_checked", 57600, 8, serial::kEvenParity, serial::kOneStopBit,
     serial::kBinary | serial::kParityCheck, CS8 | PARENB, INPCK},
};

class PosixControlBlock : public PtyTest {
 protected:
  void SetUp() override {
    PtyTest::SetUp();
    OpenDevice();
  }
  // Asks the tty through the test's own descriptor, so the answer does not depend on what the
  // device remembers. If the call fails, the test is marked failed and a zeroed struct comes back.
  termios Slave() {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  void ExpectRaw(const termios& t) {
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // CREAD switches the receiver on, and CLOCAL makes the tty ignore the modem control lines.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
};

TEST_F(PosixControlBlock, OpenLeavesTheLineRawAt9600_8N1) {
  termios t = Slave();
  ExpectRaw(t);
  EXPECT_EQ(t.c_cflag & kPtyKeeps, 0u);
  EXPECT_EQ(t.c_iflag & kInputBits, 0u);
  EXPECT_EQ(ProbeRate(slave_).output, 9600u);
  serial::ControlBlock block;
  ASSERT_TRUE(device_->GetControlBlock(block));
  // A default-constructed block must therefore describe the same settings as a freshly opened
  // device.
  EXPECT_EQ(block, serial::ControlBlock{});
}

TEST_F(PosixControlBlock, BlocksBecomeTermiosSettings) {
  for (const BlockCase& c : kBlocks) {
    SCOPED_TRACE(c.name);
    serial::ControlBlock block;
    block.BaudRate = c.rate;
    block.ByteSize = c.size;
    block.Parity = c.parity;
    block.StopBits = c.stop;
    block.Flags = c.flags;
    // Values other than the customary 0x11 and 0x13, so the checks of VSTART and VSTOP prove that
    // the block's characters arrive, also in rows without software flow control.
    block.XonChar = 0x01;
    block.XoffChar = 0x02;
    serial::posix::TermiosWords words;
    std::uint32_t error = 0;
    ASSERT_TRUE(serial::posix::ComposeTermios(block, &words, &error));
    EXPECT_EQ(words.cflag & kFrameBits, c.frame);
    EXPECT_EQ(words.iflag & kInputBits, c.input);

    ASSERT_TRUE(device_->SetControlBlock(block)) << serial::LastError();
    termios t = Slave();
    ExpectRaw(t);
    // For 110_7E2 the expected CS7, PARENB and CSTOPB shrink to CSTOPB under the mask.
    EXPECT_EQ(t.c_cflag & kPtyKeeps, c.frame & kPtyKeeps);
    EXPECT_EQ(t.c_iflag & kInputBits, c.input);
    EXPECT_EQ(t.c_cc[VSTART], 0x01);
    EXPECT_EQ(t.c_cc[VSTOP], 0x02);
    RateProbe rate = ProbeRate(slave_);
    EXPECT_EQ(rate.output, c.rate);
    EXPECT_EQ(rate.input, c.rate);
    serial::ControlBlock back;
    ASSERT_TRUE(device_->GetControlBlock(back));
    // Holds for the 5, 6 and 7 bit rows too, although the pty does not keep those sizes, so the
    // block cannot be rebuilt from the tty alone.
    EXPECT_EQ(back, block);
  }
}

TEST_F(PosixControlBlock, EveryRateOfThePortComponent) {
  const std::uint32_t rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};
  // Rates without a B constant in termios. They have to be set as free numbers, and the probe must
  // report them so; the others must not be.
  const std::uint32_t off_table[] = {14400, 56000, 128000, 256000};
  for (std::uint32_t rate : rates) {
    serial::ControlBlock block;
    block.BaudRate = rate;
    ASSERT_TRUE(device_->SetControlBlock(block)) << rate;
    RateProbe probe = ProbeRate(slave_);
    EXPECT_EQ(probe.output, rate);
    bool expect_free =
        std::find(std::begin(off_table), std::end(off_table), rate) != std::end(off_table);
    EXPECT_EQ(probe.free_rate, expect_free) << rate;
  }
}

TEST_F(PosixControlBlock, InvalidBlocksChangeNothing) {
  // Differs from the defaults in rate, size and parity, so a device that fell back to its defaults
  // after a refusal would be noticed.
  serial::ControlBlock good;
  good.BaudRate = 19200;
  good.ByteSize = 7;
  good.Parity = serial::kEvenParity;
  ASSERT_TRUE(device_->SetControlBlock(good));
  const termios before = Slave();

  struct Bad {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(serial::ControlBlock&);
  };
  const Bad bad[] = {
      {"4 data bits", [](serial::ControlBlock& b) { b.ByteSize = 4; }},
      {"9 data bits", [](serial::ControlBlock& b) { b.ByteSize = 9; }},
      {"1.5 stop bits with 8 data bits",
       [](serial::ControlBlock& b) {
         // The size is set as well because good has 7 data bits, and the case is about the pairing
         // of size and stop bits.
         b.ByteSize = 8;
         b.StopBits = serial::kOne5StopBits;
       }},
      {"2 stop bits with 5 data bits",
       [](serial::ControlBlock& b) {
         b.ByteSize = 5;
         b.StopBits = serial::kTwoStopBits;
       }},
      {"stop-bit code 3", [](serial::ControlBlock& b) { b.StopBits = 3; }},
      {"parity code 5", [](serial::ControlBlock& b) { b.Parity = 5; }},
      {"rate 0", [](serial::ControlBlock& b) { b.BaudRate = 0; }},
      {"XON equal to XOFF", [](serial::ControlBlock& b) { b.XoffChar = b.XonChar; }},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    // A new copy each time, so one case's damage does not carry over into the next.
    serial::ControlBlock block = good;
    c.spoil(block);
    EXPECT_FALSE(device_->SetControlBlock(block));
    // Read straight after the refused call, before another device call can change it.
    EXPECT_EQ(serial::LastError(), serial::kErrorInvalidParameter);
    termios after = Slave();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(ProbeRate(slave_).output, 19200u);
    serial::ControlBlock kept;
    ASSERT_TRUE(device_->GetControlBlock(kept));
    // A refused block must not replace the stored one either, even though the tty was left alone.
    EXPECT_EQ(kept, good);
  }
}

}  // namespace
}  // namespace serial_test
