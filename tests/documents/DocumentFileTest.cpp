// SPDX-License-Identifier: GPL-3.0-or-later
// Where an export of several files goes: the names numbered before the extension, and no file
// written when one of them may not be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/documents/DocumentFile.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

struct NamesCase {
  std::string path;
  std::size_t count;
  std::vector<std::string> names;
};

TEST(NumberedPaths, OneFileKeepsItsNameSeveralAreNumberedBeforeTheExtension) {
  const NamesCase kNames[] = {
      {"upload.xml", 1, {"upload.xml"}},
      {"upload.xml", 3, {"upload-1.xml", "upload-2.xml", "upload-3.xml"}},
      {"out/Поверки 2026.xml", 2, {"out/Поверки 2026-1.xml", "out/Поверки 2026-2.xml"}},
      {"upload", 2, {"upload-1", "upload-2"}},
      {"a.b/upload", 2, {"a.b/upload-1", "a.b/upload-2"}},  // the folder's dot is no extension
      {".upload", 2, {".upload-1", ".upload-2"}},           // nor a hidden file's
      {"upload.tar.xml", 2, {"upload.tar-1.xml", "upload.tar-2.xml"}},
  };
  for (const NamesCase& c : kNames)
    EXPECT_EQ(records::NumberedPaths(c.path, c.count), c.names) << c.path << " × " << c.count;
}

TEST(WriteNumberedFiles, WritesEveryPartOrNoneWhenALaterOneMayNotBeWritten) {
  test::TempFolder folder;
  const std::string path = folder.File("upload.xml");
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(records::WriteNumberedFiles(path, {"a", "b"}, written, error)) << error;
  EXPECT_EQ(written, records::NumberedPaths(path, 2));
  EXPECT_EQ(test::ReadFile(folder.File("upload-2.xml")), "b");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A read-only second file is found before the first is replaced.
  std::filesystem::permissions(folder.File("upload-2.xml"), std::filesystem::perms::owner_read);
  EXPECT_FALSE(records::WriteNumberedFiles(path, {"x", "y", "z"}, written, error));
  EXPECT_TRUE(written.empty());
  EXPECT_NE(error.find("upload-2.xml"), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(folder.File("upload-1.xml")), "a");
  EXPECT_FALSE(std::filesystem::exists(folder.File("upload-3.xml")));
}

}  // namespace
