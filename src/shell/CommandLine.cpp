/*
 * Turns the arguments into an Options value or one error message, and holds the help text.
 * ParseCommandLine takes the arguments in order, hands numbers and times to the small parsers
 * above it, and returns at the first argument it rejects. Rules that tie options together are
 * checked after the loop, so argument order does not matter to them. A caller has to look at the
 * error before using the options, which may be half filled.
 */
#include "shell/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// strtod reports overflow such as 1e999 through errno, which is therefore cleared first. It reads
// "inf" and "nan" without an error, so the result must also be finite: a NaN would slip past a
// caller's test such as s < 0. `value` may be written even on failure.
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
  // The limits are tested on the long, before the cast, because a long may be wider than an int:
  // 2147483648 is rejected here and `value` stays untouched.
  if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

// Gives the seconds since midnight: 10:30:05 becomes 36000 + 1800 + 5 = 37805.
bool ParseClock(const std::string& text, int& seconds) {
  int h, m, s;
  char extra;
  // The last %c matches only when something follows the seconds, so "10:00:00x" converts four
  // items and fails. The length test below rejects short forms such as "9:00:00", seven characters
  // long.
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  if (text.size() != 8 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

}  // namespace

// The 1..100 range, the --stages words and what --fast needs are written out by hand here and
// checked in ParseCommandLine, so a change has to be made in both.
std::string UsageText() {
  return "Usage: zrpov [--simulate[=PROFILE]] [--trace=FILE]\n"
         "       zrpov --headless [--simulate[=PROFILE]] [--fast [--clock-start=HH:MM:SS]]\n"
         "             [--trace=FILE] [--stages=zero,time|both|zero|time|none]\n"
         "             [--extended-range=on|off] [--cancel-after=S] [--write-correction]\n"
         "             [--write-pulse-weight=N] [--stage-limit=S]\n"
         "       zrpov --help | --version\n"
         "Verifies ZR-100 flow meters on a serial line; without options, opens the window.\n"
         "\n"
         "  --headless               no window: press \"Поверка\", print every visible change\n"
         "                           as a transcript line, exit when the run has ended\n"
         "  --simulate[=PROFILE]     a simulated meter on every port (PROFILE: a meter file)\n"
         "  --fast                   with --headless and --simulate: virtual time\n"
         "  --clock-start=HH:MM:SS   with --fast: the local time of day at start (10:00:00)\n"
         "  --trace=FILE             write the wire trace (simulated or real port) to FILE\n"
         "  -h, --help               print this help and exit\n"
         "  --version                print the version and exit\n"
         "\n"
         "With --headless only:\n"
         "  --stages=LIST            zero, time, both (zero,time) or none (default both);\n"
         "                           the link check always runs\n"
         "  --extended-range=on|off  \"Расширенный диапазон\" (default on)\n"
         "  --cancel-after=S         press \"Отмена\" S seconds after the run started\n"
         "  --write-correction       after the run, press \"Коррекция\" if it is enabled\n"
         "  --write-pulse-weight=N   after the run, select line N (1..100), press \"Запись\"\n"
         "  --stage-limit=S          press \"Отмена\" if the run is still going after S s\n"
         "                           (default 1800)\n"
         "\n"
         "COM<n> is /dev/ttyS<n-1> unless the environment variable ZRPOV_COM<n> names a device.\n"
         "Exit status: 0 when no verdict failed and the run was not cancelled, 1 otherwise,\n"
         "2 for a usage error, 128+N after signal N (SIGINT 130, SIGTERM 143): the meter is\n"
         "released first; a second signal exits at once. More in the manual: man zrpov\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  // Set by options that only steer a headless run, even when the value given equals the default,
  // so --stages=both without --headless is still an error.
  bool run_option = false;
  for (const std::string& arg : args) {
    std::string name = arg, value;
    bool has_value = false;
    // Splits at the first '=' only: --trace=a=b gives the value "a=b".
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Both helpers return true when parsing may go on. They can test r.error alone because an
    // earlier error has already left the function.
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
        // The comma expression sets the error and then yields r as the result.
        if (value.empty()) return r.error = "option --simulate= needs a profile file", r;
        o.profile = value;
      }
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
      // Each branch sets both flags, so a repeated option replaces the earlier one: zero, then
      // time, leaves only time.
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
      // Zero is allowed here but not for --stage-limit. It is stored as a given value, distinct
      // from no request, and asks for the cancel as soon as the start click is done.
      if (!ParseNumber(value, s) || s < 0)
        return r.error = "bad --cancel-after '" + value + "' (seconds)", r;
      o.cancel_after = s;
    } else if (name == "--stage-limit") {
      double s;
      if (!need_value()) return r;
      run_option = true;
      if (!ParseNumber(value, s) || s <= 0)
        return r.error = "bad --stage-limit '" + value + "' (seconds)", r;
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
    } else {
      r.error = "unknown option '" + arg + "'";
      return r;
    }
  }
  // Help and version skip the combination rules, but a bad argument anywhere on the line has
  // already been reported instead.
  if (o.help || o.version) return r;
  // The first broken rule gives the message. --clock-start inherits the needs of --fast, and its
  // test asks whether a time was given, so 00:00:00 counts.
  if (o.fast && !o.headless)
    r.error = "--fast needs --headless";
  else if (o.fast && !o.simulate)
    r.error = "--fast needs --simulate (a real port runs in real time)";
  else if (o.clock_start && !o.fast)
    r.error = "--clock-start needs --fast";
  else if (run_option && !o.headless)
    r.error = "run options need --headless";
  return r;
}
