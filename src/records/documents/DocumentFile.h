// SPDX-License-Identifier: GPL-3.0-or-later
// Where a document is written: a new file, or a regular file replaced only once the document is
// complete. Any thread; blocks for the file's I/O.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <string>
#include <vector>

namespace records {

// Whether a document may go to `path`: a new file, or a regular file that is not read-only. A
// device, a FIFO or a folder is never replaced by a file, nor a file its owner made read-only
// (also for root, whom the permissions do not stop). False with `error` (naming the path)
// otherwise.
bool DocumentTargetUsable(const std::string& path, std::string& error);

// Writes `bytes` to `path`, replacing the file only once all is written; refused unless
// DocumentTargetUsable. False with `error`.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string& error);

// The files a document of `count` parts goes to: `path` itself for one part, else numbered
// before the name's extension ("upload.xml" -> "upload-1.xml", "upload-2.xml", ...; "upload" ->
// "upload-1", ...).
std::vector<std::string> NumberedPaths(const std::string& path, std::size_t count);

// Writes `parts` to NumberedPaths(path, parts.size()), each as WriteWholeFile does, after checking
// that every one of them may be written (DocumentTargetUsable). `written` gets the paths written,
// in order, also when a later one fails; false with `error` then.
bool WriteNumberedFiles(const std::string& path, const std::vector<QByteArray>& parts,
                        std::vector<std::string>& written, std::string& error);

}  // namespace records
