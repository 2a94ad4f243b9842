// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's settings, entered once in "Настройки" and read at every run start: the
// laboratory data, the values of the registry upload and the records database. Kept with QSettings
// in $XDG_CONFIG_HOME/zrpov/zrpov.conf (~/.config/zrpov/zrpov.conf). Any thread (QSettings is
// reentrant); each call reads or writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "records/model/RegistrySettings.h"
#include "records/store/Location.h"

namespace records {

// The laboratory data of the file, trimmed; a value that may not enter a record (LabText.h) is
// left out.
LabData LoadLabData();
void SaveLabData(const LabData& lab);
// Why the file's laboratory data may not enter a record (a text too long or with a control
// character, a condition out of range or not a number), naming the file and the value; empty
// when they may.
std::string SettingsProblem();

// Which of the program's benches a run is made on, for the reference means chosen for it: the
// classic window, or the bench window (a headless run counts as the one it stands for).
enum class Station : std::uint8_t { Window, Bench };

// An entry of the laboratory's reference means, with the benches it is chosen for.
struct LaboratoryMeans {
  MeansEntry entry;
  bool window = false;  // chosen for the classic window's runs
  bool bench = false;   // chosen for the bench's runs
  bool operator==(const LaboratoryMeans&) const = default;
};
// The laboratory's reference means (array "laboratory/means_entries", each with its fields and
// the keys "window" and "bench" for the choice), trimmed; an entry with a text that may not enter
// a record is left out, as is any beyond kMaxMeansCount.
std::vector<LaboratoryMeans> LoadMeans();
void SaveMeans(const std::vector<LaboratoryMeans>& means);
// The entries chosen for `station`, in the laboratory's order.
std::vector<MeansEntry> ChosenMeans(Station station);
// Why an entry may not be kept (a text too long or with a control character, a date that is not
// "YYYY-MM-DD"), in English and naming the field; empty when it may.
std::string MeansEntryProblem(const MeansEntry& entry);

// The laboratory's values for the registry upload (group "registry"). Unset values read as
// RegistrySettings' defaults.
RegistrySettings LoadRegistrySettings();
void SaveRegistrySettings(const RegistrySettings& registry);

// How the database numbers protocols ("records/number_pattern", Chain.h): the default when unset
// or unusable (SettingsProblem names an unusable one).
std::string LoadNumberPattern();
void SaveNumberPattern(const std::string& pattern);

// The database setting as the technician typed it: empty for the default file.
std::string LoadDatabaseSetting();
void SaveDatabaseSetting(const std::string& text);

// Whether the exports (CSV and registry, from the journal and the command line) take only the
// records a second person approved ("export/approved_only"; off when unset).
bool ExportApprovedOnly();
void SaveExportApprovedOnly(bool approved_only);

// Where records go: `option` (--records=) when given, else the setting, else the default file.
// False with a one-line `error` when the text chosen cannot be read (ParseLocation).
bool ChooseLocation(const std::string& option, Location& location, std::string& error);

// The laboratory data a run records: `lab` with the PC clock among the reference means (the
// time stage measures against it).
LabData ForRun(LabData lab);

}  // namespace records
