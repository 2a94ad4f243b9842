// SPDX-License-Identifier: GPL-3.0-or-later
// Where records go, as the option and the setting give it: SQLite files, PostgreSQL addresses,
// and addresses that carry a password, which are refused without repeating them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "records/store/Location.h"

namespace {

using records::Location;

// A row pairs a text with the Location that ParseLocation must make of it. The test compares the
// two, then sends the result through Describe and the parser once more, so a row covers both
// reading and writing.
struct GoodCase {
  const char* name;
  const char* text;
  Location expected;
};

// A port of 0 stands for an address that names none, and an empty user for one without a user
// part.
Location Pg(const char* user, const char* host, int port, const char* database) {
  Location l;
  l.kind = Location::Kind::PostgreSQL;
  l.user = user;
  l.host = host;
  l.port = port;
  l.database = database;
  return l;
}

// `kind` is not set here, so the file rows pass only if a default Location already has the kind
// that the parser gives to files.
Location File(const char* path) {
  Location l;
  l.path = path;
  return l;
}

// Failures show the address itself; GoogleTest finds this overload through the namespace of
// GoodCase.
void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.text;
}

class GoodLocation : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodLocation, Reads) {
  Location l;
  std::string error;
  // A failed parse ends the test here, since comparing a half-filled Location would say nothing.
  ASSERT_TRUE(records::ParseLocation(GetParam().text, l, error)) << error;
  EXPECT_EQ(l, GetParam().expected) << l.Describe();
  // What Describe gives reads back to the same location.
  Location again;
  // Describe has to restore what parsing took away: the host of the Ipv6 row is stored as ::1
  // without brackets, and a socket path holds plain slashes that came in as %2F.
  ASSERT_TRUE(records::ParseLocation(l.Describe(), again, error)) << error;
  EXPECT_EQ(again, l);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GoodLocation,
    ::testing::Values(
        GoodCase{"File", "/srv/lab/records.sqlite", File("/srv/lab/records.sqlite")},
        GoodCase{"SqliteScheme", "sqlite:/srv/lab/bench.db", File("/srv/lab/bench.db")},
        GoodCase{"Server", "postgresql://lab@db.lab.local/zrpov",
                 Pg("lab", "db.lab.local", 0, "zrpov")},
        GoodCase{"ShortScheme", "postgres://lab@db:5433/zrpov", Pg("lab", "db", 5433, "zrpov")},
        GoodCase{"NoUser", "postgresql://db/zrpov", Pg("", "db", 0, "zrpov")},
        GoodCase{"Ipv6", "postgresql://lab@[::1]:5432/zrpov", Pg("lab", "::1", 5432, "zrpov")},
        GoodCase{"SocketEncoded", "postgresql://lab@%2Fvar%2Frun%2Fpostgresql/zrpov",
                 Pg("lab", "/var/run/postgresql", 0, "zrpov")},
        GoodCase{"SocketQuery", "postgresql:///zrpov?host=/run/pg&port=5999&user=lab",
                 Pg("lab", "/run/pg", 5999, "zrpov")},
        GoodCase{"EncodedNames", "postgresql://%D0%BB%D0%B0%D0%B1@db/%D0%B7",
                 Pg("лаб", "db", 0, "з")}),
    [](const auto& p) { return std::string(p.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  const char* message;  // part of the one-line error
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadLocation : public ::testing::TestWithParam<BadCase> {};

// The error must contain the row's `message`, stay on one line and not hold the password. The rows
// with %3A show that a colon is looked for after decoding, and EmptyPassword that the colon alone
// is enough to refuse.
TEST_P(BadLocation, IsRefusedWithoutRepeatingIt) {
  Location l;
  std::string error;
  EXPECT_FALSE(records::ParseLocation(GetParam().text, l, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  // Rows without this word pass here trivially; it matters for those that carry a password.
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << "the password shows: " << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadLocation,
    ::testing::Values(
        BadCase{"PasswordInUser", "postgresql://lab:s3cret@db/zrpov", "PGPASSWORD"},
        BadCase{"EmptyPassword", "postgresql://lab:@db/zrpov", "PGPASSWORD"},
        BadCase{"PasswordParameter", "postgresql://lab@db/zrpov?password=s3cret", "~/.pgpass"},
        BadCase{"EncodedColonInUser", "postgresql://lab%3As3cret@db/zrpov", "PGPASSWORD"},
        BadCase{"ColonInUserParameter", "postgresql:///zrpov?host=/run/pg&user=lab%3As3cret",
                "PGPASSWORD"},
        BadCase{"BadPort", "postgresql://lab@db:54x/zrpov", "bad port"},
        BadCase{"PortTooHigh", "postgresql://lab@db:70000/zrpov", "bad port"},
        BadCase{"UnknownParameter", "postgresql://lab@db/zrpov?sslmode=require", "sslmode"},
        BadCase{"BadEncoding", "postgresql://lab@db/z%4", "percent-encoding"},
        BadCase{"OtherScheme", "mysql://lab@db/zrpov", "unknown kind"},
        BadCase{"Empty", "", "no database file"}),
    [](const auto& p) { return std::string(p.param.name); });

// Sets an environment variable for the test's duration.
class Env {
 public:
  // A null `value` removes the variable for the duration. The old value is copied before the
  // change, because setenv or unsetenv may invalidate the pointer that getenv returned.
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Runs on an early return from a failed assertion too, so later tests in the process see the
  // former environment.
  ~Env() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the object; the string literals used here do.
  const char* name_;
  // Empty when the variable was unset, which differs from set to an empty string: the destructor
  // unsets it in the first case and sets it in the second.
  std::optional<std::string> old_;
};

// A relative file is the working directory's, named by its whole path: two runs in two
// folders with the same --records= keep two databases, and so two spools.
TEST(RelativeFile, IsTheWorkingDirectorysAsAnAbsolutePath) {
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the results are checked.
  const std::filesystem::path old = std::filesystem::current_path();
  std::vector<Location> read;
  for (const char* folder : {"/tmp", "/"}) {
    std::filesystem::current_path(folder);
    Location l;
    std::string error;
    // EXPECT and not ASSERT: an early return would leave the process in the other folder, and the
    // loop must add two entries for the indexing below.
    EXPECT_TRUE(records::ParseLocation("sqlite:lab/../records.sqlite", l, error)) << error;
    read.push_back(l);
  }
  std::filesystem::current_path(old);
  // The `lab/..` part is folded away: from /tmp, lab/../records.sqlite becomes
  // /tmp/records.sqlite.
  EXPECT_EQ(read[0].path, "/tmp/records.sqlite");
  EXPECT_EQ(read[1].path, "/records.sqlite");
  EXPECT_NE(read[0].Describe(), read[1].Describe());
}

TEST(DataFolder, FollowsXdgDataHomeThenHome) {
  // Both variables start out unset whatever the machine has. The plain setenv and unsetenv calls
  // below need no clean-up of their own, as these two objects restore the old values at the end.
  Env data("XDG_DATA_HOME", nullptr), home("HOME", nullptr);
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  ::setenv("HOME", "/home/technician", 1);
  EXPECT_EQ(records::DataFolder(), "/data/home/zrpov");
  EXPECT_EQ(records::DefaultLocation().path, "/data/home/zrpov/records.sqlite");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  // The fallback adds .local/share below HOME, a part that an absolute XDG_DATA_HOME does not get.
  EXPECT_EQ(records::DataFolder(), "/home/technician/.local/share/zrpov");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(records::DataFolder(), "");
  // With no folder the path stays empty, rather than becoming a bare records.sqlite that would
  // land in the working directory.
  EXPECT_EQ(records::DefaultLocation().path, "");
}

}  // namespace
