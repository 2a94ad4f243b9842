// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/DocumentFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <QString>

namespace records {

bool DocumentTargetUsable(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // a new file (the write says if it cannot be)
  if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file (a device, a FIFO or a folder is never written over)";
    return false;
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
    error = path + " is read-only: it is not replaced";
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string& error) {
  if (!DocumentTargetUsable(path, error)) return false;
  QSaveFile file(QString::fromStdString(path));
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return true;
  error = path + ": " + file.errorString().toStdString();
  return false;
}

std::vector<std::string> NumberedPaths(const std::string& path, std::size_t count) {
  if (count == 1) return {path};
  // The extension is the file name's own: a dot in a folder's name or at the name's start
  // (a hidden file) is none.
  const std::size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name) dot = path.size();
  std::vector<std::string> paths;
  for (std::size_t n = 1; n <= count; ++n)
    paths.push_back(path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot));
  return paths;
}

bool WriteNumberedFiles(const std::string& path, const std::vector<QByteArray>& parts,
                        std::vector<std::string>& written, std::string& error) {
  written.clear();
  const std::vector<std::string> paths = NumberedPaths(path, parts.size());
  // All or none where it can be told beforehand: a read-only third file is found before the
  // first is written.
  for (const std::string& p : paths)
    if (!DocumentTargetUsable(p, error)) return false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!WriteWholeFile(paths[i], parts[i], error)) return false;
    written.push_back(paths[i]);
  }
  return true;
}

}  // namespace records
