// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/qt_text/QtText.h"
#include "records/store/RecordJson.h"

namespace records {

namespace {

using qt_text::Q;
using qt_text::S;

// The record, laboratory data and result go in as JSON texts held in strings, so Decode hands each
// one unchanged to its own parser. The key "change_uid" alone tells a change from a first version,
// and "lab" and "result" are written only when the change sets them, so that an unset value reads
// back as unset.
QByteArray Encode(const SpooledWrite& w) {
  QJsonObject o{{"record", Q(RecordToJson(w.record))}};
  if (w.change) {
    o["change_uid"] = Q(w.change->uid);
    o["reason"] = Q(w.change->reason);
    if (w.change->lab) o["lab"] = Q(LabToJson(*w.change->lab));
    if (w.change->result) o["result"] = Q(ResultToJson(*w.change->result));
  }
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// False when the outer text, the record or a part of the change cannot be parsed. `w` may be
// partly filled by then, so a caller uses it only after true, as Pending() does.
bool Decode(const QByteArray& bytes, SpooledWrite& w) {
  QJsonParseError error{};
  const QJsonDocument d = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !d.isObject()) return false;
  const QJsonObject o = d.object();
  w = SpooledWrite{};
  if (!RecordFromJson(S(o["record"]), w.record)) return false;
  // Without a change the file stands for a Put, and the record alone is enough.
  if (!o.contains("change_uid")) return true;
  Change c;
  c.uid = S(o["change_uid"]);
  c.reason = S(o["reason"]);
  if (o.contains("lab")) {
    LabData lab;
    if (!LabFromJson(S(o["lab"]), lab)) return false;
    c.lab = lab;
  }
  if (o.contains("result")) {
    verification::VerificationRecord result;
    if (!ResultFromJson(S(o["result"]), result)) return false;
    c.result = result;
  }
  w.change = c;
  // A change without a uid is refused: the uid is what lets AddVersion recognise a change it has
  // written already.
  return !c.uid.empty();
}

}  // namespace

Spool::Spool(const std::string& data_folder, const Location& location) {
  // The first 16 hex digits of the hash make a short folder name free of slashes. The name depends
  // on the text of Describe() alone, so programs that describe a location alike share its spool.
  const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(location.Describe()),
                                                  QCryptographicHash::Sha1)
                             .toHex()
                             .left(16);
  folder_ = data_folder + "/spool/" + key.toStdString();
}

namespace {

// Writes `bytes` to a new file `path` whole and onto the disk: false with `error` otherwise,
// when nothing of it is left behind.
bool WriteSynced(const std::string& path, const QByteArray& bytes, std::string& error) {
  // O_EXCL makes an existing file of that name an error instead of overwriting it, and mode 0600
  // keeps the record readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return error = std::strerror(errno), false;
  const char* data = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  int failure = 0;
  // One write may take fewer bytes than asked: if 4096 of 10000 go, the next round starts at
  // offset 4096 with 5904 left. An interrupted call is tried again, and a return of 0 becomes EIO
  // so that the loop cannot spin.
  while (left > 0 && failure == 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // Closing can report a write error of its own; it counts only when no earlier failure has been
  // noted.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  ::unlink(path.c_str());
  error = std::strerror(failure);
  return false;
}

}  // namespace

bool Spool::Keep(const SpooledWrite& write, std::string& error) {
  if (!QDir().mkpath(Q(folder_))) {
    error = "cannot create the spool folder " + folder_;
    return false;
  }
  // Names sort in the order of writing, also across the programs of one bench; the sequence
  // is the process's, so that the recorders of a bench's meters never pick the same name.
  static std::atomic<std::uint64_t> sequence{0};
  // Zero padding makes the order of names the order of time: 1700000000000 ms, process 4242 and
  // sequence 3 give "1700000000000-0004242-000003.json".
  char name[96];
  std::snprintf(name, sizeof name, "%013lld-%07ld-%06llu.json",
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                static_cast<long>(::getpid()), static_cast<unsigned long long>(++sequence));
  const std::string path = folder_ + "/" + name;
  // Written under a name that Pending() never reads, and renamed once it is whole on the disk.
  const std::string part = folder_ + "/." + name + ".part";
  std::string why;
  if (!WriteSynced(part, Encode(write), why)) {
    error = "cannot write the spool file " + path + ": " + why;
    return false;
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot write the spool file " + path + ": " + std::strerror(errno);
    ::unlink(part.c_str());
    return false;
  }
  // The rename is on the disk only once the folder is.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dir >= 0 && ::fsync(dir) == 0;
  // The error code is taken before close, which may overwrite errno.
  const int failure = synced ? 0 : errno;
  if (dir >= 0) ::close(dir);
  if (!synced) {
    error = "cannot write the spool file " + path + ": " + std::strerror(failure);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// A folder that does not exist yet gives an empty list. A file that fails to read still gets an
// entry, with `problem` set and no `write`, so that Replay can set it aside.
std::vector<PendingWrite> Spool::Pending() const {
  std::vector<PendingWrite> pending;
  QDir dir(Q(folder_));
  for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
    PendingWrite p;
    p.path = dir.filePath(name).toStdString();
    QFile file(dir.filePath(name));
    SpooledWrite w;
    if (!file.open(QIODevice::ReadOnly)) {
      p.problem = file.errorString().toStdString();
    } else if (const QByteArray bytes = file.readAll(); bytes.isEmpty()) {
      p.problem = "the file is empty";
    } else if (!Decode(bytes, w)) {
      p.problem = "it does not hold a record";
    } else {
      p.write = std::move(w);
    }
    pending.push_back(std::move(p));
  }
  return pending;
}

int Spool::Count() const {
  return static_cast<int>(QDir(Q(folder_)).entryList({"*.json"}, QDir::Files).size());
}

int Spool::Replay(Store& store, std::string& error,
                  const std::function<void(const std::string&)>& unreadable) {
  int written = 0;
  for (PendingWrite& p : Pending()) {
    if (!p.write) {
      const std::string aside = p.path + ".unreadable";
      const bool moved = ::rename(p.path.c_str(), aside.c_str()) == 0;
      if (unreadable)
        unreadable("the spool file " + p.path + " cannot be read (" + p.problem + ")" +
                   (moved ? "; it is kept as " + aside : std::string()));
      if (!moved) return written;  // it would come first again: nothing after it goes
      continue;
    }
    SpooledWrite& w = *p.write;
    // The order of files matters here, because a change can be added only after the record it
    // names. If the second of three writes is refused, 1 is returned and the last two files stay
    // for the next call.
    const bool ok = w.change ? store.AddVersion(w.record.uid, *w.change, error).has_value()
                             : store.Put(w.record, error);
    if (!ok) return written;
    // Removed only after the store has taken the write. Should the program stop in between, the
    // same file is replayed later, and Put and AddVersion find its uid stored and add nothing
    // twice.
    Remove(p.path);
    ++written;
  }
  return written;
}

void Spool::Remove(const std::string& path) {
  QFile::remove(Q(path));
}

}  // namespace records
