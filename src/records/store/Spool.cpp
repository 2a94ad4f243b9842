// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Spool.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/qt_text/QtText.h"
#include "records/store/RecordJson.h"

namespace records {

namespace {

using qt_text::Q;
using qt_text::S;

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

bool Decode(const QByteArray& bytes, SpooledWrite& w) {
  QJsonParseError error{};
  const QJsonDocument d = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !d.isObject()) return false;
  const QJsonObject o = d.object();
  w = SpooledWrite{};
  if (!RecordFromJson(S(o["record"]), w.record)) return false;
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
  return !c.uid.empty();
}

}  // namespace

Spool::Spool(const std::string& data_folder, const Location& location) {
  const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(location.Describe()),
                                                  QCryptographicHash::Sha1)
                             .toHex()
                             .left(16);
  folder_ = data_folder + "/spool/" + key.toStdString();
}

bool Spool::Keep(const SpooledWrite& write, std::string& error) {
  if (!QDir().mkpath(Q(folder_))) {
    error = "cannot create the spool folder " + folder_;
    return false;
  }
  // Names sort in the order of writing, also across the programs of one bench; the sequence
  // is the process's, so that the recorders of a bench's meters never pick the same name.
  static std::atomic<std::uint64_t> sequence{0};
  char name[96];
  std::snprintf(name, sizeof name, "/%013lld-%07ld-%06llu.json",
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                static_cast<long>(::getpid()), static_cast<unsigned long long>(++sequence));
  QSaveFile file(Q(folder_ + name));
  if (!file.open(QIODevice::WriteOnly) || file.write(Encode(write)) < 0 || !file.commit()) {
    error =
        "cannot write the spool file " + folder_ + name + ": " + file.errorString().toStdString();
    return false;
  }
  return true;
}

std::vector<std::pair<std::string, SpooledWrite>> Spool::Pending() const {
  std::vector<std::pair<std::string, SpooledWrite>> pending;
  QDir dir(Q(folder_));
  for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    SpooledWrite w;
    if (file.open(QIODevice::ReadOnly) && Decode(file.readAll(), w))
      pending.emplace_back(dir.filePath(name).toStdString(), std::move(w));
  }
  return pending;
}

int Spool::Replay(Store& store, std::string& error) {
  int written = 0;
  for (auto& [path, w] : Pending()) {
    const bool ok = w.change ? store.AddVersion(w.record.uid, *w.change, error).has_value()
                             : store.Put(w.record, error);
    if (!ok) return written;
    Remove(path);
    ++written;
  }
  return written;
}

void Spool::Remove(const std::string& path) {
  QFile::remove(Q(path));
}

}  // namespace records
