// SPDX-License-Identifier: GPL-3.0-or-later
// Another program that writes into the same SQLite file and keeps its write lock, for the tests
// of a database that is locked:
//   records_locker FILE
// opens the file, begins a write transaction (taking the write lock, waiting up to 10 s for
// it), prints "locked", holds the lock until a line or the end comes on standard input, then
// rolls back and exits 0. On a failure it prints the error on standard error and exits 1.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QCoreApplication app(argc, argv);
  bool locked = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locker");
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    QSqlQuery q(db);
    if (db.open() && q.exec("BEGIN IMMEDIATE")) {
      locked = true;
      std::printf("locked\n");
      std::fflush(stdout);
      std::string line;
      std::getline(std::cin, line);
      q.exec("ROLLBACK");
    } else {
      std::fprintf(stderr, "%s\n",
                   (db.isOpen() ? q.lastError() : db.lastError()).text().toLocal8Bit().constData());
    }
    db.close();
  }
  QSqlDatabase::removeDatabase("locker");
  return locked ? 0 : 1;
}
