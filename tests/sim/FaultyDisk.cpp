// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FaultyDisk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace sim {
namespace {

// Forwards SQLite's file operations to the default VFS and puts faults in at the WAL write lock.
// ShmLock asks Attempt about each try for that lock; Attempt counts it and compares the count with
// the fault that SetDiskFault stored. Sleep then reads g_busy_fault to decide whether a busy wait
// takes real time. The mutex guards the fault and the count together, while g_busy_fault is atomic
// because Sleep reads it without the mutex. InstallFaultyDisk has to run before a connection is
// opened, since a connection keeps the VFS it was opened with.
std::mutex g_mutex;
DatabaseFault g_fault;
// One count for the whole process: attempts from all connections and databases advance it
// together.
int g_attempts = 0;
// The last attempt met a made-up writer: the busy waits for it take no time. Real writers (the
// bench's other recorders) are waited for as always.
std::atomic<bool> g_busy_fault{false};

// Null until InstallFaultyDisk has run, which also uses it as the mark that the work is done.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps a pointer to a registered VFS, so this object must live as long as the process.
sqlite3_vfs g_vfs;

// The file as the real VFS made it, behind our methods.
struct File {
  // Must stay the first member: SQLite sees only a sqlite3_file, and Of casts that pointer back to
  // File.
  sqlite3_file base;
  bool full = false;  // this connection's transaction met the full disk
  // The real file's structure lies directly behind this one, in the room that szOsFile asks SQLite
  // for.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* Of(sqlite3_file* f) {
  return reinterpret_cast<File*>(f);
}

// Whether the write-lock attempt now meets the fault, and which.
DatabaseFault::Kind Attempt() {
  std::lock_guard lock(g_mutex);
  ++g_attempts;
  // With from 3 and count 2, attempts 3 and 4 meet the fault and attempt 5 does not. A count of 0
  // leaves the window open without end.
  const bool in_window = g_fault.kind != DatabaseFault::Kind::None && g_attempts >= g_fault.from &&
                         (g_fault.count == 0 || g_attempts < g_fault.from + g_fault.count);
  const DatabaseFault::Kind kind = in_window ? g_fault.kind : DatabaseFault::Kind::None;
  // Written on each attempt, also on one without a fault, so that a later wait for a real writer
  // takes its real time again.
  g_busy_fault = kind == DatabaseFault::Kind::Locked;
  return kind;
}

int Close(sqlite3_file* f) {
  int rc = Of(f)->real()->pMethods->xClose(Of(f)->real());
  return rc;
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return Of(f)->real()->pMethods->xRead(Of(f)->real(), b, n, o);
}
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (Of(f)->full) return SQLITE_FULL;
  return Of(f)->real()->pMethods->xWrite(Of(f)->real(), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) {
  return Of(f)->real()->pMethods->xTruncate(Of(f)->real(), s);
}
int Sync(sqlite3_file* f, int flags) {
  return Of(f)->real()->pMethods->xSync(Of(f)->real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) {
  return Of(f)->real()->pMethods->xFileSize(Of(f)->real(), s);
}
// The file locks pass through uncounted. Only a database in WAL mode reaches the faults, through
// ShmLock.
int Lock(sqlite3_file* f, int l) {
  return Of(f)->real()->pMethods->xLock(Of(f)->real(), l);
}
int Unlock(sqlite3_file* f, int l) {
  return Of(f)->real()->pMethods->xUnlock(Of(f)->real(), l);
}
int CheckReserved(sqlite3_file* f, int* r) {
  return Of(f)->real()->pMethods->xCheckReservedLock(Of(f)->real(), r);
}
int FileControl(sqlite3_file* f, int op, void* a) {
  return Of(f)->real()->pMethods->xFileControl(Of(f)->real(), op, a);
}
int SectorSize(sqlite3_file* f) {
  return Of(f)->real()->pMethods->xSectorSize(Of(f)->real());
}
int Characteristics(sqlite3_file* f) {
  return Of(f)->real()->pMethods->xDeviceCharacteristics(Of(f)->real());
}
int ShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
  return Of(f)->real()->pMethods->xShmMap(Of(f)->real(), i, s, e, p);
}
// The WAL's write lock is the first of the shared-memory locks.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  // Shared locks and the other lock slots fail this test and go straight to the real VFS without
  // being counted.
  const bool write_lock =
      offset == 0 && (flags & SQLITE_SHM_LOCK) != 0 && (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  if (write_lock) {
    switch (Attempt()) {
      case DatabaseFault::Kind::None:
        Of(f)->full = false;
        break;
      case DatabaseFault::Kind::Locked:
        // The real lock is never asked for, so there is nothing to give back. A retry by the busy
        // handler is a new attempt: with from 1 and count 2, two tries are refused and the third
        // reaches the real lock.
        return SQLITE_BUSY;
      case DatabaseFault::Kind::Away:
        // An I/O error is not a busy result, so SQLite reports it without calling the busy
        // handler.
        return SQLITE_IOERR_LOCK;
      case DatabaseFault::Kind::Full:
        Of(f)->full = true;
        break;
    }
  }
  const bool write_unlock =
      offset == 0 && (flags & SQLITE_SHM_UNLOCK) != 0 && (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  if (write_unlock) Of(f)->full = false;
  return Of(f)->real()->pMethods->xShmLock(Of(f)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Of(f)->real()->pMethods->xShmBarrier(Of(f)->real());
}
int ShmUnmap(sqlite3_file* f, int d) {
  return Of(f)->real()->pMethods->xShmUnmap(Of(f)->real(), d);
}

// The order is fixed by sqlite3_io_methods. Version 2 brings the shared-memory methods that WAL
// needs; the two null entries belong to version 3, and SQLite does not call them at this version.
const sqlite3_io_methods kMethods = {
    2,        Close,         Read,        Write,      Truncate,        Sync,   FileSize, Lock,
    Unlock,   CheckReserved, FileControl, SectorSize, Characteristics, ShmMap, ShmLock,  ShmBarrier,
    ShmUnmap, nullptr,       nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  File* file = Of(f);
  file->full = false;
  // SQLite calls xClose whenever pMethods is set, even after a failed open. It stays null until
  // the real file is open.
  file->base.pMethods = nullptr;
  int rc = g_real->xOpen(g_real, name, file->real(), flags, out_flags);
  if (rc == SQLITE_OK) file->base.pMethods = &kMethods;
  return rc;
}
// Here and below the real VFS gets its own structure as first argument, because its methods may
// look up their data in it.
int Delete(sqlite3_vfs*, const char* name, int sync) {
  return g_real->xDelete(g_real, name, sync);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
  return g_real->xDlOpen(g_real, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
  g_real->xDlError(g_real, n, out);
}
void (*DlSym(sqlite3_vfs*, void* h, const char* s))(void) {
  return g_real->xDlSym(g_real, h, s);
}
void DlClose(sqlite3_vfs*, void* h) {
  g_real->xDlClose(g_real, h);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
  return g_real->xRandomness(g_real, n, out);
}
// The busy handler counts the time-out in the waits it asks for: while another writer is made
// up, they pass at once.
int Sleep(sqlite3_vfs*, int us) {
  return g_busy_fault ? us : g_real->xSleep(g_real, us);
}
int CurrentTime(sqlite3_vfs*, double* t) {
  return g_real->xCurrentTime(g_real, t);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return g_real->xGetLastError(g_real, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
  return g_real->xCurrentTimeInt64(g_real, t);
}

}  // namespace

void InstallFaultyDisk() {
  if (g_real != nullptr) return;
  sqlite3_initialize();
  // Null asks for the default VFS. This must come before the registration below, or the wrapper
  // would find itself and forward to itself without end.
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = sqlite3_vfs{};
  g_vfs.iVersion = 2;
  // SQLite allocates this many bytes per file: our File and, behind it, the real VFS's own
  // structure.
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
  g_vfs.mxPathname = g_real->mxPathname;
  g_vfs.zName = "zrpov-sim-faulty-disk";
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xDlOpen = DlOpen;
  g_vfs.xDlError = DlError;
  g_vfs.xDlSym = DlSym;
  g_vfs.xDlClose = DlClose;
  g_vfs.xRandomness = Randomness;
  g_vfs.xSleep = Sleep;
  g_vfs.xCurrentTime = CurrentTime;
  g_vfs.xGetLastError = GetLastError;
  g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes this VFS the default, so connections that name no VFS go through it.
  sqlite3_vfs_register(&g_vfs, 1);
}

void SetDiskFault(const DatabaseFault& fault) {
  std::lock_guard lock(g_mutex);
  g_fault = fault;
  // The next write-lock attempt is number 1 again, and a fault with from 1 meets it.
  g_attempts = 0;
  g_busy_fault = false;
}

}  // namespace sim
