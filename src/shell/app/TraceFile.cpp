// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/TraceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Opens an output file without harming an input that the same path may lead to. Files are compared
// by device and inode, not by spelling, so that links and relative paths do not hide a match.
// Open() compares twice: by path before anything can be created, then through the descriptor,
// which stays with the same file whatever happens to the path. The file is emptied only after
// that, and file_ owns the stream until the destructor closes it.
constexpr const char* kPortFile = "COMData";

// Where a path leads: the file itself when it exists, else the folder it would be made in and
// the name it would get there.
struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty when the file exists
  bool operator==(const Place&) const = default;
};

// A missing "out/trace.txt" gives the inode of "out" and the name "trace.txt"; a bare name is
// looked up in "." and "/trace.txt" in "/". No place when stat fails with anything but ENOENT, or
// fails for the folder too.
std::optional<Place> PlaceOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return Place{st.st_dev, st.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return Place{st.st_dev, st.st_ino, name};
}

// An unknown place matches nothing, not even another unknown one.
bool SamePlace(const std::optional<Place>& a, const std::optional<Place>& b) {
  return a && b && *a == *b;
}

}  // namespace

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string TraceFile::Open(const std::string& path,
                            const std::vector<std::string>& profile_paths) {
  const std::string quoted = "the trace file '" + path + "'";
  std::vector<std::optional<Place>> profiles;
  for (const std::string& profile : profile_paths)
    if (!profile.empty()) profiles.push_back(PlaceOf(profile));
  const std::optional<Place> port_file = PlaceOf(kPortFile);
  auto refusal = [&](const std::optional<Place>& place) -> std::string {
    for (const std::optional<Place>& profile : profiles)
      if (SamePlace(place, profile)) return quoted + " is the profile: choose another file";
    if (SamePlace(place, port_file))
      return quoted + " is the port file COMData: choose another file";
    return "";
  };
  // Comes before open, since O_CREAT would already make a missing COMData.
  if (std::string r = refusal(PlaceOf(path)); !r.empty()) return r;

  // Not truncated yet: the file is checked again through the descriptor first.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved because the stat below may overwrite errno.
    const int error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      return "cannot write " + quoted + ": a FIFO that nobody reads";
    return "cannot write " + quoted + ": " + std::strerror(error);
  }
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0)
    problem = "cannot write " + quoted + ": " + std::strerror(errno);
  else
    problem = refusal(Place{st.st_dev, st.st_ino, {}});
  // A pipe's reader may be slow: the trace then waits for it rather than losing lines.
  if (problem.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    problem = "cannot write " + quoted + ": " + std::strerror(errno);
  // Pipes and devices are left alone: only a regular file has old contents to cut.
  if (problem.empty() && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
    problem = "cannot write " + quoted + ": " + std::strerror(errno);
  if (problem.empty() && (file_ = ::fdopen(fd, "w")) == nullptr)
    problem = "cannot write " + quoted + ": " + std::strerror(errno);
  // Only a failed Open() closes fd here: after fdopen it belongs to file_.
  if (!problem.empty()) ::close(fd);
  return problem;
}
