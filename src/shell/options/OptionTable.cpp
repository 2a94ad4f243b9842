// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/options/OptionTable.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/model/LabText.h"
#include "records/model/Record.h"

namespace {

using Value = OptionSpec::Value;
using Group = OptionSpec::Group;

// The options that only a headless run acts on share one usage error.
constexpr const char* kRunOption = "run options need --headless";

// "bad --kind 'ежегодная' (первичная or периодическая)"; without a hint, no parentheses.
std::string Bad(const GivenOption& given, const std::string& hint = "") {
  std::string error = "bad " + given.name + " '" + given.value + "'";
  // The name is quoted as it was typed on the command line, and the value in quotes, so that stray
  // blanks in it show.
  return hint.empty() ? error : error + " (" + hint + ")";
}

// --- Values ---

bool ParseNumber(const std::string& text, double& value) {
  // For an empty text strtod() returns 0, with errno clear and `end` on the terminator, so without
  // this line it would read as the number 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // `value` is written even when the function then returns false; callers may use it only after
  // true.
  value = std::strtod(text.c_str(), &end);
  // errno refuses "1e999", the end check "20C", and isfinite() the words "inf" and "nan", which
  // strtod() accepts as numbers. The range checks of the callers can therefore rely on a finite
  // value.
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool ParseInt(const std::string& text, int& value) {
  // Empty text would otherwise read as 0, as in ParseNumber().
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // long has 64 bits on some platforms and 32 on others, so the bounds are spelled out to keep the
  // cast below exact. They are symmetric, which leaves out -2147483648. Unlike ParseNumber(), a
  // failure leaves `value` as it was.
  if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseClock(const std::string& text, int& seconds) {
  int h, m, s;
  char extra;
  // The %c is there to catch a tail: "10:00:005" fills four fields instead of three and fails.
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  // %2d also takes a single digit, so the length check is what refuses "1:2:3". An hour of 24 and
  // a leap second of 60 are out of range.
  if (text.size() != 8 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  // "10:30:15" gives 36000 + 1800 + 15 = 37815 seconds since midnight.
  seconds = h * 3600 + m * 60 + s;
  return true;
}

// "2:slow.profile,5:silent.profile": a profile per port number.
bool ParsePortProfiles(const std::string& text, std::map<int, std::string>& profiles) {
  std::size_t start = 0;
  for (;;) {
    // One item per turn, up to the next comma or the end. A trailing comma leaves an empty last
    // item, which has no colon and fails below.
    std::size_t end = text.find(',', start);
    std::string item = text.substr(start, end == std::string::npos ? end : end - start);
    // The first colon ends the port number, so a profile path may contain further colons but no
    // comma.
    std::size_t colon = item.find(':');
    int port = 0;
    // The item fails without a colon, with a port outside 1 to 256, with nothing after the colon,
    // or when emplace() finds the port already there. The map is the one in Options, so a port
    // repeated in a second --simulate fails as well. Items read before the bad one stay in the
    // map, which is why the caller must turn false into an error.
    if (colon == std::string::npos || !ParseInt(item.substr(0, colon), port) || port < 1 ||
        port > 256 || colon + 1 == item.size() ||
        !profiles.emplace(port, item.substr(colon + 1)).second)
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// A value that begins with a port number and a colon names profiles per port.
bool IsPerPort(const std::string& value) {
  // "2:slow.profile" is per port; "meter.profile" has no leading digits and "2" no colon, so both
  // are file names. The range is not checked here: "300:x" counts as per port and is then refused
  // by ParsePortProfiles().
  std::size_t digits = 0;
  while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) ++digits;
  return digits > 0 && digits < value.size() && value[digits] == ':';
}

// YYYY-MM-DD or DD.MM.YYYY, a real calendar day; `date` becomes YYYY-MM-DD.
bool ParseDate(const std::string& text, std::string& date) {
  int y = 0, m = 0, d = 0;
  char extra;
  // The second form is tried only when the first does not fill exactly three fields. For
  // "31.12.2024" the first stops after putting 31 into y, and the second then overwrites all
  // three. The %c makes a tail, as in "2024-01-15x", count as a fourth field and fail.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 &&
      std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &extra) != 3)
    return false;
  // February has 29 days here; the test below takes the 29th away outside leap years.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested before kDays[m - 1] is read, so the index stays within 0 to 11; keep that
  // order. The lower bound on the year also refuses two-digit years: "01.02.24" gives y = 24.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap))
    return false;
  // Large enough for three ints of any value with their dashes, so snprintf() cannot cut the text.
  char out[40];
  // Padding matters: "5.3.2024" becomes "2024-03-05", and this fixed width is what lets
  // CheckTogether() compare two dates as strings.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  date = out;
  return true;
}

// --- Reading an option into Options ---

// An option without a value: sets its field, say Flag<&Options::fast>.
template <bool Options::*field>
std::string Flag(const GivenOption&, Options& o) {
  // The field is a template argument, so each use in the table is a plain function with the
  // signature that `store` expects. It cannot fail: Read() has refused a value by now.
  o.*field = true;
  return "";
}

// An option whose value is kept as it is given, say Text<&Options::trace>.
template <auto field>
std::string Text(const GivenOption& given, Options& o) {
  // Read() has already refused an empty value for the table's entries that use this, as they are
  // all Required. A repeated option replaces the earlier text.
  o.*field = given.value;
  return "";
}

std::string StoreSimulate(const GivenOption& given, Options& o) {
  // Set before the value is looked at, since plain "--simulate" is complete without one.
  o.simulate = true;
  if (!given.has_value) return "";
  // An "=" with nothing after it is refused instead of being taken as the default meter.
  if (given.value.empty()) return "option --simulate= needs a profile file";
  // The two kinds of value go to separate fields, so a repeated --simulate can fill both the
  // common profile and the profiles per port.
  if (!IsPerPort(given.value))
    o.profile = given.value;
  else if (!ParsePortProfiles(given.value, o.port_profiles))
    return Bad(given, "PORT:PROFILE,... with ports 1 to 256");
  return "";
}

// Adds to the ports of an earlier --ports: all of them together are at most 8, each once.
std::string StorePorts(const GivenOption& given, Options& o) {
  const std::string& value = given.value;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = value.find(',', start);
    std::string port = value.substr(start, end == std::string::npos ? end : end - start);
    // Catches "2,,5" as well as a comma at either end of the list.
    if (port.empty()) return Bad(given, "an empty port");
    // o.ports already holds the items of this list read so far and those of an earlier --ports, so
    // one search finds duplicates in both. Names are compared as text.
    for (const std::string& other : o.ports)
      if (other == port) return "--ports names '" + port + "' twice";
    o.ports.push_back(port);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Counted once the whole list is in. On an error o.ports keeps what was added, and the caller
  // must not use the options.
  if (o.ports.size() > 8) return "--ports takes at most 8 ports";
  return "";
}

std::string StoreStages(const GivenOption& given, Options& o) {
  const std::string& v = given.value;
  // Each accepted value sets both flags, so a repeated --stages replaces the earlier choice
  // instead of adding to it.
  if (v == "both" || v == "zero,time" || v == "time,zero")
    o.zero_stage = o.time_stage = true;
  else if (v == "zero")
    o.zero_stage = true, o.time_stage = false;
  else if (v == "time")
    o.zero_stage = false, o.time_stage = true;
  else if (v == "none")
    o.zero_stage = o.time_stage = false;
  else
    return Bad(given, "zero, time, both or none");
  return "";
}

// --temperature, --pressure, --humidity: a number within the bounds `fits` checks.
std::string StoreAir(const GivenOption& given, std::optional<double>& field, bool (*fits)(double),
                     const char* unit) {
  double v;
  // The order matters: `v` has no value until ParseNumber() succeeds, and `fits` is then given a
  // finite number. The unit serves as the hint, as in "bad --pressure 'x' (kPa)".
  if (!ParseNumber(given.value, v) || !fits(v)) return Bad(given, unit);
  // The field is engaged only by a good value; left empty, it means that the option was not given.
  field = v;
  return "";
}

// --from, --to.
std::string StoreDate(const GivenOption& given, std::string& field) {
  // ParseDate() writes the field only on success, so it never holds a day in any form but
  // YYYY-MM-DD.
  if (!ParseDate(given.value, field)) return Bad(given, "YYYY-MM-DD or DD.MM.YYYY");
  return "";
}

}  // namespace

// The one description of the options: the parsers take the modes, the needs and the store
// functions from it, and the usage text its forms and help. It is built on the first call and
// never changed, so pointers to its entries stay valid. The order carries meaning too: UsageText()
// prints it as it stands, and ParseProgram() reports the first misfit in it.
const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      // --- Any mode of the program ---
      {.name = "--headless",
       .modes = kHeadless,
       .store = Flag<&Options::headless>,
       .help = "no window: press \"Поверка\", print every visible change\n"
               "as a transcript line, exit when the run has ended"},
      {.name = "--simulate",
       .value = Value::Optional,
       .placeholder = "PROFILE",
       .store = StoreSimulate,
       .help = "a simulated meter on every port (PROFILE: a meter file,\n"
               "a regular file of at most 1 MB)",
       .other_form = "--simulate=PORT:PROFILE,...",
       .other_help = "a meter of its own on each COM number named, the\n"
                     "default simulated meter on the others"},
      {.name = "--fast",
       .modes = kHeadless,
       .out_of_mode = "--fast needs --headless",
       .needs = "--simulate",
       .needs_error = "--fast needs --simulate (a real port runs in real time)",
       .store = Flag<&Options::fast>,
       .help = "with --headless and --simulate: virtual time"},
      {.name = "--clock-start",
       .value = Value::Required,
       .placeholder = "HH:MM:SS",
       .modes = kHeadless,
       .out_of_mode = "--clock-start needs --fast",
       .needs = "--fast",
       .needs_error = "--clock-start needs --fast",
       .store =
           [](const GivenOption& given, Options& o) {
             int s;
             if (!ParseClock(given.value, s)) return Bad(given, "HH:MM:SS");
             o.clock_start = s;
             // A lambda with several returns needs one type for them all. Bad() returns
             // std::string, so a bare "" here would not compile.
             return std::string();
           },
       .help = "with --fast: the local time of day at start (10:00:00)"},
      {.name = "--trace",
       .value = Value::Required,
       .placeholder = "FILE",
       .store = Text<&Options::trace>,
       .help = "write the wire trace (simulated or real port) to FILE\n"
               "(not a profile nor COMData; a FIFO needs a reader)"},
      {.name = "--bench",
       .modes = kBench,
       .out_of_mode = "--bench is the window; without one, name the ports with --ports",
       .store = Flag<&Options::bench>,
       .help = "the bench window \"Стенд\": up to 8 meters at once"},
      {.name = "--records",
       .value = Value::Required,
       .placeholder = "DATABASE",
       .modes = kProgramModes | kRecordsModes,
       .store = Text<&Options::records>,
       .help = "keep the records there: an SQLite file, or\n"
               "postgresql://USER@HOST[:PORT]/DB (password only from\n"
               "PGPASSWORD or ~/.pgpass); default: the setting, else\n"
               "$XDG_DATA_HOME/zrpov/records.sqlite"},
      {.name = "--no-record",
       .store = Flag<&Options::no_record>,
       .help = "keep no record of the runs"},
      {.name = "--help",
       .alias = "-h",
       .store = Flag<&Options::help>,
       .help = "print this help and exit"},
      {.name = "--version", .store = Flag<&Options::version>, .help = "print the version and exit"},

      // --- A headless run only ---
      {.name = "--ports",
       .value = Value::Required,
       .placeholder = "LIST",
       .modes = kHeadless,
       .out_of_mode = "--ports needs --headless (the bench window chooses its ports itself)",
       .store = StorePorts,
       .help = "verify the meters on these ports at once: COM numbers\n"
               "or device paths, comma-separated (up to 8); each line\n"
               "names its port, and each port ends with its result",
       .group = Group::HeadlessOnly},
      {.name = "--stages",
       .value = Value::Required,
       .placeholder = "LIST",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store = StoreStages,
       .help = "zero, time, both (zero,time) or none (default both);\n"
               "the link check always runs",
       .group = Group::HeadlessOnly},
      {.name = "--extended-range",
       .value = Value::Required,
       .placeholder = "on|off",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             // Only these two exact words pass; "ON", "yes" and "1" are errors and do not count as
             // off.
             if (given.value != "on" && given.value != "off") return Bad(given, "on or off");
             o.extended_range = given.value == "on";
             return std::string();
           },
       .help = "\"Расширенный диапазон\" (default on)",
       .group = Group::HeadlessOnly},
      {.name = "--cancel-after",
       .value = Value::Required,
       .placeholder = "S",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             double s;
             // 0 is accepted here, unlike in --stage-limit. The upper bound is kMaxRunSeconds, and
             // the number in the hint has to be kept in step with it.
             if (!ParseNumber(given.value, s) || s < 0 || s > kMaxRunSeconds)
               return Bad(given, "0 to 10000000 seconds");
             o.cancel_after = s;
             return std::string();
           },
       .help = "press \"Отмена\" S seconds after the run started\n"
               "(0 to 10000000)",
       .group = Group::HeadlessOnly},
      {.name = "--write-correction",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store = Flag<&Options::write_correction>,
       .help = "after the run, press \"Коррекция\" if it is enabled",
       .group = Group::HeadlessOnly},
      {.name = "--recheck",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store = Flag<&Options::recheck>,
       .help = "after a correction was written, measure the zero-time\n"
               "error again (about 2 min); the record keeps both results",
       .group = Group::HeadlessOnly},
      {.name = "--write-pulse-weight",
       .value = Value::Required,
       .placeholder = "N",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             int n;
             // N is a line number counted from 1, and both 1 and 100 are accepted.
             if (!ParseInt(given.value, n) || n < 1 || n > 100) return Bad(given, "1 to 100");
             o.write_pulse_weight = n;
             return std::string();
           },
       .help = "after the run, select line N (1..100), press \"Запись\"",
       .group = Group::HeadlessOnly},
      {.name = "--stage-limit",
       .value = Value::Required,
       .placeholder = "S",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             double s;
             // 0 is refused, since a limit of no time would leave nothing for the run. Without the
             // option Options keeps its default of 1800.
             if (!ParseNumber(given.value, s) || s <= 0 || s > kMaxRunSeconds)
               return Bad(given, "more than 0, up to 10000000 seconds");
             o.stage_limit = s;
             return std::string();
           },
       .help = "press \"Отмена\" if the run is still going after S s\n"
               "(default 1800, at most 10000000)",
       .group = Group::HeadlessOnly},
      {.name = "--owner",
       .value = Value::Required,
       .placeholder = "TEXT",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             std::string error;
             // Trimmed before the check, so blanks at the ends do not count towards the length
             // limit, and the text that was checked is the one stored.
             const std::string owner = records::TrimLabText(given.value);
             if (!records::LabTextAcceptable(owner, records::kMaxOwner, error))
               return "--owner " + error;
             o.owner = owner;
             return std::string();
           },
       .help = "the instrument's owner, for the record (at most 200\n"
               "characters; blanks at either end are dropped)",
       .group = Group::HeadlessOnly},
      {.name = "--kind",
       .value = Value::Required,
       .placeholder = "KIND",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             using records::KindText;
             using records::VerificationKind;
             // Needed only for the check. What is stored is the word as typed, so "primary" stays
             // "primary" in Options, and code that reads o.kind has to parse it again.
             VerificationKind kind{};
             if (!records::ParseKind(given.value, kind))
               return Bad(given, std::string(KindText(VerificationKind::Primary)) + " or " +
                                     KindText(VerificationKind::Periodic));
             o.kind = given.value;
             return std::string();
           },
       .help = "первичная or периодическая (primary, periodic)",
       .group = Group::HeadlessOnly},
      {.name = "--temperature",
       .value = Value::Required,
       .placeholder = "C",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             // StoreAir() gets the field by reference and the bounds as a function from records,
             // so the command line keeps no limits of its own for the air data.
             return StoreAir(given, o.temperature, records::TemperatureFits, "°C");
           },
       .help = "the air temperature in °C, for the record",
       .group = Group::HeadlessOnly},
      {.name = "--pressure",
       .value = Value::Required,
       .placeholder = "KPA",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store =
           [](const GivenOption& given, Options& o) {
             return StoreAir(given, o.pressure, records::PressureFits, "kPa");
           },
       .help = "the air pressure in kPa, for the record",
       .group = Group::HeadlessOnly},
      {.name = "--humidity",
       .value = Value::Required,
       .placeholder = "PCT",
       .modes = kHeadless,
       .out_of_mode = kRunOption,
       .store = [](const GivenOption& given,
                   Options& o) { return StoreAir(given, o.humidity, records::HumidityFits, "%"); },
       .help = "the relative humidity in %, for the record\n"
               "(the other laboratory data come from the settings)",
       .group = Group::HeadlessOnly},

      // --- The records commands (--records above, too) ---
      {.name = "--format",
       .value = Value::Required,
       .placeholder = "registry|csv",
       .modes = kRecordsExport,
       .required_in = kRecordsExport,
       .required_form = "--format=registry or --format=csv",
       .store =
           [](const GivenOption& given, Options& o) {
             // Exact words again, so later code can compare o.format with these two strings.
             if (given.value != "registry" && given.value != "csv")
               return Bad(given, "registry or csv");
             o.format = given.value;
             return std::string();
           }},
      {.name = "--serial",
       .value = Value::Required,
       .placeholder = "N",
       .modes = kRecordsList | kRecordsExport,
       .store =
           [](const GivenOption& given, Options& o) {
             // Serial numbers take all 32 bits.
             const std::string& v = given.value;
             // The digits check also stops "-1", which strtoull() would turn into a huge positive
             // number. Ten characters are enough for the largest serial, 4294967295, and far too
             // few to overflow unsigned long long, so errno need not be looked at.
             if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != v.npos)
               return Bad(given);
             const unsigned long long n = std::strtoull(v.c_str(), nullptr, 10);
             // Ten digits can still exceed 32 bits: 9999999999 passes the length check and is
             // refused here, before the cast would cut it.
             if (n > 4294967295ULL) return Bad(given);
             o.serial = static_cast<std::uint32_t>(n);
             return std::string();
           }},
      {.name = "--from",
       .value = Value::Required,
       .placeholder = "DATE",
       .modes = kRecordsList | kRecordsExport,
       .store = [](const GivenOption& given, Options& o) { return StoreDate(given, o.from); }},
      {.name = "--to",
       .value = Value::Required,
       .placeholder = "DATE",
       .modes = kRecordsList | kRecordsExport,
       .store = [](const GivenOption& given, Options& o) { return StoreDate(given, o.to); }},
      {.name = "--by",
       .value = Value::Required,
       .placeholder = "NAME",
       .modes = kRecordsApprove,
       .required_in = kRecordsApprove,
       .required_form = "--by=NAME",
       .store =
           [](const GivenOption& given, Options& o) {
             const std::string name = records::TrimLabText(given.value);
             std::string error;
             // A value of blanks only gets past the empty check in Read() and becomes empty by
             // trimming; an approval needs a name, so it is refused here.
             if (name.empty()) return Bad(given, "a name");
             if (!records::LabTextAcceptable(name, records::kMaxVerifier, error))
               return "--by: " + error;
             o.by = name;
             return std::string();
           }},
      {.name = "--run",
       .value = Value::Required,
       .placeholder = "ID",
       .modes = kRecordsAfter,
       .required_in = kRecordsAfter,
       .required_form = "--run=ID",
       .store =
           [](const GivenOption& given, Options& o) {
             const std::string& v = given.value;
             // At most 18 digits keeps the number below 10^18, well within long long, so strtoll()
             // cannot overflow here or in the second call below. "0" passes the digits check and
             // fails the last test, as ids start at 1.
             if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != v.npos ||
                 std::strtoll(v.c_str(), nullptr, 10) < 1)
               return Bad(given, "a record id");
             o.run = std::strtoll(v.c_str(), nullptr, 10);
             return std::string();
           }},
      {.name = "--out",
       .value = Value::Required,
       .placeholder = "FILE",
       .modes = kRecordsProtocol | kRecordsExport,
       .required_in = kRecordsProtocol | kRecordsExport,
       .required_form = "--out=FILE",
       .store = Text<&Options::out>},
  };
  return table;
}

std::string OptionForm(const OptionSpec& entry) {
  // The alias comes first, as in "-h, --help".
  std::string form =
      entry.alias != nullptr ? std::string(entry.alias) + ", " + entry.name : entry.name;
  // Gives "--trace=FILE" for a required value and "--simulate[=PROFILE]" for an optional one. An
  // entry of either kind must have a placeholder, because appending a null pointer to a string is
  // undefined.
  switch (entry.value) {
    case Value::None:
      break;
    case Value::Required:
      form += std::string("=") + entry.placeholder;
      break;
    case Value::Optional:
      form += std::string("[=") + entry.placeholder + "]";
      break;
  }
  return form;
}
