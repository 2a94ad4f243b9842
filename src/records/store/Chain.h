// SPDX-License-Identifier: GPL-3.0-or-later
// What makes a change of a stored record visible: every finished version carries a SHA-256 of
// its stored columns chained to the version finished before it in the same database, and the
// protocol number the database gives it. Pure functions on column values; any thread.
//
// The hash covers the row as the database holds it (each value tagged with its kind and length,
// so that no two rows share a text), the version's place in the chain and the hash before it.
// Whoever changes a finished row, deletes one or alters a hash without writing every later hash
// again is found by walking the chain (Store::Verify).
#pragma once

#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

namespace records {

// The columns a version's hash covers, in this order; integers are read as 64-bit numbers,
// the rest as text. chain_seq is the version's place in the chain (1, 2, ...).
struct SealedColumn {
  const char* name;
  bool integer;
};
const std::vector<SealedColumn>& SealedColumns();
// "id, CAST(uid AS BLOB), ..." for a SELECT of SealedColumns(): the text columns as bytes.
const std::string& SealedColumnList(bool postgres);
// The index of `name` in SealedColumns(); -1 for none.
int SealedIndex(const char* name);

// 64 hex digits: SHA-256 of the hash before (empty for the first version) and `row` (values in
// SealedColumns() order; a null value is not an empty one).
std::string ChainHash(const std::string& previous, const std::vector<QVariant>& row);

// The protocol number pattern of a laboratory that set none.
inline constexpr const char* kDefaultNumberPattern = "П-{год}/{номер}";
// Why `pattern` cannot number protocols (no "{номер}", an unknown "{…}", longer than 64
// characters, a control character); empty when it can.
std::string NumberPatternProblem(const std::string& pattern);
// `pattern` with "{год}" replaced by `year` and "{номер}" by `number`.
std::string ExpandNumberPattern(const std::string& pattern, int year, std::int64_t number);

}  // namespace records
