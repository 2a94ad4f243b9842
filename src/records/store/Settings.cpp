// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Settings.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

#include "records/model/LabText.h"
#include "records/store/Chain.h"

namespace records {

namespace {

// The native format of Linux: an INI file, zrpov.conf.
QSettings Open() {
  // Each function below opens its own object for the same file. Changes reach the disk at the
  // latest when that object is destroyed, so a save needs no explicit sync.
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, "zrpov", "zrpov");
}

// Goes through the text so that a missing key and an unreadable one both give no value: "20.5"
// reads as 20.5, "20 C" as none. SettingsProblem() tells the two cases apart by looking at the
// text itself.
std::optional<double> Number(const QSettings& s, const char* key) {
  bool ok = false;
  const double value = s.value(key).toString().trimmed().toDouble(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// Seventeen significant digits are enough for any double to read back equal. An unset value
// removes its key; otherwise the earlier number would stay and be read again.
void SetNumber(QSettings& s, const char* key, const std::optional<double>& value) {
  if (value)
    s.setValue(key, QString::number(*value, 'g', 17));
  else
    s.remove(key);
}

std::string Text(const QSettings& s, const char* key) {
  const QVariant value = s.value(key);
  // A value written by hand with an unquoted comma ("ООО «Лаб», г. Тверь") reads as a list,
  // whose toString() is empty: the text would vanish from the record without a word.
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", ")).toStdString();
  // A missing key gives empty text, so callers cannot tell it from a key with an empty value.
  return value.toString().toStdString();
}

// A list of texts, one per entry; blank entries are dropped.
std::vector<std::string> Lines(const QSettings& s, const char* key) {
  // A single text in the file converts to a list of one entry, so one item needs no special form.
  std::vector<std::string> lines;
  for (const QString& line : s.value(key).toStringList())
    if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed().toStdString());
  return lines;
}

void SetLines(QSettings& s, const char* key, const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  s.setValue(key, list);
}

// The laboratory data as the file holds them, trimmed and unchecked.
LabData ReadLabData() {
  // Used both by LoadLabData(), which drops what does not fit, and by SettingsProblem(), which
  // reports it; checking here would hide the problem from the latter. The structured means are not
  // read here: they have their own array, see LoadMeans().
  QSettings s = Open();
  LabData lab;
  lab.organisation = Text(s, "laboratory/organisation");
  lab.verifier = Text(s, "laboratory/verifier");
  lab.methodology = Text(s, "laboratory/methodology");
  lab.means = Lines(s, "laboratory/means");
  lab.owner = Text(s, "run/owner");
  // Text that ParseKind refuses becomes Unset, so the checks that follow see Unset and not the
  // text in the file.
  if (!ParseKind(Text(s, "run/kind"), lab.kind)) lab.kind = VerificationKind::Unset;
  lab.conditions.temperature_c = Number(s, "run/temperature");
  lab.conditions.pressure_kpa = Number(s, "run/pressure");
  lab.conditions.humidity_percent = Number(s, "run/humidity");
  return TrimLabData(lab);
}

// The fields of an entry with their keys in the file, for reading, writing and checking alike.
struct MeansField {
  // The key is part of the file format: after a rename, values already saved under the old one are
  // no longer found.
  const char* key;
  std::string MeansEntry::*text;
};
// A field added to MeansEntry needs a row here to be loaded, saved and checked for length and
// content. The order decides which problem of an entry is reported first.
constexpr MeansField kMeansFields[] = {{"name_type", &MeansEntry::name_type},
                                       {"serial", &MeansEntry::serial},
                                       {"registry_number", &MeansEntry::registry_number},
                                       {"certificate", &MeansEntry::certificate},
                                       {"valid_until", &MeansEntry::valid_until}};

}  // namespace

// Gives the first problem found, or "" for an acceptable entry. The text begins with the field's
// key, so that SettingsProblem() can put the entry's path in front of it.
std::string MeansEntryProblem(const MeansEntry& entry) {
  std::string error;
  for (const MeansField& f : kMeansFields)
    if (!LabTextAcceptable(entry.*f.text, kMaxMeans, error))
      return std::string(f.key) + ": " + error;
  if (!ValidUntilReads(entry.valid_until))
    return "valid_until: '" + entry.valid_until + "' is not a date YYYY-MM-DD";
  return "";
}

// Entries with a problem are skipped without notice, so the result can be shorter than the array
// in the file. Saving a loaded list with SaveMeans() therefore removes the skipped entries from
// the file.
std::vector<LaboratoryMeans> LoadMeans() {
  QSettings s = Open();
  std::vector<LaboratoryMeans> means;
  const int count = s.beginReadArray("laboratory/means_entries");
  // The limit counts accepted entries, not positions: a refused one does not use up a place.
  for (int i = 0; i < count && means.size() < kMaxMeansCount; ++i) {
    s.setArrayIndex(i);
    LaboratoryMeans m;
    for (const MeansField& f : kMeansFields) m.entry.*f.text = TrimLabText(Text(s, f.key));
    // A missing flag reads as false; an entry with neither flag stays in the list but
    // ChosenMeans() picks it for no station.
    m.window = s.value("window").toBool();
    m.bench = s.value("bench").toBool();
    if (MeansEntryProblem(m.entry).empty()) means.push_back(std::move(m));
  }
  s.endArray();
  return means;
}

void SaveMeans(const std::vector<LaboratoryMeans>& means) {
  QSettings s = Open();
  s.remove("laboratory/means_entries");  // no entry of a longer list stays behind
  s.beginWriteArray("laboratory/means_entries", static_cast<int>(means.size()));
  for (std::size_t i = 0; i < means.size(); ++i) {
    s.setArrayIndex(static_cast<int>(i));
    for (const MeansField& f : kMeansFields)
      s.setValue(f.key, QString::fromStdString(means[i].entry.*f.text));
    s.setValue("window", means[i].window);
    s.setValue("bench", means[i].bench);
  }
  s.endArray();
}

// Reads the file anew on each call, and keeps the order of the list. Any station other than Window
// goes by the bench flag.
std::vector<MeansEntry> ChosenMeans(Station station) {
  std::vector<MeansEntry> chosen;
  for (const LaboratoryMeans& m : LoadMeans())
    if (station == Station::Window ? m.window : m.bench) chosen.push_back(m.entry);
  return chosen;
}

LabData LoadLabData() {
  LabData lab = ReadLabData();
  // The file may have been edited while the program runs: what may not enter a record is left
  // out of it (SettingsProblem() refuses such a file at the program's start).
  std::string ignored;
  // The pairs hold pointers into lab, so clearing through them changes lab itself although the
  // loop works on copies of the pairs.
  for (auto [text, max] : {std::pair{&lab.organisation, kMaxOrganisation},
                           {&lab.verifier, kMaxVerifier},
                           {&lab.owner, kMaxOwner},
                           {&lab.methodology, kMaxMethodology}})
    if (!LabTextAcceptable(*text, max, ignored)) text->clear();
  std::vector<std::string> means;
  for (const std::string& m : lab.means)
    if (means.size() < kMaxMeansCount && LabTextAcceptable(m, kMaxMeans, ignored))
      means.push_back(m);
  lab.means = std::move(means);
  Conditions& c = lab.conditions;
  // A value out of range becomes unset, not the nearest limit: a record must not show a condition
  // that nobody entered.
  if (c.temperature_c && !TemperatureFits(*c.temperature_c)) c.temperature_c.reset();
  if (c.pressure_kpa && !PressureFits(*c.pressure_kpa)) c.pressure_kpa.reset();
  if (c.humidity_percent && !HumidityFits(*c.humidity_percent)) c.humidity_percent.reset();
  return lab;
}

// Returns the first problem with the file's name, or "" when there is none. It reads the raw
// values because the Load functions quietly replace or drop what they cannot use.
std::string SettingsProblem() {
  QSettings s = Open();
  // Must look at the text: Number() turns an unreadable value into none, which ReadLabData() would
  // pass on as a condition simply not given.
  for (const char* key : {"run/temperature", "run/pressure", "run/humidity"})
    if (!s.value(key).toString().trimmed().isEmpty() && !Number(s, key))
      return std::string(key) + " in " + s.fileName().toStdString() + ": not a number";
  if (const std::string problem = LabDataProblem(ReadLabData()); !problem.empty())
    return "the laboratory data in " + s.fileName().toStdString() + ": " + problem;
  const std::string pattern = Text(s, "records/number_pattern");
  // An empty pattern means that none was set and is accepted, whatever NumberPatternProblem says
  // of it.
  if (const std::string problem = NumberPatternProblem(pattern);
      !pattern.empty() && !problem.empty())
    return "records/number_pattern in " + s.fileName().toStdString() + ": " + problem;
  const int count = s.beginReadArray("laboratory/means_entries");
  std::string problem;
  // Stops at the first bad entry. There is no limit on the count here, so entries past the point
  // where LoadMeans() stops are checked too.
  for (int i = 0; i < count && problem.empty(); ++i) {
    s.setArrayIndex(i);
    MeansEntry entry;
    for (const MeansField& f : kMeansFields) entry.*f.text = TrimLabText(Text(s, f.key));
    // Array entries are numbered from 1 in the file and from 0 in the loop: a fault in the serial
    // at i = 2 is reported as "laboratory/means_entries/3/serial: ...", the key to look for.
    if (std::string p = MeansEntryProblem(entry); !p.empty())
      problem = "laboratory/means_entries/" + std::to_string(i + 1) + "/" + p;
  }
  s.endArray();
  if (!problem.empty()) return problem + " in " + s.fileName().toStdString();
  return "";
}

// A pattern with a problem gives way to the default, so numbering goes on if the file is edited
// badly while the program runs. The recorder calls this each time it opens a store, so a changed
// pattern reaches it with its next connection.
std::string LoadNumberPattern() {
  QSettings s = Open();
  const std::string pattern = Text(s, "records/number_pattern");
  return NumberPatternProblem(pattern).empty() ? pattern : kDefaultNumberPattern;
}

// Stored as given; the pattern is checked when it is read.
void SaveNumberPattern(const std::string& pattern) {
  QSettings s = Open();
  s.setValue("records/number_pattern", QString::fromStdString(pattern));
}

// Nothing is checked here. The structured means in lab.means_entries are not written either:
// SaveMeans() keeps them, and a caller that changed both must call both.
void SaveLabData(const LabData& lab) {
  QSettings s = Open();
  s.setValue("laboratory/organisation", QString::fromStdString(lab.organisation));
  s.setValue("laboratory/verifier", QString::fromStdString(lab.verifier));
  s.setValue("laboratory/methodology", QString::fromStdString(lab.methodology));
  SetLines(s, "laboratory/means", lab.means);
  s.setValue("run/owner", QString::fromStdString(lab.owner));
  // The kind is stored as the text of KindText, which ParseKind has to read back on loading.
  s.setValue("run/kind", QString::fromUtf8(KindText(lab.kind)));
  SetNumber(s, "run/temperature", lab.conditions.temperature_c);
  SetNumber(s, "run/pressure", lab.conditions.pressure_kpa);
  SetNumber(s, "run/humidity", lab.conditions.humidity_percent);
}

RegistrySettings LoadRegistrySettings() {
  QSettings s = Open();
  // All keys below are relative to this group, and inside an array to its entry as well, so the
  // "type_number" of an auxiliary entry does not collide with the one read next.
  s.beginGroup("registry");
  RegistrySettings r;
  r.type_number = Text(s, "type_number");
  const int modifications = s.beginReadArray("modifications");
  for (int i = 0; i < modifications; ++i) {
    s.setArrayIndex(i);
    // The initialiser goes by position and must follow the order of the members. A missing number
    // reads as 0 and a missing flag as false; the row is kept all the same.
    r.modifications.push_back({s.value("dn").toInt(), s.value("display").toBool(),
                               s.value("rs485").toBool(), Text(s, "text")});
  }
  s.endArray();
  r.sign_cipher = Text(s, "sign_cipher");
  r.default_owner = Text(s, "default_owner");
  r.default_methodology = Text(s, "default_methodology");
  if (!ParseKind(Text(s, "default_kind"), r.default_kind)) r.default_kind = VerificationKind::Unset;
  // The member's own initial value is the fallback, so a missing key keeps the default set in
  // RegistrySettings. The other flags read this way below do the same.
  r.sign_in_passport = s.value("sign_in_passport", r.sign_in_passport).toBool();
  r.sign_on_instrument = s.value("sign_on_instrument", r.sign_on_instrument).toBool();
  // A negative interval becomes 0, the same value that a missing or unreadable one gives.
  r.interval_years = std::max(0, s.value("interval_years", 0).toInt());
  r.date_with_offset = s.value("date_with_offset", r.date_with_offset).toBool();
  r.reference_standards = Lines(s, "reference_standards");
  r.unit_standards = Lines(s, "unit_standards");
  const int auxiliary = s.beginReadArray("auxiliary");
  for (int i = 0; i < auxiliary; ++i) {
    s.setArrayIndex(i);
    r.auxiliary.push_back({Text(s, "type_number"), Text(s, "serial")});
  }
  s.endArray();
  r.measured_errors_as_info =
      s.value("measured_errors_as_info", r.measured_errors_as_info).toBool();
  r.attach_protocol = s.value("attach_protocol", r.attach_protocol).toBool();
  return r;
}

void SaveRegistrySettings(const RegistrySettings& r) {
  QSettings s = Open();
  // Removes the whole group, not only the tables, so every registry key must be written again
  // below. A key kept under "registry" by other code would be lost with each save.
  s.remove("registry");  // no row of a longer table stays behind
  s.beginGroup("registry");
  s.setValue("type_number", QString::fromStdString(r.type_number));
  s.beginWriteArray("modifications", static_cast<int>(r.modifications.size()));
  for (std::size_t i = 0; i < r.modifications.size(); ++i) {
    s.setArrayIndex(static_cast<int>(i));
    s.setValue("dn", r.modifications[i].dn_index);
    s.setValue("display", r.modifications[i].display);
    s.setValue("rs485", r.modifications[i].rs485);
    s.setValue("text", QString::fromStdString(r.modifications[i].text));
  }
  s.endArray();
  s.setValue("sign_cipher", QString::fromStdString(r.sign_cipher));
  s.setValue("default_owner", QString::fromStdString(r.default_owner));
  s.setValue("default_methodology", QString::fromStdString(r.default_methodology));
  s.setValue("default_kind", QString::fromUtf8(KindText(r.default_kind)));
  s.setValue("sign_in_passport", r.sign_in_passport);
  s.setValue("sign_on_instrument", r.sign_on_instrument);
  s.setValue("interval_years", r.interval_years);
  s.setValue("date_with_offset", r.date_with_offset);
  // Blank entries are written as they are and dropped by Lines() on the next load.
  SetLines(s, "reference_standards", r.reference_standards);
  SetLines(s, "unit_standards", r.unit_standards);
  s.beginWriteArray("auxiliary", static_cast<int>(r.auxiliary.size()));
  for (std::size_t i = 0; i < r.auxiliary.size(); ++i) {
    s.setArrayIndex(static_cast<int>(i));
    s.setValue("type_number", QString::fromStdString(r.auxiliary[i].type_number));
    s.setValue("serial", QString::fromStdString(r.auxiliary[i].serial));
  }
  s.endArray();
  s.setValue("measured_errors_as_info", r.measured_errors_as_info);
  s.setValue("attach_protocol", r.attach_protocol);
  s.endGroup();
}

std::string LoadDatabaseSetting() {
  // The temporary settings object lives until the end of the statement, and Text() returns a
  // string of its own, so nothing refers to it afterwards.
  return Text(Open(), "records/database");
}

void SaveDatabaseSetting(const std::string& text) {
  QSettings s = Open();
  s.setValue("records/database", QString::fromStdString(text));
}

bool ExportApprovedOnly() {
  // Without the key the export is not limited to approved records.
  return Open().value("export/approved_only", false).toBool();
}

void SaveExportApprovedOnly(bool approved_only) {
  QSettings s = Open();
  s.setValue("export/approved_only", approved_only);
}

// The command-line option wins over the saved setting, and the default location is used only when
// both are empty. A text that does not parse is an error; it never falls back to the default,
// which would put records in a database the user did not name.
bool ChooseLocation(const std::string& option, Location& location, std::string& error) {
  const std::string text = option.empty() ? LoadDatabaseSetting() : option;
  if (text.empty()) {
    location = DefaultLocation();
    return true;
  }
  if (ParseLocation(text, location, error)) return true;
  // The prefix tells the user where to correct the text: in the settings file or on the command
  // line.
  if (option.empty())
    error = "the records database setting: " + error + " (records/database in " +
            Open().fileName().toStdString() + ")";
  else
    error = "--records: " + error;
  return false;
}

// Works on its own copy, so the caller's data stay as they were. The PC clock goes to the front
// unless it is already somewhere in the list: {"A"} becomes {kPcClock, "A"}, and a second call
// adds nothing.
LabData ForRun(LabData lab) {
  if (std::find(lab.means.begin(), lab.means.end(), kPcClock) == lab.means.end())
    lab.means.insert(lab.means.begin(), kPcClock);
  return lab;
}

}  // namespace records
