/*
 * Translates a control block into kernel termios flags, installs them on a tty descriptor, and can
 * keep and put back the settings a tty had before. ComposeTermios validates the block and builds
 * the words without touching the device; ApplyControlBlock calls it first, then reads the old
 * settings, writes the new ones and reads them back to judge the rate. The preprocessor branch
 * puts termios2 or plain termios behind one set of names, so the code below it is the same for
 * both.
 */
#include "platform/serial/PosixTermios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/serial/PosixErrors.h"

namespace serial::posix {
namespace {

struct StandardRate {
  std::uint32_t rate;
  tcflag_t code;
};

constexpr StandardRate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// 0 means the rate is off the table. That is unambiguous because the table has no entry for B0,
// whose code is 0.
tcflag_t StandardCode(std::uint32_t rate) {
  for (const StandardRate& r : kStandardRates)
    if (r.rate == rate) return r.code;
  return 0;
}

#if defined(TCGETS2) && defined(BOTHER)
using Termios = struct termios2;
constexpr unsigned long kGet = TCGETS2;
constexpr unsigned long kSet = TCSETS2;
constexpr bool kFreeRates = true;
constexpr tcflag_t kFreeRateCode = BOTHER;

std::uint32_t OutputRate(const Termios& t) {
  return t.c_ospeed;
}
// Input at the output rate (CIBAUD is 0); the kernel takes the numbers for BOTHER only.
void SetRate(Termios& t, std::uint32_t rate) {
  t.c_ispeed = t.c_ospeed = rate;
}
#else
// Without termios2 only the standard rates exist.
using Termios = struct termios;
constexpr unsigned long kGet = TCGETS;
constexpr unsigned long kSet = TCSETS;
constexpr bool kFreeRates = false;
// Never reaches a tty: ComposeTermios fails a rate off the table before it would use this code.
constexpr tcflag_t kFreeRateCode = 0;

// Looks the rate up from the code in the CBAUD bits. An unlisted code gives 0, which CloseEnough
// turns down for any nonzero rate wanted, as the error is then 100%.
std::uint32_t OutputRate(const Termios& t) {
  for (const StandardRate& r : kStandardRates)
    if (r.code == (t.c_cflag & CBAUD)) return r.rate;
  return 0;
}
// Nothing to do: the code in c_cflag already selects the rate.
void SetRate(Termios& /*t*/, std::uint32_t /*rate*/) {}
#endif

bool Fail(std::uint32_t* error, std::uint32_t code) {
  *error = code;
  return false;
}

tcflag_t SizeBits(std::uint8_t size) {
  switch (size) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The UART's rate may differ a little from the one asked for; more than this and the far end
// would misread the frames.
bool CloseEnough(std::uint32_t actual, std::uint32_t wanted) {
  // Widened to signed 64 bits, as an unsigned difference would wrap when the actual rate is the
  // lower one. For 115200 wanted, 117647 passes (244700 <= 345600) and 111000 fails (420000 >
  // 345600).
  return std::llabs(static_cast<long long>(actual) - wanted) * 100 <= 3LL * wanted;
}

}  // namespace

bool ComposeTermios(const ControlBlock& block, TermiosWords* words, std::uint32_t* error) {
  const std::uint8_t size = block.ByteSize;
  if (size < 5 || size > 8 || block.Parity > kSpaceParity || block.BaudRate == 0 ||
      block.XonChar == block.XoffChar)
    return Fail(error, kErrorInvalidParameter);
  bool two_stop = false;
  switch (block.StopBits) {
    case kOneStopBit:
      break;
    case kOne5StopBits:
      if (size != 5) return Fail(error, kErrorInvalidParameter);
      two_stop = true;
      break;
    case kTwoStopBits:
      if (size == 5) return Fail(error, kErrorInvalidParameter);
      two_stop = true;
      break;
    default:
      return Fail(error, kErrorInvalidParameter);
  }
  const tcflag_t code = StandardCode(block.BaudRate);
  if (code == 0 && !kFreeRates) return Fail(error, kErrorNotSupported);

  // oflag and lflag stay at their zero defaults, which is what turns off output processing, line
  // editing, echo and signal characters.
  TermiosWords w;
  w.iflag = IGNBRK;
  if (block.Flags & kParityCheck) w.iflag |= INPCK;
  if (block.Flags & kOutX) w.iflag |= IXON;
  if (block.Flags & kInX) w.iflag |= IXOFF;

  // With termios2, 14400 baud, 7 data bits, even parity and 2 stop bits end as BOTHER | CS7 |
  // PARENB | CSTOPB plus the three fixed flags.
  w.cflag = CREAD | CLOCAL | HUPCL | SizeBits(size) | (code != 0 ? code : kFreeRateCode);
  if (two_stop) w.cflag |= CSTOPB;
  switch (block.Parity) {
    case kOddParity:
      w.cflag |= PARENB | PARODD;
      break;
    case kEvenParity:
      w.cflag |= PARENB;
      break;
    // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark (1), clear
    // for space (0).
    case kMarkParity:
      w.cflag |= PARENB | CMSPAR | PARODD;
      break;
    case kSpaceParity:
      w.cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // termios has one flag for both directions, so asking for either half turns on both. The RTS
  // mode is a field of several bits, hence the comparison after masking.
  if ((block.Flags & kOutxCtsFlow) || (block.Flags & kRtsControlMask) == kRtsControlHandshake)
    w.cflag |= CRTSCTS;
  w.start = block.XonChar;
  w.stop = block.XoffChar;
  *words = w;
  return true;
}

bool ApplyControlBlock(int fd, const ControlBlock& block, std::uint32_t* error) {
  TermiosWords w;
  if (!ComposeTermios(block, &w, error)) return false;
  Termios old{};
  if (::ioctl(fd, kGet, &old) != 0) return Fail(error, FromErrno(errno));
  Termios t = old;  // keeps the line discipline
  t.c_iflag = w.iflag;
  t.c_oflag = w.oflag;
  t.c_cflag = w.cflag;
  t.c_lflag = w.lflag;
  SetRate(t, block.BaudRate);
  // Drops the special characters inherited from `old`; of these only VSTART and VSTOP get a value
  // again.
  for (cc_t& c : t.c_cc) c = 0;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = w.start;
  t.c_cc[VSTOP] = w.stop;

  if (::ioctl(fd, kSet, &t) != 0) return Fail(error, FromErrno(errno));
  // The driver writes back the rate it can give (or its fallback for one it cannot).
  Termios now{};
  if (::ioctl(fd, kGet, &now) != 0) return Fail(error, FromErrno(errno));
  // The driver may accept the ioctl and still choose another rate, so its success alone does not
  // settle the matter. `old` was read before the change and is written back whole.
  if (!CloseEnough(OutputRate(now), block.BaudRate)) {
    ::ioctl(fd, kSet, &old);
    return Fail(error, kErrorNotSupported);
  }
  return true;
}

SavedTermios SaveTermios(int fd) {
  // The header cannot name the kernel's struct, so the record holds raw bytes; this stops the
  // build if the struct outgrows them.
  static_assert(sizeof(Termios) <= sizeof(SavedTermios::bytes));
  SavedTermios saved;
  Termios t{};
  if (::ioctl(fd, kGet, &t) != 0) return saved;
  std::memcpy(saved.bytes, &t, sizeof t);
  saved.valid = true;
  return saved;
}

void RestoreTermios(int fd, const SavedTermios& saved) {
  // An invalid record holds only zero bytes, and writing those would clear the tty's flags.
  if (!saved.valid) return;
  Termios t{};
  std::memcpy(&t, saved.bytes, sizeof t);
  ::ioctl(fd, kSet, &t);
}

}  // namespace serial::posix
