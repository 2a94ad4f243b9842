// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov as a process when things go wrong around its records: a database file another program
// holds locked, a full disk, a settings file that would lose or spoil the record, commands that
// only read given a database that is not there, permissions taken away and given back, a
// relative database path, outputs that are no regular files. After each fault, `zrpov records
// list` shows what the test expects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "records/FaultsFixture.h"
#include "support/Child.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A small file system of its own (tmpfs, mounted as root), removed at the end; Mounted() false
// when it cannot be had.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::geteuid() == 0 && test::RunProgram({"mount", "-t", "tmpfs", "-o",
                                                     std::string("size=") + size, "tmpfs", folder})
                                           .status == 0;
  }
  ~SmallDisk() {
    if (mounted_) test::RunProgram({"umount", "-l", folder_});
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Fills the file system of `folder` with the file `name` until no byte more fits.
void Fill(const std::string& folder, const std::string& name) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  const std::string block(4096, 'x');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// The files under `folder` and their sizes, "name:size" each (none when there is no folder).
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file())
      files.push_back(e.path().filename().string() + ":" + std::to_string(e.file_size()));
  return files;
}

// A run in virtual time while another program holds the file's write lock: the database's wait
// is outside virtual time, the run ends normally, its record waits in the spool, and the next run
// writes it.
TEST_F(Faults, AFastRunEndsNormallyWhileAnotherProgramHoldsTheWriteLock) {
  const std::string run = "--headless --simulate --fast --stages=none";
  ASSERT_EQ(Zrpov(run).status, 0);
  WriteLock lock(Database());
  ASSERT_TRUE(lock.Held());
  test::ProgramOutcome locked = Zrpov(run);
  EXPECT_EQ(locked.status, 0) << locked.err;
  EXPECT_EQ(locked.signal, 0) << locked.err;
  EXPECT_EQ(locked.out, Zrpov(run + " --no-record").out);
  const std::vector<std::string> err = Lines(locked.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "record: spooled");
  EXPECT_NE(locked.err.find("database is locked"), std::string::npos) << locked.err;
  test::ProgramOutcome waiting = Zrpov("records list");
  EXPECT_EQ(waiting.err.rfind("zrpov: records: 2 writes wait in the spool ", 0), 0u) << waiting.err;
  lock.Release();

  test::ProgramOutcome back = Zrpov(run);
  EXPECT_EQ(back.err,
            "zrpov: records: 2 writes kept in the spool reached the database\n"
            "record: 3 started\nrecord: 3\n");
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"3 no-conclusion", "2 no-conclusion", "1 no-conclusion"}));
  EXPECT_EQ(Zrpov("records list").err, "") << "nothing waits any more";
}

// A full disk takes neither the database nor the spool: the run says its record is lost, with
// the reason, and ends with status 3; nothing half-written is left to be skipped later. Once
// there is room again, the next run is recorded.
TEST_F(Faults, ARecordThatNoDiskTakesIsSaidToBeLost) {
  SmallDisk disk(folder_.File("data"), "256k");
  if (!disk.Mounted()) GTEST_SKIP() << "a small file system of its own needs root (mount)";
  Fill(folder_.File("data"), "filler");
  test::ProgramOutcome full = Zrpov("--headless --simulate --fast --stages=none");
  EXPECT_EQ(full.status, 3) << "an output not written whole: " << full.err;
  EXPECT_EQ(full.out, Zrpov("--headless --simulate --fast --stages=none --no-record").out);
  const std::vector<std::string> err = Lines(full.err);
  ASSERT_EQ(err.size(), 3u) << full.err;
  EXPECT_EQ(err.back(), "record: lost");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(err[i].find("No space left on device (the record is lost)"), std::string::npos)
        << err[i];
  }
  for (const std::string& file : FilesIn(folder_.File("data/zrpov/spool")))
    ADD_FAILURE() << "left in the spool: " << file;

  fs::remove(folder_.File("data/filler"));
  test::ProgramOutcome room = Zrpov("--headless --simulate --fast --stages=none");
  EXPECT_EQ(room.status, 0) << room.err;
  EXPECT_EQ(room.err, "record: 1 started\nrecord: 1\n");
  EXPECT_EQ(Listed(), std::vector<std::string>{"1 no-conclusion"});
}

// A settings file whose database would lose the record, or whose laboratory data would spoil
// it: the run is refused before anything starts, with one line and status 2, in every mode that
// records; --no-record runs.
TEST_F(Faults, ASettingsFileThatWouldLoseOrSpoilTheRecordRefusesTheRun) {
  const struct {
    const char* name;
    std::string settings;
    const char* problem;
  } cases[] = {
      {"OtherDatabase", "[records]\ndatabase=mysql://u@h/db\n", "unknown kind of database"},
      {"Password", "[records]\ndatabase=postgresql://u:s3cret@h/db\n", "PGPASSWORD"},
      {"EncodedPassword", "[records]\ndatabase=postgresql://u%3As3cret@h/db\n", "PGPASSWORD"},
      {"Humidity", "[run]\nhumidity=-1e308\n", "humidity: -1e+308 % is out of range (0 to 100)"},
      {"LongOwner", std::string("[run]\nowner=").append(10000, 'x').append("\n"),
       "owner: is longer than 200 characters"},
      {"ControlCharacter", "[laboratory]\nverifier=\"Иванов\\x1b[2JИ. И.\"\n",
       "verifier: holds a control character"},
  };
  for (const auto& c : cases) {
    WriteSettings(c.settings);
    for (const char* run :
         {"--headless --simulate --fast", "--headless --simulate --fast --ports=1,2"}) {
      test::ProgramOutcome o = Zrpov(run);
      EXPECT_EQ(o.status, 2) << c.name << ", " << run << ": " << o.err;
      EXPECT_EQ(o.out, "") << c.name;
      EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
      EXPECT_NE(o.err.find(c.problem), std::string::npos) << c.name << ": " << o.err;
      EXPECT_EQ(o.err.find("s3cret"), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find("secret"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(folder_.File("data"))) << c.name << ": nothing was written";
    EXPECT_EQ(Zrpov("--headless --simulate --fast --stages=none --no-record").status, 0) << c.name;
  }
}

// The commands that only read make no database, folder or journal file where there was none.
TEST_F(Faults, CommandsThatReadCreateNothing) {
  fs::create_directory("empty");
  std::ofstream("empty/zero.sqlite").close();
  const struct {
    std::string records;
    std::string error;
  } places[] = {
      {"garbage", "zrpov: no records database " + folder_.File("garbage")},
      {folder_.File("x/new/folder/x.sqlite"), "zrpov: no records database "},
      {"/dev/null", "zrpov: /dev/null is not a records database (not a regular file)"},
      {"empty/zero.sqlite", "it holds no records (no zrpov tables)"},
  };
  for (const auto& p : places) {
    for (const char* command : {"records list", "records show 1", "records protocol 1 --out=p.pdf",
                                "records export --format=csv --out=e.csv"}) {
      test::ProgramOutcome o = Zrpov(command, "--records=" + p.records);
      EXPECT_EQ(o.status, 1) << command << " " << p.records;
      EXPECT_NE(o.err.find(p.error), std::string::npos) << command << ": " << o.err;
      EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    }
  }
  EXPECT_FALSE(fs::exists("garbage"));
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("/dev/null-journal"));
  EXPECT_FALSE(fs::exists("/dev/null-wal"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(FilesIn("empty"), std::vector<std::string>{"zero.sqlite:0"});
  EXPECT_FALSE(fs::exists("p.pdf") || fs::exists("e.csv"));
  EXPECT_FALSE(fs::exists(folder_.File("data")));
}

// The program for a user whom permissions stop (root is not stopped by them): its own argv
// prefix, and a test folder it may use; empty when neither runuser nor setpriv is there.
std::vector<std::string> AsUnprivilegedUser(const std::string& folder) {
  if (::geteuid() != 0) return {"env"};
  for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(setpriv, X_OK) == 0) {
      test::RunProgram({"chown", "-R", "nobody:", folder});
      return {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env"};
    }
  return {};
}

// The database file made read-only leaves SQLite's side files read-only too; once the file is
// writable again, the next run mends them and writes what waited. `records list` says what
// waits meanwhile.
TEST_F(Faults, WritesGoOnOnceTheDatabaseIsWritableAgain) {
  const std::vector<std::string> as_user = AsUnprivilegedUser(folder_.Path().string());
  if (as_user.empty()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  auto zrpov = [&](const std::string& args) {
    std::vector<std::string> argv = as_user;
    for (const std::string& e : Env()) argv.push_back(e);
    argv.push_back(ZRPOV_BINARY);
    for (const std::string& w : Words(args)) argv.push_back(w);
    return test::RunProgram(argv);
  };
  const std::string run = "--headless --simulate --fast --stages=none";
  ASSERT_EQ(zrpov(run).status, 0);
  fs::permissions(Database(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  test::ProgramOutcome refused = zrpov(run);
  EXPECT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.err.find("\nrecord: spooled\n"), std::string::npos) << refused.err;
  fs::permissions(Database(), fs::perms::owner_write, fs::perm_options::add);

  test::ProgramOutcome waiting = zrpov("records list");
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_EQ(waiting.err.rfind("zrpov: records: 2 writes wait in the spool ", 0), 0u) << waiting.err;
  EXPECT_EQ(Lines(waiting.out).size(), 2u) << waiting.out;
  test::ProgramOutcome back = zrpov(run);
  EXPECT_EQ(back.err,
            "zrpov: records: 2 writes kept in the spool reached the database\n"
            "record: 3 started\nrecord: 3\n");
  test::ProgramOutcome list = zrpov("records list");
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(Lines(list.out).size(), 4u) << list.out;
}

// The same relative --records in two folders names two databases: what one run kept in the
// spool goes to its own database, never into the other folder's.
TEST_F(Faults, ARelativeDatabaseIsTheFolderOfItsRun) {
  for (const char* dir : {"a", "b"}) fs::create_directory(dir);
  fs::create_directory("a/rel.sqlite");  // no database can be made there
  auto run_in = [&](const char* dir, const std::string& args) {
    std::vector<std::string> argv = {ZRPOV_BINARY};
    for (const std::string& w : Words(args)) argv.push_back(w);
    return test::RunProgram(argv, {.env = Env(), .dir = folder_.File(dir)});
  };
  const std::string run = "--headless --simulate --fast --stages=none --records=rel.sqlite";
  test::ProgramOutcome away = run_in("a", run);
  EXPECT_NE(away.err.find("\nrecord: spooled\n"), std::string::npos) << away.err;
  test::ProgramOutcome other = run_in("b", run);
  EXPECT_EQ(other.err, "record: 1 started\nrecord: 1\n") << "a's record stays a's";
  EXPECT_EQ(Listed("--records=b/rel.sqlite"), std::vector<std::string>{"1 no-conclusion"});

  fs::remove("a/rel.sqlite");
  test::ProgramOutcome back = run_in("a", run);
  EXPECT_EQ(back.err,
            "zrpov: records: 2 writes kept in the spool reached the database\n"
            "record: 2 started\nrecord: 2\n");
  EXPECT_EQ(Listed("--records=a/rel.sqlite"),
            (std::vector<std::string>{"2 no-conclusion", "1 no-conclusion"}));
  EXPECT_EQ(Listed("--records=b/rel.sqlite"), std::vector<std::string>{"1 no-conclusion"});
}

// A headless run's stage limit stops the run: its record says so, not that the operator did.
TEST_F(Faults, TheStageLimitIsNamedInTheRecord) {
  test::ProgramOutcome o = Zrpov("--headless --simulate --fast --stages=zero --stage-limit=30");
  EXPECT_EQ(o.status, 1) << o.err;
  const std::string shown = Zrpov("records show 1").out;
  EXPECT_NE(shown.find("Итог: отменена\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Отменена: да, по пределу времени этапа (--stage-limit)\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(Listed(), std::vector<std::string>{"1 cancelled"});
}

// A document goes to a new or a regular file; a device, a FIFO, a folder or a read-only file is
// refused before anything is written, and stays as it was.
TEST_F(Faults, DocumentsAreWrittenOnlyToRegularFiles) {
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=none").status, 0);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_directory("folder");
  std::ofstream("kept.pdf") << "the laboratory's own file";
  fs::permissions("kept.pdf", fs::perms::owner_read | fs::perms::group_read);
  // As root, a device node of the test's own stands for /dev/full (the real one stays out of
  // reach of a fault); otherwise /dev/full itself, which the test cannot replace.
  std::string device = "/dev/full";
  if (::geteuid() == 0 && ::mknod("full", S_IFCHR | 0666, ::makedev(1, 7)) == 0) device = "full";
  const char* not_regular =
      " is not a regular file (a device, a FIFO or a folder is never written over)";
  const struct {
    std::string out;
    const char* error;
  } targets[] = {
      {device, not_regular},
      {"fifo", not_regular},
      {"folder", not_regular},
      {"kept.pdf", " is read-only: it is not replaced"},
  };
  for (const auto& t : targets) {
    for (const char* command :
         {"records protocol 1 --out=", "records export --format=csv --out="}) {
      test::ProgramOutcome o = Zrpov(command + t.out);
      EXPECT_EQ(o.status, 2) << command << t.out << ": " << o.err;
      EXPECT_EQ(o.err, "zrpov: --out: " + t.out + t.error + "\n");
    }
  }
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_EQ(FilesIn("folder"), std::vector<std::string>{});
  std::ifstream kept("kept.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the laboratory's own file");
  EXPECT_EQ(Listed(), std::vector<std::string>{"1 no-conclusion"});
}

// A serial number above 2^31 - 1 is stored whole and found by the filter; a record id that is
// no id is a usage error of its own.
TEST_F(Faults, SerialNumbersTakeAllThirtyTwoBits) {
  std::ofstream("high.profile") << "settings[24]=0xFF\nsettings[25]=0xBC\nsettings[26]=0x61\n"
                                   "settings[27]=0x4E\n";  // 4290535758
  ASSERT_EQ(Zrpov("--headless --simulate=high.profile --fast --stages=none").status, 0);
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=none").status, 0);
  EXPECT_EQ(Listed("--serial=4290535758"), std::vector<std::string>{"1 no-conclusion"});
  test::ProgramOutcome o = Zrpov("records show -1");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "zrpov: bad record id '-1'\n");
}

}  // namespace
}  // namespace records_test
