/*
 * Prints stored records on standard output, either one in full or a filtered list read in pages.
 * Both routes share one store, opened before anything is printed and freed on return.
 */
#include "shell/RecordsCommand.h"

#include <cstdio>

#include "records/RecordText.h"
#include "records/Settings.h"
#include "records/Store.h"

namespace {

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "zrpov: %s\n", message.c_str());
  return status;
}

}  // namespace

int RunRecordsCommand(const Options& o) {
  records::Location where;
  std::string error;
  if (!records::ChooseLocation(o.records, where, error)) return Fail(error, 2);
  std::unique_ptr<records::Store> store = records::Store::Open(where, error);
  if (store == nullptr) return Fail(error, 1);

  if (o.command == Options::Command::RecordsShow) {
    std::optional<records::Record> r = store->Get(o.record_id, error);
    // An empty error means the read worked but found no such record.
    if (!r)
      return Fail(error.empty()
                      ? "no record " + std::to_string(o.record_id) + " in " + where.Describe()
                      : error,
                  1);
    std::fputs(records::DetailText(*r).c_str(), stdout);
    return 0;
  }

  records::Filter filter;
  filter.serial = o.serial;
  filter.from = o.from;
  filter.to = o.to;
  std::printf("%s\n", records::ListHeader().c_str());
  std::optional<records::Cursor> after;
  for (;;) {
    std::vector<records::Summary> page;
    if (!store->List(filter, after, 500, page, error)) return Fail(error, 1);
    for (const records::Summary& s : page) std::printf("%s\n", records::ListLine(s).c_str());
    // A short page is the last one. With exactly 1000 matches, a third, empty page ends the loop.
    // The cursor carries the id because start times can coincide.
    if (page.size() < 500) return 0;
    after = records::Cursor{page.back().started.utc_ms, page.back().id};
  }
}
