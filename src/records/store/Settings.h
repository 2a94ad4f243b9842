// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's settings, entered once in "Настройки" and read at every run start: the
// laboratory data, the values of the registry upload and the records database. Kept with QSettings
// in $XDG_CONFIG_HOME/zrpov/zrpov.conf (~/.config/zrpov/zrpov.conf). Any thread (QSettings is
// reentrant); each call reads or writes the file.
#pragma once

#include <string>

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
