// The meter's memory map, the device record read at the start of each run, and the tables built
// from it. Program-wide; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

struct TDeviceRecord {
  std::uint8_t ConfigByte = 0;
  std::uint32_t WeightCoefficient = 0;
  std::uint32_t SerialNumber = 0;
  std::uint8_t ProductionYear = 0, ProductionMonth = 0, ProductionDay = 0;
  std::uint8_t LinkCheckByte = 0;
  std::uint32_t VolumeCount = 0;
  std::uint32_t OperatingTime = 0;
  std::uint8_t PulseWeightIndex = 0;
};

extern TDeviceRecord DeviceRecord;
extern int DnIndex;  // 0..12
extern bool HasDisplay;
extern bool HasRs485;

// Indexed by DnIndex.
extern const std::array<const char*, 13> DnLabels;
extern const std::array<int, 13> PulseWeightBase;  // volume quantum in thousandths of a litre
extern const std::array<std::uint8_t, 13> ReleaseByDn;

// The byte every release of the meter writes into its mode register: the per-diameter value
// when the meter has a display, else 0 (so 0 until the first readout).
std::uint8_t ReleaseValue();

// Derives DnIndex, HasDisplay and HasRs485 from the record's configuration byte.
void DeriveFromConfig();
