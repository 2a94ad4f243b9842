// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's reference means as entries with their validity, and the state of the PC
// clock, which the time stage measures against. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace records {

// One reference means as the laboratory keeps it: what it is, which one, its number in the
// registry of measuring instruments, the certificate of its own verification and the last day
// that certificate is valid.
struct MeansEntry {
  std::string name_type;  // "Частотомер электронно-счётный Ч3-85/3"
  std::string serial;     // "4711"
  std::string registry_number;  // "12345-67"
  std::string certificate;      // "С-АБ/01-02-2026/123"
  std::string valid_until;      // "2027-02-01", the last valid day; empty: no limit
  bool operator==(const MeansEntry&) const = default;
};

// "Частотомер Ч3-85/3, зав. № 4711, рег. № 12345-67, свидетельство № С-АБ/1, действительно до
// 01.02.2027": the fields given, in this order; a date that does not read is shown as written.
std::string MeansEntryText(const MeansEntry& entry);
// "Частотомер Ч3-85/3, зав. № 4711": what the entry is and which one, to name it.
std::string MeansEntryName(const MeansEntry& entry);
// "01.02.2027" for "2027-02-01"; anything else as it is.
std::string ValidUntilText(const std::string& valid_until);
// Whether `text` is empty or a date "YYYY-MM-DD" of the calendar.
bool ValidUntilReads(const std::string& text);
// Whether the entry may not be used on `local_day` ("YYYY-MM-DD", the run's local start date):
// its last valid day is earlier. A date that does not read shows no validity: expired too.
bool Expired(const MeansEntry& entry, const std::string& local_day);
// The entries of `entries` expired on `local_day`, in their order.
std::vector<MeansEntry> ExpiredMeans(const std::vector<MeansEntry>& entries,
                                     const std::string& local_day);

// The PC clock at the run's start, as the kernel's clock discipline reports it (adjtimex).
struct PcClockState {
  bool synchronised = false;     // kept in step by a time service, with no error reported
  std::int64_t esterror_us = 0;  // the estimated error, microseconds
  std::int64_t maxerror_us = 0;  // the maximum error, microseconds
  bool operator==(const PcClockState&) const = default;
};
// "синхронизированы, оценка погрешности 1250 мкс (не более 16000 мкс)", "не синхронизированы".
std::string PcClockText(const PcClockState& clock);

}  // namespace records
