// SPDX-License-Identifier: GPL-3.0-or-later
// Where a document is written: a new file, or a regular file replaced only once the document is
// complete. Any thread; blocks for the file's I/O.
#pragma once

#include <QByteArray>
#include <string>

namespace records {

// Whether a document may go to `path`: a new file, or a regular file that is not read-only. A
// device, a FIFO or a folder is never replaced by a file, nor a file its owner made read-only
// (also for root, whom the permissions do not stop). False with `error` (naming the path)
// otherwise.
bool DocumentTargetUsable(const std::string& path, std::string& error);

// Writes `bytes` to `path`, replacing the file only once all is written; refused unless
// DocumentTargetUsable. False with `error`.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, std::string& error);

}  // namespace records
