// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/MeterMemory.h"

#include "platform/format/DateTime.h"
#include "platform/format/FloatToStr.h"
#include "resources/Texts.h"

// Decodes the meter's 22 raw bytes into a self-contained value and formats that value as text.
// FromRaw does all the decoding once, including the diameter index and option flags; the other
// methods and functions only read the result, scale it through the per-diameter tables and add
// units or captions. No state is shared between meters, so a new readout simply yields a new
// value.
const std::array<const char*, 13> DnLabels = {"---", "10", "15", "20",  "25",  "32", "40",
                                              "50",  "65", "80", "100", "150", "200"};
const std::array<int, 13> PulseWeightBase = {1,   10,   10,   10, 100, 100, 100,
                                             100, 1000, 1000, 0,  0,   0};
const std::array<std::uint8_t, 13> ReleaseByDn = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 12};

MeterMemory MeterMemory::FromRaw(const std::array<std::uint8_t, kDeviceRecordReads>& raw) {
  MeterMemory m;
  m.Raw = raw;
  std::size_t k = 0;
  // Takes the bytes strictly in sequence, so the order of the statements below is the layout of
  // raw and must match the order in which ServiceLink::ReadDeviceRecord requests them. The index
  // is not checked: exactly 22 calls use up the array.
  auto next = [&] { return static_cast<std::uint32_t>(raw[k++]); };
  TDeviceRecord& r = m.DeviceRecord;
  r.ConfigByte = static_cast<std::uint8_t>(next());
  // Most significant byte first: 0x00, 0x01, 0x86, 0xA0 become 100000.
  for (int i = 0; i < 4; ++i) r.WeightCoefficient = (r.WeightCoefficient << 8) | next();
  for (int i = 0; i < 4; ++i) r.SerialNumber = (r.SerialNumber << 8) | next();
  r.ProductionYear = static_cast<std::uint8_t>(next());
  r.ProductionMonth = static_cast<std::uint8_t>(next());
  r.ProductionDay = static_cast<std::uint8_t>(next());
  r.LinkCheckByte = static_cast<std::uint8_t>(next());
  // Unsigned 32-bit arithmetic: the sum wraps modulo 2^32.
  std::uint32_t volume = 10000000u * next();
  for (int i = 0; i < 4; ++i) volume += next() << (8 * i);
  r.VolumeCount = volume;
  // Three bytes, lowest first, so the count stays below 2^24. The OR relies on the field starting
  // at zero.
  for (int i = 0; i < 3; ++i) r.OperatingTime |= next() << (8 * i);
  r.PulseWeightIndex = static_cast<std::uint8_t>(next());

  m.DnIndex = r.ConfigByte & 0x0F;
  // Keeps the index within the 13-entry tables, which are read without a further check; 13..15
  // become 0.
  if (m.DnIndex > 12) m.DnIndex = 0;
  m.HasDisplay = (r.ConfigByte & 0x80) != 0;
  m.HasRs485 = (r.ConfigByte & 0x20) != 0;
  return m;
}

// With a display, index 7 gives 8 and index 9 gives 12.
std::uint8_t MeterMemory::ReleaseValue() const {
  return HasDisplay ? ReleaseByDn[DnIndex] : 0;
}

long double MeterMemory::VolumeLitres() const {
  // Converting to long double before multiplying matters: a 32-bit count times up to 1000 could
  // wrap in integer arithmetic. A count of 12345 at index 7 is 12345 x 100 x 0.001 = 1234.5
  // litres.
  return static_cast<long double>(DeviceRecord.VolumeCount) * PulseWeightBase[DnIndex] * 0.001L;
}

long double MeterMemory::OperatingHours() const {
  return static_cast<long double>(DeviceRecord.OperatingTime) * 0.1L;
}

bool MeterMemory::ProductionDateValid() const {
  const TDeviceRecord& r = DeviceRecord;
  // The 0xFF year is refused before the calendar check, since 2255 could pass as a real year.
  return r.ProductionYear != 0xFF &&
         format::IsValidDate(2000 + r.ProductionYear, r.ProductionMonth, r.ProductionDay);
}

std::string SerialNumberText(const MeterMemory& m) {
  return format::FloatToStrF(m.DeviceRecord.SerialNumber, format::ffFixed, 8, 0);
}

std::string VariantText(const MeterMemory& m) {
  return std::string(texts::kDn) + DnLabels[m.DnIndex] +
         (m.HasDisplay ? texts::kWithDisplay : texts::kWithoutDisplay) +
         (m.HasRs485 ? texts::kRs485 : texts::kPulseOutput);
}

std::string ProductionDateText(const MeterMemory& m) {
  const TDeviceRecord& r = m.DeviceRecord;
  // Checked before EncodeDate, so that only a valid year, month and day are ever encoded.
  if (!m.ProductionDateValid()) return "";
  return format::DateToStr(
             format::EncodeDate(2000 + r.ProductionYear, r.ProductionMonth, r.ProductionDay)) +
         texts::kYearSuffix;
}

std::string WeightCoefficientText(const MeterMemory& m) {
  return format::FloatToStrF(m.DeviceRecord.WeightCoefficient, format::ffFixed, 12, 0);
}

std::string VolumeText(const MeterMemory& m) {
  return format::FloatToStrF(m.VolumeLitres(), format::ffFixed, 12, 2) + texts::kLitres;
}

std::string OperatingTimeText(const MeterMemory& m) {
  return format::FloatToStrF(m.OperatingHours(), format::ffFixed, 12, 1) + texts::kHours;
}

// Gives six lines whatever the data: a missing date is replaced by its own text instead of being
// left out, so later lines keep their positions.
std::vector<std::string> DeviceDataLines(const MeterMemory& m) {
  return {texts::kDeviceNumber + SerialNumberText(m),
          VariantText(m),
          m.ProductionDateValid() ? texts::kProductionDate + ProductionDateText(m)
                                  : std::string(texts::kNoProductionDate),
          texts::kWeightCoefficient + WeightCoefficientText(m),
          texts::kVolume + VolumeText(m),
          texts::kOperatingTime + OperatingTimeText(m)};
}

// dn_index must be 0..12, as FromRaw leaves it; it is not checked here. The result has 101 items,
// and an item's position is the value kept as PulseWeightIndex.
std::vector<std::string> PulseWeightItems(int dn_index) {
  // Line i stands for i volume quanta; line 0 for none.
  const long double quantum = PulseWeightBase[dn_index] * 0.001L;
  std::vector<std::string> items;
  items.push_back(texts::kNoPulseWeight);
  for (int i = 1; i <= 100; ++i)
    items.push_back(format::FloatToStrF(quantum * i, format::ffFixed, 6, 2));
  return items;
}
