// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/options/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "records/model/Record.h"

namespace {

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseClock(const std::string& text, int& seconds) {
  int h, m, s;
  char extra;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  if (text.size() != 8 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

// "2:slow.profile,5:silent.profile": a profile per port number.
bool ParsePortProfiles(const std::string& text, std::map<int, std::string>& profiles) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(',', start);
    std::string item = text.substr(start, end == std::string::npos ? end : end - start);
    std::size_t colon = item.find(':');
    int port = 0;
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
  std::size_t digits = 0;
  while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) ++digits;
  return digits > 0 && digits < value.size() && value[digits] == ':';
}

bool IsPortNumber(const std::string& item) {
  int n = 0;
  return ParseInt(item, n) && n >= 1 && n <= 256 &&
         item.find_first_not_of("0123456789") == std::string::npos;
}

// YYYY-MM-DD or DD.MM.YYYY, a real calendar day; `date` becomes YYYY-MM-DD.
bool ParseDate(const std::string& text, std::string& date) {
  int y = 0, m = 0, d = 0;
  char extra;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 &&
      std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &extra) != 3)
    return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap))
    return false;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  date = out;
  return true;
}

// The options of `zrpov records list|show|protocol|export`; `args` starts after "records".
ParseResult ParseRecordsCommand(const std::vector<std::string>& args) {
  using Command = Options::Command;
  ParseResult r;
  Options& o = r.options;
  static const std::pair<const char*, Command> kCommands[] = {
      {"list", Command::RecordsList},
      {"show", Command::RecordsShow},
      {"protocol", Command::RecordsProtocol},
      {"export", Command::RecordsExport}};
  for (const auto& [name, command] : kCommands)
    if (!args.empty() && args[0] == name) o.command = command;
  if (o.command == Command::Program)
    return r.error = "records needs a command: list, show, protocol or export", r;
  const bool takes_id = o.command == Command::RecordsShow || o.command == Command::RecordsProtocol;
  const bool takes_filter =
      o.command == Command::RecordsList || o.command == Command::RecordsExport;
  const bool writes = o.command == Command::RecordsProtocol || o.command == Command::RecordsExport;
  bool have_id = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (eq != std::string::npos && value.empty())
      return r.error = "option " + name + " needs a value", r;
    if (name == "--records" && eq != std::string::npos) {
      o.records = value;
    } else if (takes_filter && name == "--serial" && eq != std::string::npos) {
      int n;
      if (!ParseInt(value, n) || n < 0) return r.error = "bad --serial '" + value + "'", r;
      o.serial = static_cast<std::uint32_t>(n);
    } else if (takes_filter && (name == "--from" || name == "--to") && eq != std::string::npos) {
      if (!ParseDate(value, name == "--from" ? o.from : o.to))
        return r.error = "bad " + name + " '" + value + "' (YYYY-MM-DD or DD.MM.YYYY)", r;
    } else if (writes && name == "--out" && eq != std::string::npos) {
      o.out = value;
    } else if (o.command == Command::RecordsExport && name == "--format" &&
               eq != std::string::npos) {
      if (value != "registry" && value != "csv")
        return r.error = "bad --format '" + value + "' (registry or csv)", r;
      o.format = value;
    } else if (takes_id && !have_id && !arg.empty() && arg[0] != '-') {
      char* end = nullptr;
      errno = 0;
      const long long id = std::strtoll(arg.c_str(), &end, 10);
      if (errno != 0 || *end != '\0' || id < 1) return r.error = "bad record id '" + arg + "'", r;
      o.record_id = id;
      have_id = true;
    } else {
      return r.error = "'" + arg + "' does not go with 'records " + args[0] + "'", r;
    }
  }
  if (takes_id && !have_id)
    r.error = "records " + args[0] + " needs a record id";
  else if (o.command == Command::RecordsExport && o.format.empty())
    r.error = "records export needs --format=registry or --format=csv";
  else if (writes && o.out.empty())
    r.error = "records " + args[0] + " needs --out=FILE";
  else if (!o.from.empty() && !o.to.empty() && o.from > o.to)
    r.error = "--from is after --to";
  return r;
}

}  // namespace

bool IsComNumber(const std::string& port) {
  return IsPortNumber(port);
}

std::string UsageText() {
  return "Usage: zrpov [--simulate[=PROFILE]] [--trace=FILE]\n"
         "       zrpov --headless [--simulate[=PROFILE]] [--fast [--clock-start=HH:MM:SS]]\n"
         "             [--trace=FILE] [--stages=zero,time|both|zero|time|none]\n"
         "             [--extended-range=on|off] [--cancel-after=S] [--write-correction]\n"
         "             [--write-pulse-weight=N] [--stage-limit=S]\n"
         "             [--owner=TEXT] [--kind=KIND] [--temperature=C] [--pressure=KPA]\n"
         "             [--humidity=PCT] [--records=DATABASE | --no-record]\n"
         "       zrpov records list [--serial=N] [--from=DATE] [--to=DATE] [--records=DATABASE]\n"
         "       zrpov records show ID [--records=DATABASE]\n"
         "       zrpov records protocol ID --out=FILE.pdf [--records=DATABASE]\n"
         "       zrpov records export --format=registry|csv [--serial=N] [--from=DATE]\n"
         "             [--to=DATE] --out=FILE [--records=DATABASE]\n"
         "       zrpov --bench [--simulate[=PROFILE]] [--trace=FILE]\n"
         "       zrpov --headless --ports=LIST [the options above]\n"
         "       zrpov --help | --version\n"
         "Verifies ZR-100 flow meters on a serial line; without options, opens the window\n"
         "(which needs a display: DISPLAY or WAYLAND_DISPLAY, else exit status 2).\n"
         "\n"
         "  --headless               no window: press \"Поверка\", print every visible change\n"
         "                           as a transcript line, exit when the run has ended\n"
         "  --simulate[=PROFILE]     a simulated meter on every port (PROFILE: a meter file,\n"
         "                           a regular file of at most 1 MB)\n"
         "  --simulate=PORT:PROFILE,...\n"
         "                           a meter of its own on each COM number named, the\n"
         "                           default simulated meter on the others\n"
         "  --fast                   with --headless and --simulate: virtual time\n"
         "  --clock-start=HH:MM:SS   with --fast: the local time of day at start (10:00:00)\n"
         "  --trace=FILE             write the wire trace (simulated or real port) to FILE\n"
         "                           (not a profile nor COMData; a FIFO needs a reader)\n"
         "  --bench                  the bench window \"Стенд\": up to 8 meters at once\n"
         "  --records=DATABASE       keep the records there: an SQLite file, or\n"
         "                           postgresql://USER@HOST[:PORT]/DB (password only from\n"
         "                           PGPASSWORD or ~/.pgpass); default: the setting, else\n"
         "                           $XDG_DATA_HOME/zrpov/records.sqlite\n"
         "  --no-record              keep no record of the runs\n"
         "  -h, --help               print this help and exit\n"
         "  --version                print the version and exit\n"
         "\n"
         "With --headless only:\n"
         "  --ports=LIST             verify the meters on these ports at once: COM numbers\n"
         "                           or device paths, comma-separated (up to 8); each line\n"
         "                           names its port, and each port ends with its result\n"
         "  --stages=LIST            zero, time, both (zero,time) or none (default both);\n"
         "                           the link check always runs\n"
         "  --extended-range=on|off  \"Расширенный диапазон\" (default on)\n"
         "  --cancel-after=S         press \"Отмена\" S seconds after the run started\n"
         "                           (0 to 10000000)\n"
         "  --write-correction       after the run, press \"Коррекция\" if it is enabled\n"
         "  --write-pulse-weight=N   after the run, select line N (1..100), press \"Запись\"\n"
         "  --stage-limit=S          press \"Отмена\" if the run is still going after S s\n"
         "                           (default 1800, at most 10000000)\n"
         "  --owner=TEXT             the instrument's owner, for the record\n"
         "  --kind=KIND              первичная or периодическая (primary, periodic)\n"
         "  --temperature=C          the air temperature in °C, for the record\n"
         "  --pressure=KPA           the air pressure in kPa, for the record\n"
         "  --humidity=PCT           the relative humidity in %, for the record\n"
         "                           (the other laboratory data come from the settings)\n"
         "\n"
         "A run prints \"record: ID started\" on standard error once its record is written,\n"
         "and \"record: ID\" at the end (the id of the run's record), or \"record: spooled\"\n"
         "while the database cannot be reached; with --ports, each port's lines begin with\n"
         "its name (\"COM2 record: ID\").\n"
         "\n"
         "Records: \"records list\" prints id, start, serial, the three verdicts and the\n"
         "result, newest first, tab-separated; DATE is YYYY-MM-DD or DD.MM.YYYY, the local\n"
         "day of the run start. \"records show ID\" prints a record in full. \"records\n"
         "protocol ID\" writes its protocol (PDF/A); \"records export\" writes the records\n"
         "that match, newest first, as the registry's XML upload (with the registry values\n"
         "of the settings) or as CSV; a record that cannot go in (its run still going, a\n"
         "value missing) is left out and listed on standard error. Exit status 0; 1 when\n"
         "there is no such record, it is in progress, nothing could be exported or the\n"
         "database cannot be read (no file written); 2 for a usage error; 3 when FILE\n"
         "could not be written; 4 when FILE was written but records were left out.\n"
         "\n"
         "COM<n> is /dev/ttyS<n-1> unless the environment variable ZRPOV_COM<n> names a device;\n"
         "set but empty, it names none: that port cannot be opened (a warning at start).\n"
         "Exit status: 0 when no verdict failed and the run was not cancelled, 1 otherwise,\n"
         "2 for a usage error (no file written), 3 when the trace or standard output could\n"
         "not be written whole (said on standard error, with the result line if standard\n"
         "output failed), 128+N after signal N (SIGHUP 129, SIGINT 130, SIGTERM 143, and\n"
         "141 when standard output's reader has gone): the meter is released first; a\n"
         "second signal exits at once. More in the manual: man zrpov\n";
}

std::string NoDisplayReason(const char* qpa_platform, const char* display,
                            const char* wayland_display) {
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  const bool x11 = !set(qpa_platform) || std::string_view(qpa_platform).substr(0, 3) == "xcb";
  if (!x11 || set(display) || set(wayland_display)) return "";
  return "no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs without a window)";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "records")
    return ParseRecordsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  ParseResult r;
  Options& o = r.options;
  bool run_option = false;
  for (const std::string& arg : args) {
    std::string name = arg, value;
    bool has_value = false;
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    auto need_value = [&]() {
      if (!has_value || value.empty()) r.error = "option " + name + " needs a value";
      return r.error.empty();
    };
    auto no_value = [&]() {
      if (has_value) r.error = "option " + name + " takes no value";
      return r.error.empty();
    };
    if (name == "--help" || name == "-h") {
      if (!no_value()) return r;
      o.help = true;
    } else if (name == "--version") {
      if (!no_value()) return r;
      o.version = true;
    } else if (name == "--headless") {
      if (!no_value()) return r;
      o.headless = true;
    } else if (name == "--simulate") {
      o.simulate = true;
      if (has_value) {
        if (value.empty()) return r.error = "option --simulate= needs a profile file", r;
        if (!IsPerPort(value))
          o.profile = value;
        else if (!ParsePortProfiles(value, o.port_profiles))
          return r.error = "bad --simulate '" + value + "' (PORT:PROFILE,... with ports 1 to 256)",
                 r;
      }
    } else if (name == "--bench") {
      if (!no_value()) return r;
      o.bench = true;
    } else if (name == "--ports") {
      if (!need_value()) return r;
      std::size_t start = 0;
      for (;;) {
        std::size_t end = value.find(',', start);
        std::string port = value.substr(start, end == std::string::npos ? end : end - start);
        if (port.empty()) return r.error = "bad --ports '" + value + "' (an empty port)", r;
        for (const std::string& other : o.ports)
          if (other == port) return r.error = "--ports names '" + port + "' twice", r;
        o.ports.push_back(port);
        if (end == std::string::npos) break;
        start = end + 1;
      }
      if (o.ports.size() > 8) return r.error = "--ports takes at most 8 ports", r;
    } else if (name == "--fast") {
      if (!no_value()) return r;
      o.fast = true;
    } else if (name == "--clock-start") {
      int s;
      if (!need_value()) return r;
      if (!ParseClock(value, s)) return r.error = "bad --clock-start '" + value + "' (HH:MM:SS)", r;
      o.clock_start = s;
    } else if (name == "--trace") {
      if (!need_value()) return r;
      o.trace = value;
    } else if (name == "--stages") {
      if (!need_value()) return r;
      run_option = true;
      if (value == "both" || value == "zero,time" || value == "time,zero")
        o.zero_stage = o.time_stage = true;
      else if (value == "zero")
        o.zero_stage = true, o.time_stage = false;
      else if (value == "time")
        o.zero_stage = false, o.time_stage = true;
      else if (value == "none")
        o.zero_stage = o.time_stage = false;
      else
        return r.error = "bad --stages '" + value + "' (zero, time, both or none)", r;
    } else if (name == "--extended-range") {
      if (!need_value()) return r;
      run_option = true;
      if (value != "on" && value != "off")
        return r.error = "bad --extended-range '" + value + "' (on or off)", r;
      o.extended_range = value == "on";
    } else if (name == "--cancel-after") {
      double s;
      if (!need_value()) return r;
      run_option = true;
      if (!ParseNumber(value, s) || s < 0 || s > kMaxRunSeconds)
        return r.error = "bad --cancel-after '" + value + "' (0 to 10000000 seconds)", r;
      o.cancel_after = s;
    } else if (name == "--stage-limit") {
      double s;
      if (!need_value()) return r;
      run_option = true;
      if (!ParseNumber(value, s) || s <= 0 || s > kMaxRunSeconds)
        return r.error = "bad --stage-limit '" + value + "' (more than 0, up to 10000000 seconds)",
               r;
      o.stage_limit = s;
    } else if (name == "--write-correction") {
      if (!no_value()) return r;
      run_option = true;
      o.write_correction = true;
    } else if (name == "--write-pulse-weight") {
      int n;
      if (!need_value()) return r;
      run_option = true;
      if (!ParseInt(value, n) || n < 1 || n > 100)
        return r.error = "bad --write-pulse-weight '" + value + "' (1 to 100)", r;
      o.write_pulse_weight = n;
    } else if (name == "--records") {
      if (!need_value()) return r;
      o.records = value;
    } else if (name == "--no-record") {
      if (!no_value()) return r;
      o.no_record = true;
    } else if (name == "--owner") {
      if (!need_value()) return r;
      run_option = true;
      o.owner = value;
    } else if (name == "--kind") {
      if (!need_value()) return r;
      run_option = true;
      records::VerificationKind kind{};
      if (!records::ParseKind(value, kind))
        return r.error = "bad --kind '" + value + "' (" +
                         records::KindText(records::VerificationKind::Primary) + " or " +
                         records::KindText(records::VerificationKind::Periodic) + ")",
               r;
      o.kind = value;
    } else if (name == "--temperature" || name == "--pressure" || name == "--humidity") {
      double v;
      if (!need_value()) return r;
      run_option = true;
      const bool good = ParseNumber(value, v) && (name == "--temperature" ? v > -100 && v < 100
                                                  : name == "--pressure"  ? v > 0 && v <= 200
                                                                          : v >= 0 && v <= 100);
      if (!good)
        return r.error = "bad " + name + " '" + value + "' (" +
                         (name == "--temperature" ? "°C"
                          : name == "--pressure"  ? "kPa"
                                                  : "%") +
                         ")",
               r;
      (name == "--temperature" ? o.temperature
       : name == "--pressure"  ? o.pressure
                               : o.humidity) = v;
    } else {
      r.error = "unknown option '" + arg + "'";
      return r;
    }
  }
  if (o.help || o.version) return r;
  if (o.fast && !o.headless)
    r.error = "--fast needs --headless";
  else if (o.fast && !o.simulate)
    r.error = "--fast needs --simulate (a real port runs in real time)";
  else if (o.clock_start && !o.fast)
    r.error = "--clock-start needs --fast";
  else if (run_option && !o.headless)
    r.error = "run options need --headless";
  else if (o.bench && o.headless)
    r.error = "--bench is the window; without one, name the ports with --ports";
  else if (!o.ports.empty() && !o.headless)
    r.error = "--ports needs --headless (the bench window chooses its ports itself)";
  else if (o.no_record && !o.records.empty())
    r.error = "--no-record and --records do not go together";
  if (r.error.empty() && o.simulate)
    for (const std::string& port : o.ports)
      if (!IsPortNumber(port)) {
        r.error = "--simulate puts meters on COM numbers: --ports '" + port + "' is not one";
        break;
      }
  return r;
}
