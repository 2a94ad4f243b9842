// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of zrpov. Parsing never exits: errors come back as a one-line message.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The longest --cancel-after and --stage-limit (about 115 days): far beyond any run, and small
// enough that the time it names stays exact in microseconds.
inline constexpr double kMaxRunSeconds = 1e7;

// The exit status when an output (standard output, the trace file) could not be written whole.
inline constexpr int kExitWriteFailed = 3;

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool simulate = false;
  std::string profile;  // empty: the default simulated meter
  // --simulate=PORT:PROFILE,...: the meter on each port named; the others get the default one.
  std::map<int, std::string> port_profiles;
  bool bench = false;              // --bench: the bench window
  std::vector<std::string> ports;  // --ports: COM numbers ("2") or device paths, in order
  bool fast = false;
  std::optional<int> clock_start;  // seconds since midnight
  std::string trace;
  bool zero_stage = true, time_stage = true;  // --stages
  bool extended_range = true;
  std::optional<double> cancel_after;  // seconds after the run started
  bool write_correction = false;
  bool recheck = false;  // after the correction, measure the zero-time error again
  std::optional<int> write_pulse_weight;
  double stage_limit = 1800;  // seconds; a run still going then is cancelled

  // Records. The laboratory data of a headless run: given ones replace the settings'.
  std::string records;  // --records=: an SQLite file or postgresql://...; empty: the setting
  bool no_record = false;
  std::optional<std::string> owner;
  std::string kind;  // --kind: "первичная" or "периодическая" (also primary, periodic)
  std::optional<double> temperature, pressure, humidity;  // °C, kPa, %

  // zrpov records list [--serial=N] [--from=DATE] [--to=DATE] | records show ID
  //   | records protocol ID --out=FILE
  //   | records export --format=registry|csv [--serial=N] [--from=DATE] [--to=DATE] --out=FILE
  enum class Command {
    Program,
    RecordsList,
    RecordsShow,
    RecordsProtocol,
    RecordsExport,
    RecordsApprove,
    RecordsVerify,
    RecordsAfter
  };
  Command command = Command::Program;
  std::optional<std::uint32_t> serial;
  std::string from, to;  // YYYY-MM-DD
  std::int64_t record_id = 0;
  std::string out;       // --out=
  std::string format;    // --format=: "registry" or "csv"
  std::string by;        // --by=: who approves
  std::int64_t run = 0;  // --run=: the later run measured after a correction
};

struct ParseResult {
  Options options;
  std::string error;  // non-empty: a usage error
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// Why the window cannot be shown, from the environment the Qt platform reads (QT_QPA_PLATFORM,
// DISPLAY, WAYLAND_DISPLAY; null or empty: unset): the X11 platform, which Qt takes unless told
// otherwise, needs a display, and without one Qt aborts. Empty when a display may be there.
std::string NoDisplayReason(const char* qpa_platform, const char* display,
                            const char* wayland_display);

std::string UsageText();

// Whether an item of --ports is a COM number (1 to 256) rather than a device path.
bool IsComNumber(const std::string& port);
