// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's memory map, its data as read at the start of a run, and what follows from it: the
// nominal diameter, the display, the release value, the texts of the device data and of the
// pulse-weight list. Values of one meter; plain data, safe to copy to any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Settings memory addresses (read with 0x88, written with 0xEE; multi-byte values big-endian).
namespace settings {
inline constexpr int kConfigByte = 0;
inline constexpr int kWeightCoefficient = 1;  // 1..4
inline constexpr int kLinkCheckByte = 10;
inline constexpr int kZeroCorrection = 11;
inline constexpr int kModeRegister = 17;
inline constexpr int kSerialNumber = 24;  // 24..27
inline constexpr int kProductionYear = 29;
inline constexpr int kProductionMonth = 30;
inline constexpr int kProductionDay = 31;
inline constexpr int kPulseWeightIndex = 35;
}  // namespace settings

// Counter memory addresses (read with 0x99; multi-byte values little-endian).
namespace counters {
inline constexpr int kVolumeHigh = 50;      // units of 10000000
inline constexpr int kVolumeLow = 124;      // 124..127
inline constexpr int kOperatingTime = 164;  // 164..166, tenths of an hour
}  // namespace counters

// Mode register values.
inline constexpr int kModeZeroTimeStream = 128;
inline constexpr int kModeTimeStream = 64;
// The value settings address 10 holds in an answering meter.
inline constexpr std::uint8_t kLinkCheckValue = 12;
// How many single-byte reads the device record takes.
inline constexpr int kDeviceRecordReads = 22;

struct TDeviceRecord {
  std::uint8_t ConfigByte = 0;
  std::uint32_t WeightCoefficient = 0;
  std::uint32_t SerialNumber = 0;
  std::uint8_t ProductionYear = 0, ProductionMonth = 0, ProductionDay = 0;
  std::uint8_t LinkCheckByte = 0;
  std::uint32_t VolumeCount = 0;
  std::uint32_t OperatingTime = 0;
  std::uint8_t PulseWeightIndex = 0;
  bool operator==(const TDeviceRecord&) const = default;
};

// Indexed by DnIndex.
extern const std::array<const char*, 13> DnLabels;
extern const std::array<int, 13> PulseWeightBase;  // volume quantum in thousandths of a litre
extern const std::array<std::uint8_t, 13> ReleaseByDn;

// One meter's data. A session starts with an empty one (release value 0 until the first
// readout) and replaces it at every run start.
struct MeterMemory {
  // The 22 bytes in the order they were read: settings 0, 1..4, 24..27, 29..31, 10, counters
  // 50, 124..127, 164..166, settings 35.
  std::array<std::uint8_t, kDeviceRecordReads> Raw{};
  TDeviceRecord DeviceRecord;
  int DnIndex = 0;  // 0..12
  bool HasDisplay = false;
  bool HasRs485 = false;

  // Builds the record and the derived values from the 22 bytes.
  static MeterMemory FromRaw(const std::array<std::uint8_t, kDeviceRecordReads>& raw);

  // The byte every release of the meter writes into its mode register: the per-diameter value
  // when the meter has a display, else 0.
  std::uint8_t ReleaseValue() const;
  // Volume in litres and operating time in hours, as the device data shows them.
  long double VolumeLitres() const;
  long double OperatingHours() const;
  bool ProductionDateValid() const;

  bool operator==(const MeterMemory&) const = default;
};

// The meter's values as the device data shows them, without their captions: the serial number
// ("12345678"), the variant ("Ду 50, с ЖКИ, с импульсным выходом."), the production date
// ("17.05.2023 г.", empty when not set), the weight coefficient, the volume ("123,45 л.") and
// the operating time ("1234,5 ч.").
std::string SerialNumberText(const MeterMemory& memory);
std::string VariantText(const MeterMemory& memory);
std::string ProductionDateText(const MeterMemory& memory);
std::string WeightCoefficientText(const MeterMemory& memory);
std::string VolumeText(const MeterMemory& memory);
std::string OperatingTimeText(const MeterMemory& memory);
// The device data list's lines in display order: number, diameter and options, production date,
// weight coefficient, volume, operating time. Uses the current number and date formats.
std::vector<std::string> DeviceDataLines(const MeterMemory& memory);
// The pulse-weight list for a diameter: line 0 "---------", line i the weight of i quanta.
std::vector<std::string> PulseWeightItems(int dn_index);
