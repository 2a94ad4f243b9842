// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the terminals that zrpov-meter serves. Any thread; none blocks.
#pragma once

#include <string>

namespace meter {

// A serial device for TtyLine::Kind::kDevice: non-blocking, held exclusively as the program
// holds its ports (a non-blocking flock, then TIOCEXCL), raw 9600 baud 8N1 without flow
// control, CLOCAL. Its DTR and RTS stay as opening left them (raised). Returns the descriptor,
// or -1 with *error a short reason ("not a terminal", "held by another program", strerror).
int OpenSerialDevice(const std::string& path, std::string* error);

// A new pseudo-terminal for TtyLine::Kind::kPtyMaster: returns its master (non-blocking) and
// names the slave in *slave_path. The slave has been opened once, put in raw mode (no echo, no
// translation: whoever opens it next reads what was sent, even before setting modes of its
// own) and closed again, so the master starts hung up, as after any close of the slave.
// -1 with *error on failure.
int OpenPseudoTerminal(std::string* slave_path, std::string* error);

}  // namespace meter
