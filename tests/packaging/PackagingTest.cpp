// SPDX-License-Identifier: GPL-3.0-or-later
// The staged install (the fixture installs the build tree with DESTDIR): every file where the
// desktop, man and the program itself look for it, and the staged program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kStage = ZRPOV_DESTDIR ZRPOV_INSTALL_PREFIX;
const std::string kBinary = kStage + "/" ZRPOV_BINDIR "/zrpov";
const std::string kData = ZRPOV_DATADIR;
const std::string kManPage = kStage + "/" ZRPOV_MANDIR "/man1/zrpov.1.gz";
const std::string kDesktopEntry = kStage + "/" ZRPOV_DATADIR "/applications/zrpov.desktop";

using Outcome = test::ProgramOutcome;
using test::RunProgram;

// A PNG's size from its header chunk; {0, 0} when the file is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
  std::string bytes = test::ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

std::set<std::string> LongOptions(const std::string& text) {
  static const std::regex option("--[a-z][a-z-]*[a-z]");
  std::set<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
    found.insert(i->str());
  return found;
}

// --- The files ---

struct InstalledFile {
  std::string path;  // below the prefix
  bool executable;
  int png_size;  // 0: not a PNG
};

std::vector<InstalledFile> ExpectedFiles() {
  std::vector<InstalledFile> files = {
      {ZRPOV_BINDIR "/zrpov", true, 0},
      {kData + "/zrpov/help/ZR_HELP_PROJECT.html", false, 0},
      {kData + "/applications/zrpov.desktop", false, 0},
      {kData + "/icons/hicolor/scalable/apps/zrpov.svg", false, 0},
      {ZRPOV_MANDIR "/man1/zrpov.1.gz", false, 0},
      {ZRPOV_DOCDIR "/copyright", false, 0},
      {ZRPOV_DOCDIR "/changelog.Debian.gz", false, 0},
  };
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    files.push_back({kData + "/icons/hicolor/" + dir + "/apps/zrpov.png", false, size});
  }
  return files;
}

TEST(StagedInstall, PutsEachFileInItsPlace) {
  for (const InstalledFile& f : ExpectedFiles()) {
    SCOPED_TRACE(f.path);
    fs::path path = kStage + "/" + f.path;
    ASSERT_TRUE(fs::is_regular_file(path));
    bool executable = (fs::status(path).permissions() & fs::perms::others_exec) != fs::perms::none;
    EXPECT_EQ(executable, f.executable);
    if (f.png_size != 0) {
      EXPECT_EQ(PngSize(path), std::make_pair(f.png_size, f.png_size));
    }
  }
}

TEST(StagedInstall, InstallsNothingElse) {
  std::set<std::string> expected;
  for (const InstalledFile& f : ExpectedFiles()) expected.insert(f.path);
  for (const auto& entry : fs::recursive_directory_iterator(kStage)) {
    if (entry.is_directory()) continue;
    std::string path = fs::relative(entry.path(), kStage).string();
    EXPECT_TRUE(expected.count(path)) << "unexpected file " << path;
  }
}

// The program opens one absolute path compiled in; a package build must point it at the copy
// it installs, a development build at the build tree's copy.
TEST(StagedInstall, HelpFileIsWhereTheProgramLooks) {
  const std::string compiled = ZRPOV_HELP_FILE_PATH;
  std::string looked_at;
  if (ZRPOV_PACKAGE_BUILD) {
    EXPECT_EQ(compiled, ZRPOV_INSTALL_PREFIX "/" + kData + "/zrpov/help/ZR_HELP_PROJECT.html");
    looked_at = ZRPOV_DESTDIR + compiled;
  } else {
    EXPECT_EQ(compiled, ZRPOV_BUILD_HELP_FILE);
    looked_at = compiled;
  }
  EXPECT_NE(test::ReadFile(kBinary).find(compiled + '\0'), std::string::npos)
      << "the staged program does not hold " << compiled;
  std::string help = test::ReadFile(looked_at);
  EXPECT_EQ(help, test::ReadFile(ZRPOV_HELP_SOURCE)) << looked_at;
  EXPECT_NE(help.find("<a name=\"context-1\">"), std::string::npos);
}

// The licence in Debian's machine-readable format, naming the text the repository carries.
TEST(StagedInstall, CopyrightFileIsMachineReadable) {
  const std::string copyright = test::ReadFile(kStage + "/" ZRPOV_DOCDIR "/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);
  EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos);
  EXPECT_NE(copyright.find("\"/usr/share/common-licenses/GPL-3\""), std::string::npos);
  const std::string common = test::ReadFile("/usr/share/common-licenses/GPL-3");
  if (common.empty()) GTEST_SKIP() << "no /usr/share/common-licenses/GPL-3 here";
  EXPECT_EQ(test::ReadFile(ZRPOV_SOURCE_DIR "/LICENSE"), common);
}

// The package's changelog parses as one, for the package's version, by its maintainer.
TEST(StagedInstall, ChangelogNamesTheVersionAndTheMaintainer) {
  Outcome o =
      RunProgram({"dpkg-parsechangelog", "-l", kStage + "/" ZRPOV_DOCDIR "/changelog.Debian.gz"});
  if (!o.started) GTEST_SKIP() << "dpkg-parsechangelog is missing";
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string fields = "\n" + o.out;
  for (const std::string field :
       {"Source: zrpov", "Version: " ZRPOV_VERSION "-1", "Maintainer: " ZRPOV_MAINTAINER})
    EXPECT_NE(fields.find("\n" + field + "\n"), std::string::npos) << field << " in\n" << o.out;
}

// --- The staged program ---

std::string LastLine(const std::string& text) {
  std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// The run is recorded, too: the installed program finds its database driver.
TEST(StagedProgram, VerifiesTheSimulatedMeterHeadless) {
  test::ScratchDir dir;
  const std::string here = fs::current_path().string();
  Outcome o = RunProgram(
      {kBinary, "--headless", "--simulate", "--fast", "--stages=none"},
      {.env = {"XDG_DATA_HOME=" + here + "/data", "XDG_CONFIG_HOME=" + here + "/config"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastLine(o.out), "result: link=passed zero=not-run time=not-run");
#ifdef ZRPOV_WITH_RECORDS
  EXPECT_EQ(o.err, "record: 1 started\nrecord: 1\n");
  EXPECT_TRUE(fs::is_regular_file(here + "/data/zrpov/records.sqlite"));
#else
  EXPECT_EQ(o.err, "");
#endif
}

TEST(StagedProgram, PrintsItsVersion) {
  Outcome o = RunProgram({kBinary, "--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "zrpov " ZRPOV_VERSION "\n");
  EXPECT_EQ(o.err, "");
}

// --- Desktop entry and manual page ---

TEST(DesktopEntry, PassesTheValidator) {
  Outcome o = RunProgram({"desktop-file-validate", kDesktopEntry});
  if (!o.started) GTEST_SKIP() << "desktop-file-validate is missing";
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
}

// The menu starts the program by name from PATH and shows the icon by theme name.
TEST(DesktopEntry, NamesTheInstalledProgramAndIcon) {
  std::string entry = test::ReadFile(kDesktopEntry);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nExec=([^ \n]+)")));
  EXPECT_TRUE(fs::is_regular_file(kStage + "/" ZRPOV_BINDIR "/" + m[1].str())) << m[1];
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nIcon=([^\n]+)")));
  const std::string icons = kStage + "/" + kData + "/icons/hicolor/";
  EXPECT_TRUE(fs::is_regular_file(icons + "scalable/apps/" + m[1].str() + ".svg")) << m[1];
  // The icon theme falls back to hicolor's 48x48 where no other size fits.
  EXPECT_TRUE(fs::is_regular_file(icons + "48x48/apps/" + m[1].str() + ".png")) << m[1];
}

TEST(ManPage, RendersWithoutWarnings) {
  Outcome o =
      RunProgram({"man", "--warnings", "-l", kManPage}, {.env = {"LC_ALL=C.UTF-8", "MANWIDTH=80"}});
  if (!o.started) GTEST_SKIP() << "man is missing";
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("zrpov - verify ZR-100 flow meters"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Поверка"), std::string::npos);
}

// --help and the manual describe the same options, and the manual names the compiled help path.
TEST(ManPage, AgreesWithTheProgram) {
  Outcome man = RunProgram({"gzip", "-dc", kManPage});
  ASSERT_EQ(man.status, 0) << man.err;
  // Minus signs as plain hyphens, and without the break points of a long path.
  std::string source = std::regex_replace(man.out, std::regex(R"(\\-)"), "-");
  source = std::regex_replace(source, std::regex(R"(\\:)"), "");
  Outcome help = RunProgram({kBinary, "--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(LongOptions(source), LongOptions(help.out));
  EXPECT_NE(source.find(".TH ZRPOV 1 \"\" \"zrpov " ZRPOV_VERSION "\""), std::string::npos);
  EXPECT_NE(source.find("\n.I " ZRPOV_HELP_FILE_PATH "\n"), std::string::npos);
}

}  // namespace
