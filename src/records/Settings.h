// The laboratory's settings, entered once in "Настройки" and read at every run start: the
// laboratory data and the records database. Kept with QSettings in
// $XDG_CONFIG_HOME/zrpov/zrpov.conf (~/.config/zrpov/zrpov.conf). Any thread (QSettings is
// reentrant); each call reads or writes the file.
#pragma once

#include <string>

#include "records/Location.h"
#include "records/Record.h"

namespace records {

LabData LoadLabData();
void SaveLabData(const LabData& lab);

// The database setting as the technician typed it: empty for the default file.
std::string LoadDatabaseSetting();
void SaveDatabaseSetting(const std::string& text);

// Where records go: `option` (--records=) when given, else the setting, else the default file.
// False with a one-line `error` when the text chosen cannot be read (ParseLocation).
bool ChooseLocation(const std::string& option, Location& location, std::string& error);

// The laboratory data a run records: `lab` with the PC clock among the reference means (the
// time stage measures against it).
LabData ForRun(LabData lab);

}  // namespace records
