/*
 * Loads and saves the laboratory data and the records database choice through QSettings, and works
 * out where records go. Each load or save opens its own QSettings object, so the calls share no
 * state in memory. Loading and saving spell out the same keys separately, so a key changed on one
 * side must change on the other. A missing entry does not fail a load: it comes back as empty
 * text, an absent number or the unset kind.
 */
#include "records/Settings.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace records {

namespace {

// The native format of Linux: an INI file, zrpov.conf.
QSettings Open() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
}

std::optional<double> Number(const QSettings& s, const char* key) {
  bool ok = false;
  const double value = s.value(key).toString().toDouble(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// 17 significant digits are enough to read back the same double. An absent value removes the key,
// so an older number cannot reappear at the next load.
void SetNumber(QSettings& s, const char* key, const std::optional<double>& value) {
  if (value)
    s.setValue(key, QString::number(*value, 'g', 17));
  else
    s.remove(key);
}

std::string Text(const QSettings& s, const char* key) {
  return s.value(key).toString().toStdString();
}

}  // namespace

LabData LoadLabData() {
  QSettings s = Open();
  LabData lab;
  lab.organisation = Text(s, "laboratory/organisation");
  lab.verifier = Text(s, "laboratory/verifier");
  lab.methodology = Text(s, "laboratory/methodology");
  for (const QString& m : s.value("laboratory/means").toStringList())
    if (!m.trimmed().isEmpty()) lab.means.push_back(m.trimmed().toStdString());
  lab.owner = Text(s, "run/owner");
  if (!ParseKind(Text(s, "run/kind"), lab.kind)) lab.kind = VerificationKind::Unset;
  lab.conditions.temperature_c = Number(s, "run/temperature");
  lab.conditions.pressure_kpa = Number(s, "run/pressure");
  lab.conditions.humidity_percent = Number(s, "run/humidity");
  return lab;
}

void SaveLabData(const LabData& lab) {
  QSettings s = Open();
  s.setValue("laboratory/organisation", QString::fromStdString(lab.organisation));
  s.setValue("laboratory/verifier", QString::fromStdString(lab.verifier));
  s.setValue("laboratory/methodology", QString::fromStdString(lab.methodology));
  QStringList means;
  for (const std::string& m : lab.means) means << QString::fromStdString(m);
  s.setValue("laboratory/means", means);
  s.setValue("run/owner", QString::fromStdString(lab.owner));
  s.setValue("run/kind", QString::fromUtf8(KindText(lab.kind)));
  SetNumber(s, "run/temperature", lab.conditions.temperature_c);
  SetNumber(s, "run/pressure", lab.conditions.pressure_kpa);
  SetNumber(s, "run/humidity", lab.conditions.humidity_percent);
}

std::string LoadDatabaseSetting() {
  return Text(Open(), "records/database");
}

void SaveDatabaseSetting(const std::string& text) {
  QSettings s = Open();
  s.setValue("records/database", QString::fromStdString(text));
}

bool ChooseLocation(const std::string& option, Location& location, std::string& error) {
  // The text's origin is decided by `option` alone, and the same test picks the prefix that tells
  // the user which of the two to correct.
  const std::string text = option.empty() ? LoadDatabaseSetting() : option;
  if (text.empty()) {
    location = DefaultLocation();
    return true;
  }
  if (ParseLocation(text, location, error)) return true;
  error = (option.empty() ? "the records database setting: " : "--records: ") + error;
  return false;
}

LabData ForRun(LabData lab) {
  if (std::find(lab.means.begin(), lab.means.end(), kPcClock) == lab.means.end())
    lab.means.insert(lab.means.begin(), kPcClock);
  return lab;
}

}  // namespace records
