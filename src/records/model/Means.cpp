// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/model/Means.h"

#include <cstdio>

namespace records {

namespace {

// Turns the laboratory's reference means and the PC clock state into Russian text, and decides
// which entries have expired. Dates pass through ReadDate, which checks length and hyphens before
// Digits indexes into the text, since Digits makes no bounds check of its own. The display text
// and the expiry test both rest on that one reading, so they agree on what counts as a date.
bool Digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool ReadDate(const std::string& text, int& year, int& month, int& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day))
    return false;
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000-02-29 reads, while 2100-02-29 fails
  // because 29 exceeds 28 + 0.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

std::string ValidUntilText(const std::string& valid_until) {
  int year = 0, month = 0, day = 0;
  if (!ReadDate(valid_until, year, month, day)) return valid_until;
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
  return text;
}

namespace {

void Add(std::string& text, const char* label, const std::string& value) {
  if (value.empty()) return;
  if (!text.empty()) text += ", ";
  text += label + value;
}

}  // namespace

std::string MeansEntryName(const MeansEntry& e) {
  std::string text = e.name_type;
  Add(text, "зав. № ", e.serial);
  return text;
}

std::string MeansEntryText(const MeansEntry& e) {
  std::string text = MeansEntryName(e);
  auto add = [&text](const char* label, const std::string& value) { Add(text, label, value); };
  add("рег. № ", e.registry_number);
  add("свидетельство № ", e.certificate);
  // An empty date comes back empty from ValidUntilText, so Add drops the label along with it.
  add("действительно до ", ValidUntilText(e.valid_until));
  return text;
}

bool ValidUntilReads(const std::string& text) {
  int year = 0, month = 0, day = 0;
  return text.empty() || ReadDate(text, year, month, day);
}

bool Expired(const MeansEntry& entry, const std::string& local_day) {
  // Must come first: an empty text counts as readable and sorts before every day, so the
  // comparison below would call an entry without a limit expired.
  if (entry.valid_until.empty()) return false;
  // Dates of this form order as their texts do.
  return !ValidUntilReads(entry.valid_until) || entry.valid_until < local_day;
}

std::vector<MeansEntry> ExpiredMeans(const std::vector<MeansEntry>& entries,
                                     const std::string& local_day) {
  std::vector<MeansEntry> expired;
  for (const MeansEntry& e : entries)
    if (Expired(e, local_day)) expired.push_back(e);
  return expired;
}

std::string PcClockText(const PcClockState& clock) {
  if (!clock.synchronised) return "не синхронизированы";
  return "синхронизированы, оценка погрешности " + std::to_string(clock.esterror_us) +
         " мкс (не более " + std::to_string(clock.maxerror_us) + " мкс)";
}

}  // namespace records
