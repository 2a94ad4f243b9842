// Reading the meter's 22 bytes into the device record and showing them.
#include "link/DeviceRecord.h"

#include "platform/format/DateTime.h"
#include "platform/format/FloatToStr.h"
#include "resources/Texts.h"
#include "shell/ZRpovMain.h"

// Fetches the meter's bytes one at a time into a program-wide record and turns that record into
// list lines on the form. A read fills a local record, publishes it whole, then derives the
// diameter index and option flags that the release value and the display depend on. Reading
// therefore has to come before showing; until then the record is all zeros and the flags are
// false.
TDeviceRecord DeviceRecord;
int DnIndex = 0;
bool HasDisplay = false;
bool HasRs485 = false;

// The three tables are parallel: position 7 means diameter 50, a quantum of 100 thousandths of a
// litre and release byte 8. A new diameter needs an entry in each, and a higher bound in
// DeriveFromConfig.
const std::array<const char*, 13> DnLabels = {"---", "10", "15", "20",  "25",  "32", "40",
                                              "50",  "65", "80", "100", "150", "200"};
const std::array<int, 13> PulseWeightBase = {1,   10,   10,   10, 100, 100, 100,
                                             100, 1000, 1000, 0,  0,   0};
const std::array<std::uint8_t, 13> ReleaseByDn = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 12};

std::uint8_t ReleaseValue() {
  return HasDisplay ? ReleaseByDn[DnIndex] : 0;
}

void DeriveFromConfig() {
  DnIndex = DeviceRecord.ConfigByte & 0x0F;
  // The low four bits can hold 0..15 but the tables end at 12, so 13..15 fall back to the "---"
  // entry. Config byte 0x87 gives index 7 with a display and no RS485.
  if (DnIndex > 12) DnIndex = 0;
  HasDisplay = (DeviceRecord.ConfigByte & 0x80) != 0;
  HasRs485 = (DeviceRecord.ConfigByte & 0x20) != 0;
}

void TForm1::ReadDeviceRecord() {
  ProgressBar1->SetMax(22);
  int k = 0;
  // The position moves only after a byte has been read, because the argument is evaluated first.
  // Widening to unsigned 32 bits keeps the later shifts by up to 24 out of signed arithmetic.
  auto step = [&](std::uint8_t value) {
    ProgressBar1->SetPosition(++k);
    return static_cast<std::uint32_t>(value);
  };
  TDeviceRecord r;
  r.ConfigByte = static_cast<std::uint8_t>(step(ReadSetting(settings::kConfigByte)));
  for (int i = 0; i < 4; ++i)
    r.WeightCoefficient =
        (r.WeightCoefficient << 8) | step(ReadSetting(settings::kWeightCoefficient + i));
  for (int i = 0; i < 4; ++i)
    r.SerialNumber = (r.SerialNumber << 8) | step(ReadSetting(settings::kSerialNumber + i));
  r.ProductionYear = static_cast<std::uint8_t>(step(ReadSetting(settings::kProductionYear)));
  r.ProductionMonth = static_cast<std::uint8_t>(step(ReadSetting(settings::kProductionMonth)));
  r.ProductionDay = static_cast<std::uint8_t>(step(ReadSetting(settings::kProductionDay)));
  r.LinkCheckByte = static_cast<std::uint8_t>(step(ReadSetting(settings::kLinkCheckByte)));
  // Unsigned 32-bit arithmetic: the sum wraps modulo 2^32.
  std::uint32_t volume = 10000000u * step(ReadCounter(counters::kVolumeHigh));
  // Low byte first: a high counter of 2 and low bytes 0x39, 0x30, 0, 0 give 20000000 + 12345 =
  // 20012345.
  for (int i = 0; i < 4; ++i) volume += step(ReadCounter(counters::kVolumeLow + i)) << (8 * i);
  r.VolumeCount = volume;
  for (int i = 0; i < 3; ++i)
    r.OperatingTime |= step(ReadCounter(counters::kOperatingTime + i)) << (8 * i);
  r.PulseWeightIndex = static_cast<std::uint8_t>(step(ReadSetting(settings::kPulseWeightIndex)));
  // Published only after the last read, so the shared record never holds a half-filled mix. The
  // derivation reads the shared record and so must follow.
  DeviceRecord = r;
  DeriveFromConfig();
}

void TForm1::ShowDeviceRecord() {
  using format::ffFixed;
  using format::FloatToStrF;
  const TDeviceRecord& r = DeviceRecord;
  ListBox2->Add(texts::kDeviceNumber + FloatToStrF(r.SerialNumber, ffFixed, 8, 0));
  ListBox2->Add(std::string(texts::kDn) + DnLabels[DnIndex] +
                (HasDisplay ? texts::kWithDisplay : texts::kWithoutDisplay) +
                (HasRs485 ? texts::kRs485 : texts::kPulseOutput));

  // Line i stands for i volume quanta; line 0 for none.
  const long double quantum = PulseWeightBase[DnIndex] * 0.001L;
  // Emptied first so that a row's number equals the stored pulse-weight index selected below.
  // ListBox2 is only appended to.
  ListBox3->Clear();
  ListBox3->Add(texts::kNoPulseWeight);
  for (int i = 1; i <= 100; ++i) ListBox3->Add(FloatToStrF(quantum * i, ffFixed, 6, 2));
  ListBox3->SetItemIndex(r.PulseWeightIndex);
  ListBox3->Repaint();

  int year = 2000 + r.ProductionYear;
  // Year byte 0xFF means no date; without its own test it would be taken as the year 2255.
  if (r.ProductionYear != 0xFF && format::IsValidDate(year, r.ProductionMonth, r.ProductionDay))
    ListBox2->Add(texts::kProductionDate +
                  format::DateToStr(format::EncodeDate(year, r.ProductionMonth, r.ProductionDay)) +
                  texts::kYearSuffix);
  else
    ListBox2->Add(texts::kNoProductionDate);

  ListBox2->Add(texts::kWeightCoefficient + FloatToStrF(r.WeightCoefficient, ffFixed, 12, 0));
  ListBox2->Add(
      texts::kVolume +
      FloatToStrF(static_cast<long double>(r.VolumeCount) * PulseWeightBase[DnIndex] * 0.001L,
                  ffFixed, 12, 2) +
      texts::kLitres);
  ListBox2->Add(texts::kOperatingTime +
                FloatToStrF(static_cast<long double>(r.OperatingTime) * 0.1L, ffFixed, 12, 1) +
                texts::kHours);
  ListBox2->Repaint();
}
