// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Chain.h"

#include <openssl/evp.h>

#include <QString>
#include <memory>

namespace records {

// Computes the hash that links each stored version to the one before it, and checks and expands
// protocol number patterns. SealedColumns fixes which columns count and in what order; the SELECT
// list, the index lookup and ChainHash all follow it, so a row fetched with SealedColumnList lines
// up with the hash position by position. ChainHash feeds the previous hash and then each tagged
// value into SHA-256. The pattern functions are separate from the chain: a pattern is to be
// checked by NumberPatternProblem before ExpandNumberPattern fills it in.
const std::vector<SealedColumn>& SealedColumns() {
  // Changing the order, an integer flag or the set of columns changes the hash of rows already
  // stored, so their recorded hashes would no longer match.
  static const std::vector<SealedColumn> columns = {
      {"id", true},
      {"uid", false},
      {"state", false},
      {"started_local", false},
      {"started_utc_ms", true},
      {"started_offset", true},
      {"ended_local", false},
      {"ended_utc_ms", true},
      {"ended_offset", true},
      {"serial", true},
      {"link", false},
      {"zero", false},
      {"time", false},
      {"cancelled", true},
      {"port", true},
      {"device_path", false},
      {"program_version", false},
      {"host", false},
      {"process", false},
      {"lab", false},
      {"result", false},
      {"previous_id", true},
      {"version", true},
      {"reason", false},
      {"overall", false},
      {"owner_key", false},
      {"os_user", false},
      {"approval", false},
      {"protocol_number", false},
      {"chain_seq", true},
  };
  return columns;
}

const std::string& SealedColumnList(bool postgres) {
  // Text as the bytes the database holds, not converted to a string and back for every record.
  auto make = [](bool pg) {
    std::string text;
    for (const SealedColumn& c : SealedColumns()) {
      const std::string name = c.name;
      text += text.empty() ? "" : ", ";
      if (c.integer)
        text += name;
      else
        text += pg ? "convert_to(" + name + ", 'UTF8')" : "CAST(" + name + " AS BLOB)";
    }
    return text;
  };
  // Both lists are built once, on the first call, and live until the program ends, so the returned
  // reference stays valid.
  static const std::string sqlite = make(false), pg = make(true);
  return postgres ? pg : sqlite;
}

int SealedIndex(const char* name) {
  const std::vector<SealedColumn>& columns = SealedColumns();
  // The string_view makes this compare characters; two plain `const char*` would compare
  // addresses.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (std::string_view(columns[i].name) == name) return static_cast<int>(i);
  return -1;
}

std::string ChainHash(const std::string& previous, const std::vector<QVariant>& row) {
  // OpenSSL's SHA-256 uses the processor's SHA instructions where there are some: the check of a
  // laboratory's years of records is bound by it.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  auto add = [&context](const char* data, std::size_t size) {
    EVP_DigestUpdate(context.get(), data, size);
  };
  auto add_text = [&add](const std::string& text) { add(text.data(), text.size()); };
  add_text("zrpov-record-1\n" + previous + "\n");
  const std::vector<SealedColumn>& columns = SealedColumns();
  for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    const QVariant& v = row[i];
    if (v.isNull()) {
      // Null has its own tag, so it hashes differently from empty text, which becomes "T0:".
      add_text("N;");
    } else if (columns[i].integer) {
      add_text("I" + std::to_string(v.toLongLong()) + ";");
    } else {
      // Read as bytes (SealedColumnList), the text is the database's own UTF-8; a value about
      // to be written is the same text as a string.
      const QByteArray text =
          v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
      // The length in bytes marks where a value ends: "ab" and "c" give "T2:abT1:c", while "a" and
      // "bc" give "T1:aT2:bc", though the joined letters are the same.
      add_text("T" + std::to_string(text.size()) + ":");
      add(text.constData(), static_cast<std::size_t>(text.size()));
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte goes first, so 0xAF becomes "af"; 32 digest bytes give 64 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string NumberPatternProblem(const std::string& pattern) {
  const QString p = QString::fromStdString(pattern);
  // QString counts UTF-16 units, not bytes, so a Cyrillic letter takes one of the 64.
  if (p.size() > 64) return "longer than 64 characters";
  for (QChar c : p)
    if (c.category() == QChar::Other_Control) return "a control character";
  if (!p.contains(QStringLiteral("{номер}"))) return "no {номер} in it";
  QString rest = p;
  // With the known fields removed, any brace left belongs to an unknown field or is unpaired:
  // "П-{год}/{номер}" leaves "П-/" and passes.
  rest.replace(QStringLiteral("{номер}"), QString()).replace(QStringLiteral("{год}"), QString());
  if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
    return "a field other than {год} and {номер}";
  return "";
}

std::string ExpandNumberPattern(const std::string& pattern, int year, std::int64_t number) {
  QString p = QString::fromStdString(pattern);
  // Each occurrence is replaced, and the number gets no leading zeros: "П-{год}/{номер}" with 2025
  // and 17 gives "П-2025/17".
  p.replace(QStringLiteral("{год}"), QString::number(year));
  p.replace(QStringLiteral("{номер}"), QString::number(number));
  return p.toStdString();
}

}  // namespace records
