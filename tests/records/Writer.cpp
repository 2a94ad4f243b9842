// SPDX-License-Identifier: GPL-3.0-or-later
// A program that writes records into one database as fast as it can, for the test of two
// programs writing at once:
//   records_writer DATABASE TAG COUNT
// opens the database (an SQLite file or a postgresql:// address), prints "ready", waits for a line
// on standard input, then writes COUNT records (each started, then completed: uids TAG-0 ..
// TAG-<COUNT-1>), prints "done" and exits 0; on the first failure it prints the error on standard
// error and exits 1.
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "records/Backends.h"
#include "records/store/Store.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QCoreApplication app(argc, argv);
  records::Location where;
  std::string error;
  if (!records::ParseLocation(argv[1], where, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::string tag = argv[2];
  const int count = std::stoi(argv[3]);
  std::unique_ptr<records::Store> store = records::Store::Open(where, error);
  if (store == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::string go;
  std::getline(std::cin, go);
  for (int i = 0; i < count; ++i) {
    const std::string uid = tag + "-" + std::to_string(i);
    records::Record start =
        records_test::SampleRecord(uid, 1000 + i, 1714978800000 + i, records::State::InProgress);
    records::Record end = records_test::SampleRecord(uid, 1000 + i, 1714978800000 + i);
    if (!store->Put(start, error) || !store->Put(end, error)) {
      std::fprintf(stderr, "%s: %s\n", uid.c_str(), error.c_str());
      return 1;
    }
  }
  std::printf("done\n");
  return 0;
}
