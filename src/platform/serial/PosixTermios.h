// The control block as termios settings of a tty. Kept in its own unit: it speaks to the kernel's
// termios2 interface (any rate through BOTHER), whose header cannot meet <termios.h>.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial/Device.h"

namespace serial::posix {

// Puts the tty in raw mode with the block's line settings, at once (no drain):
//   rate        the standard rates by their own code; any other (14400, 56000, 128000, 256000)
//               as a free rate; a rate the driver moves by more than 3% fails and the old
//               settings stay
//   ByteSize    5 to 8
//   Parity      none, odd, even, mark and space (CMSPAR); the check (INPCK) only with
//               kParityCheck, and then a byte in error reads as 0
//   StopBits    1; 2; 1.5 only with 5 data bits (the UART's 1.5 stop bits are its 2-stop setting
//               at 5 bits, so 5 data bits with 2 stop bits fail: the line would carry 1.5)
//   Flags       kOutxCtsFlow or RTS handshake: CRTSCTS; kOutX: IXON; kInX: IXOFF, with VSTART
//               and VSTOP from XonChar and XoffChar, which must differ (in every mode, as the
//               comm services have it). DSR flow and the DTR handshake have no termios
//               setting and are left out; XonLim, XoffLim and EvtChar likewise.
// Input and output are otherwise raw: no echo, no signals, no character translation, breaks
// ignored in the data (they are counted by the driver), reads return at once (VMIN = VTIME = 0),
// CLOCAL so that the carrier line does not hang the port up, HUPCL so that closing drops DTR
// and RTS.
// Returns false with *error (a device API code) when the block is invalid or the driver refuses
// it; the tty keeps its old settings then. Never blocks. (A pty keeps only some of them: it
// forces 8 data bits and no parity whatever it is given.)
bool ApplyControlBlock(int fd, const ControlBlock& block, std::uint32_t* error);

// The termios words ApplyControlBlock writes for a block, in the kernel's flag values (those of
// <termios.h>); `cflag` holds the rate's code, the free-rate code for a rate off the table.
// False with *error when the block is invalid or the rate needs termios2 and there is none.
struct TermiosWords {
  std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  std::uint8_t start = 0, stop = 0;  // VSTART, VSTOP
};
bool ComposeTermios(const ControlBlock& block, TermiosWords* words, std::uint32_t* error);

// A tty's settings as they were before the port took it (its mode, rate, characters and line
// discipline), so that a terminal named as a port is handed back as it was found.
struct SavedTermios {
  alignas(8) unsigned char bytes[64] = {};
  bool valid = false;  // false: the driver did not tell them, and nothing is restored
};

// Reads the tty's settings. Never blocks.
SavedTermios SaveTermios(int fd);
// Puts them back at once (no drain: by the time a port closes, the program has paced its last
// bytes out). Does nothing for an invalid record; a failure (a device gone) is ignored. Never
// blocks.
void RestoreTermios(int fd, const SavedTermios& saved);

}  // namespace serial::posix
