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

}  // namespace records
