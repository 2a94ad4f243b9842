// SPDX-License-Identifier: GPL-3.0-or-later
// Where the records live: an SQLite file (the default, one per user) or a laboratory's shared
// PostgreSQL database. Plain values; no connection is made here. Any thread.
#pragma once

#include <string>

namespace records {

struct Location {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  std::string path;  // SQLite: the database file
  // PostgreSQL. `host` may be a folder (starting with '/'): the server's Unix socket there.
  // Empty user, host or database: libpq's defaults (the login name, the local socket).
  std::string user, host, database;
  int port = 0;  // 0: libpq's default

  // For messages and the spool's folder name: the file, or postgresql://user@host:port/db.
  // Never holds a password (a location cannot carry one).
  std::string Describe() const;
  bool operator==(const Location&) const = default;
};

// Reads the text of `--records=` or of the setting:
//   postgresql://[user@][host][:port]/database[?host=/socket/folder&port=N]   (also postgres://)
//   sqlite:FILE, or FILE (a relative FILE is taken from the working directory: the location
//   holds it as an absolute path)
// A host in brackets or percent-encoded ("%2Frun%2Fpostgresql") is kept as it reads decoded.
// A password (user:password@, a ':' in the user name however encoded, ?password=) is refused:
// passwords come only from PGPASSWORD or
// ~/.pgpass, so that none shows in a process list, a settings file or a log. On failure
// returns false and a one-line `error` that does not repeat the text (it may hold a password).
bool ParseLocation(const std::string& text, Location& location, std::string& error);

// The folder of the program's data: $XDG_DATA_HOME/zrpov, else $HOME/.local/share/zrpov; empty
// when neither variable gives an absolute path. Nothing is created here.
std::string DataFolder();

// The default database: records.sqlite in DataFolder() (an empty path when there is none).
Location DefaultLocation();

}  // namespace records
