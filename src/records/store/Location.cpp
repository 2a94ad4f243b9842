// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace records {

namespace {

// Turns the text of a database address into a Location and back into readable text, and finds the
// default file in the user's data folder. ParseLocation chooses by prefix: the PostgreSQL schemes
// go to ParsePostgres, other text is an SQLite path. ParsePostgres cuts the address at its
// separators first and decodes the pieces afterwards, so an encoded '/' or '@' does not count as a
// separator. A location is complete only when parsing returns true, since a failure may leave it
// partly filled.
constexpr const char* kNoPassword =
    "a password does not belong in the database address: give it in the environment variable "
    "PGPASSWORD or in ~/.pgpass";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces %XX by the byte it names: "%2F" gives 2 * 16 + 15 = 47, which is '/'. A '+' stays a
// plus. On false, out holds what was decoded up to the bad sequence.
bool Decode(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: in "a%4" the '%' is at 1 and 1 + 2 reaches the size 3, so it is
    // refused.
    if (i + 2 >= text.size()) return false;
    int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool ParsePort(const std::string& text, int& port) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow an int before the
  // range check.
  if (text.empty() || text.size() > 5) return false;
  port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

bool ParsePostgres(const std::string& rest, Location& l, std::string& error) {
  l = Location{};
  l.kind = Location::Kind::PostgreSQL;
  std::string address = rest, query;
  // The query goes first, so that the slashes of "?host=/run/postgresql" are not taken for the
  // start of the database name.
  if (auto q = rest.find('?'); q != std::string::npos) {
    address = rest.substr(0, q);
    query = rest.substr(q + 1);
  }
  std::string authority = address, database;
  if (auto slash = address.find('/'); slash != std::string::npos) {
    authority = address.substr(0, slash);
    database = address.substr(slash + 1);
  }
  std::string hostport = authority;
  // The last '@' ends the user part. In "u:a@b@host" that part is "u:a@b", so the colon is seen
  // and no piece of the password slips into the host.
  if (auto at = authority.rfind('@'); at != std::string::npos) {
    std::string user = authority.substr(0, at);
    if (user.find(':') != std::string::npos) return error = kNoPassword, false;
    if (!Decode(user, l.user)) return error = "bad percent-encoding in the user name", false;
    // "u%3Asecret" is a user "u:secret" to nobody but the one who hides a password in it.
    if (l.user.find(':') != std::string::npos) return error = kNoPassword, false;
    hostport = authority.substr(at + 1);
  }
  std::string host = hostport, port;
  // Brackets shield the colons of an IPv6 address: "[::1]:5433" gives host "::1" and port "5433".
  // Without them the first colon starts the port.
  if (!hostport.empty() && hostport[0] == '[') {
    auto close = hostport.find(']');
    if (close == std::string::npos) return error = "unclosed [ in the host", false;
    host = hostport.substr(1, close - 1);
    std::string after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return error = "bad text after the host", false;
      port = after.substr(1);
    }
  } else if (auto colon = hostport.find(':'); colon != std::string::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
  }
  if (!Decode(host, l.host)) return error = "bad percent-encoding in the host", false;
  // An empty port, as in "host:/db", leaves 0, the mark for libpq's default.
  if (!port.empty() && !ParsePort(port, l.port)) return error = "bad port '" + port + "'", false;
  if (!Decode(database, l.database))
    return error = "bad percent-encoding in the database name", false;
  if (l.database.find('/') != std::string::npos)
    return error = "the database name holds a '/'", false;

  std::size_t start = 0;
  // The last pair sets start to one past the size, which ends the loop. Parameters are applied
  // after the address and in order, so "?host=" replaces a host given before it.
  while (!query.empty() && start <= query.size()) {
    std::size_t end = query.find('&', start);
    std::string pair = query.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? query.size() + 1 : end + 1;
    if (pair.empty()) continue;
    std::string name = pair, raw;
    if (auto eq = pair.find('='); eq != std::string::npos) {
      name = pair.substr(0, eq);
      raw = pair.substr(eq + 1);
    }
    std::string value;
    if (name == "password") return error = kNoPassword, false;
    // The error gives the parameter's name but not its value.
    if (!Decode(raw, value)) return error = "bad percent-encoding in '" + name + "'", false;
    if (name == "host") {
      l.host = value;
    } else if (name == "port") {
      if (!ParsePort(value, l.port)) return error = "bad port '" + value + "'", false;
    } else if (name == "user") {
      if (value.find(':') != std::string::npos) return error = kNoPassword, false;
      l.user = value;
    } else if (name == "dbname") {
      l.database = value;
    } else {
      return error = "unsupported parameter '" + name + "' (host, port, user, dbname)", false;
    }
  }
  return true;
}

}  // namespace

std::string Location::Describe() const {
  if (kind == Kind::SQLite) return path;
  // Appended piece by piece: a text put in front of a temporary (":" + std::to_string(port))
  // makes GCC 12 at -O3 warn that the copy may overlap itself (-Wrestrict), which it cannot.
  std::string text = "postgresql://";
  if (!user.empty()) text.append(user).append("@");
  if (host.empty() || host[0] != '/') {
    if (host.find(':') == std::string::npos)
      text.append(host);
    else
      text.append("[").append(host).append("]");  // an IPv6 address
    if (port != 0) text.append(":").append(std::to_string(port));
    return text.append("/").append(database);
  }
  text.append("/").append(database).append("?host=").append(host);
  if (port != 0) text.append("&port=").append(std::to_string(port));
  return text;
}

bool ParseLocation(const std::string& text, Location& location, std::string& error) {
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    const std::string s = scheme;
    if (text.compare(0, s.size(), s) == 0)
      return ParsePostgres(text.substr(s.size()), location, error);
  }
  std::string path = text;
  if (path.compare(0, 7, "sqlite:") == 0) path = path.substr(7);
  if (path.find("://") != std::string::npos)
    return error = "unknown kind of database (postgresql://... or an SQLite file)", false;
  if (path.empty()) return error = "no database file given", false;
  location = Location{};
  // A relative file is the working directory's: the record, and the spool that keeps it while
  // the database is away, name that one file, wherever a later run starts.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Normalising works on the text alone: "data/../r.sqlite" from /home/u becomes
  // "/home/u/r.sqlite". If the working directory cannot be read, the path is kept as given.
  location.path = ec ? path : absolute.lexically_normal().string();
  return true;
}

std::string DataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative or empty value counts as unset, and HOME is tried next.
  if (data != nullptr && data[0] == '/') return std::string(data) + "/zrpov";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/zrpov";
  return "";
}

Location DefaultLocation() {
  Location l;
  const std::string folder = DataFolder();
  if (!folder.empty()) l.path = folder + "/records.sqlite";
  return l;
}

}  // namespace records
