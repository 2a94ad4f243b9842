// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of the test's own under the system's temporary directory, removed with everything in
// it at the end. Making it fails loudly: a test must never write where it did not mean to.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace test {

class TempFolder {
 public:
  // `prefix` begins the folder's name; six random characters end it. Throws
  // std::filesystem::filesystem_error when the folder cannot be made.
  explicit TempFolder(const std::string& prefix = "zrpov-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    path_ = pattern;
  }
  // Also when a test left the folder without write permission.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` (which may hold folders) in it.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test
