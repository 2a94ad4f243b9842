// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/options/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "shell/options/OptionTable.h"

namespace {

// The forms of the command line, one per mode: how the options combine, which the table cannot
// tell. Each names all the options of its mode and no other (CommandLineTest checks).
constexpr const char* kSynopsis =
    "Usage: zrpov [--simulate[=PROFILE]] [--trace=FILE]\n"
    "             [--records=DATABASE | --no-record]\n"
    "       zrpov --headless [--simulate[=PROFILE]] [--fast [--clock-start=HH:MM:SS]]\n"
    "             [--trace=FILE] [--stages=zero,time|both|zero|time|none]\n"
    "             [--extended-range=on|off] [--cancel-after=S] [--write-correction]\n"
    "             [--recheck] [--write-pulse-weight=N] [--stage-limit=S]\n"
    "             [--owner=TEXT] [--kind=KIND] [--temperature=C] [--pressure=KPA]\n"
    "             [--humidity=PCT] [--records=DATABASE | --no-record]\n"
    "       zrpov records list [--serial=N] [--from=DATE] [--to=DATE] [--records=DATABASE]\n"
    "       zrpov records show ID [--records=DATABASE]\n"
    "       zrpov records protocol ID --out=FILE.pdf [--records=DATABASE]\n"
    "       zrpov records export --format=registry|csv [--serial=N] [--from=DATE]\n"
    "             [--to=DATE] --out=FILE [--records=DATABASE]\n"
    "       zrpov records approve ID --by=NAME [--records=DATABASE]\n"
    "       zrpov records verify [--records=DATABASE]\n"
    "       zrpov records after ID --run=ID [--records=DATABASE]\n"
    "       zrpov --bench [--simulate[=PROFILE]] [--trace=FILE]\n"
    "             [--records=DATABASE | --no-record]\n"
    "       zrpov --headless --ports=LIST [the options above]\n"
    "       zrpov --help | --version\n"
    "Verifies ZR-100 flow meters on a serial line; without options, opens the window\n"
    "(which needs a display: DISPLAY or WAYLAND_DISPLAY, else exit status 2).\n";

// What follows the list of options.
constexpr const char* kMore =
    "A run prints \"record: ID started\" on standard error once its record is written,\n"
    "and \"record: ID\" at the end (the id of the run's record), or \"record: spooled\"\n"
    "while the database cannot be reached, or \"record: lost\" (exit status 3) when not\n"
    "even the spool could keep it; with --ports, each port's lines begin with its name\n"
    "(\"COM2 record: ID\").\n"
    "\n"
    "Records: \"records list\" prints id, start, serial, the three verdicts and the\n"
    "result, newest first, tab-separated; DATE is YYYY-MM-DD or DD.MM.YYYY, the local\n"
    "day of the run start. \"records show ID\" prints a record in full. \"records\n"
    "protocol ID\" writes its protocol (PDF/A); \"records export\" writes the records\n"
    "that match, newest first, as the registry's XML upload (with the registry values\n"
    "of the settings) or as CSV; a record that cannot go in (its run still going, a\n"
    "value missing) is left out and listed on standard error. Exit status 0; 1 when\n"
    "there is no such record, it is in progress, nothing could be exported or the\n"
    "database cannot be read (no file written); 2 for a usage error, also a FILE that\n"
    "is a device, a FIFO, a folder or read-only (never written over); 3 when FILE\n"
    "could not be written; 4 when FILE was written but records were left out.\n"
    "\"records approve ID --by=NAME\" signs the record off as a second person (a new\n"
    "version with the name, the time and the system user). \"records verify\" checks\n"
    "every record against its hash chain: exit status 0 when none was changed, removed\n"
    "or finished outside zrpov; 1 naming the first record that no longer matches.\n"
    "\"records after ID --run=ID\" names a later run on the same meter as the zero-time\n"
    "measurement after the correction record ID wrote (a new version of it).\n"
    "\n"
    "COM<n> is /dev/ttyS<n-1> unless the environment variable ZRPOV_COM<n> names a device;\n"
    "set but empty, it names none: that port cannot be opened (a warning at start).\n"
    "Exit status: 0 when no verdict failed and the run was not cancelled, 1 otherwise,\n"
    "2 for a usage error (no file written; also a records database or laboratory data\n"
    "in the settings file that cannot go into a record), 3 when the trace, standard\n"
    "output or the run's record could not be written whole (said on standard error,\n"
    "with the result line if standard output failed), 128+N after signal N (SIGHUP\n"
    "129, SIGINT 130, SIGTERM 143, and 141 when standard output's reader has gone): the\n"
    "meter is released first; a second signal exits at once. More in the manual: man\n"
    "zrpov\n";

// The column where the options' help lines begin.
constexpr std::size_t kHelpColumn = 27;

// "  --fast                   with --headless and --simulate: virtual time": the form, then the
// lines of `help` (separated by '\n') in the column; a form too wide for it has a line of its
// own.
std::string HelpLines(const std::string& form, std::string_view help) {
  // The form is indented by two and needs two blanks before the help. "  --fast" is 8 characters,
  // so 19 blanks bring it to column 27; "--simulate=PORT:PROFILE,..." makes 29 with its indent, so
  // its help starts on the next line. The longest form that still fits has 23 characters.
  std::string text = "  " + form;
  if (text.size() + 2 <= kHelpColumn)
    text.append(kHelpColumn - text.size(), ' ');
  else
    text += "\n" + std::string(kHelpColumn, ' ');
  // Each turn appends one line of the help and pads the next one. The last piece has no '\n' after
  // it, and npos then goes to substr() unchanged to take the rest. Help that ended in '\n' would
  // add a line of blanks.
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    text += help.substr(start, end == std::string_view::npos ? end : end - start);
    text += "\n";
    if (end == std::string_view::npos) return text;
    text += std::string(kHelpColumn, ' ');
    start = end + 1;
  }
}

// Matches the whole name or the alias; abbreviations are not recognised. The pointer goes into the
// static table and stays valid for the program's life, which lets Given compare entries by
// address. Null for an unknown name.
const OptionSpec* Find(const std::string& name) {
  for (const OptionSpec& entry : OptionTable())
    if (name == entry.name || (entry.alias != nullptr && name == entry.alias)) return &entry;
  return nullptr;
}

// Cuts at the first '=' only, so "--trace=a=b" keeps the value "a=b". The last field tells
// "--simulate" from "--simulate=": both have an empty value, but only the second has has_value
// set.
GivenOption Split(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string::npos) return {arg, "", false};
  return {arg.substr(0, eq), arg.substr(eq + 1), true};
}

// Checks the value's presence, then has the option store it.
std::string Read(const OptionSpec& entry, const GivenOption& given, Options& o) {
  // Looks at has_value and not at the text, so "--fast=" is refused too.
  if (entry.value == OptionSpec::Value::None && given.has_value)
    return "option " + given.name + " takes no value";
  // Covers both "--trace" and "--trace=". An option with an optional value passes both checks and
  // judges an empty value in its own store function.
  if (entry.value == OptionSpec::Value::Required && given.value.empty())
    return "option " + given.name + " needs a value";
  return entry.store(given, o);
}

// The options given, by their place in the table.
class Given {
 public:
  // A repeated option is added again, which does no harm as Has() only looks for presence. Its
  // value has been stored again by then: a later --trace replaces the earlier one, while --ports
  // adds to the list.
  void Add(const OptionSpec& entry) { given_.push_back(&entry); }
  bool Has(const OptionSpec& entry) const {
    // Comparing addresses makes "-h" and "--help" the same option, since Find() returns one entry
    // for both.
    for (const OptionSpec* g : given_)
      if (g == &entry) return true;
    return false;
  }
  // Find()'s result is dereferenced unchecked, so `name` must be in the table. The names come from
  // the `needs` fields, and a misspelt one there would dereference null.
  bool Has(const char* name) const { return Has(*Find(name)); }

 private:
  std::vector<const OptionSpec*> given_;
};

// The errors of options that do not fit together, once each fits its mode.
std::string CheckTogether(const Options& o) {
  if (o.no_record && !o.records.empty()) return "--no-record and --records do not go together";
  // With --simulate, "--ports=2,5" passes and "--ports=/dev/ttyS1" does not: the simulated meters
  // and their profiles are keyed by port number.
  if (o.simulate)
    for (const std::string& port : o.ports)
      if (!IsComNumber(port))
        return "--simulate puts meters on COM numbers: --ports '" + port + "' is not one";
  // Comparing the strings orders the days because ParseDate() stores both as YYYY-MM-DD:
  // "2024-09-30" sorts before "2024-10-01". Equal dates pass and ask for a single day.
  if (!o.from.empty() && !o.to.empty() && o.from > o.to) return "--from is after --to";
  return "";
}

// `zrpov [options]`: the window, a headless run or the bench window.
ParseResult ParseProgram(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  Given given;
  for (const std::string& arg : args) {
    const GivenOption option = Split(arg);
    const OptionSpec* entry = Find(option.name);
    // An option that belongs only to the records commands, such as --serial, is reported as
    // unknown here.
    if (entry == nullptr || (entry->modes & kProgramModes) == 0)
      return r.error = "unknown option '" + arg + "'", r;
    // Read() returns an empty string on success, so the assignment inside the condition leaves
    // r.error empty for the next turn.
    if (!(r.error = Read(*entry, option, o)).empty()) return r;
    given.Add(*entry);
  }
  // Help and version skip the checks of mode and combination, so "--help --ports=2" still gets the
  // help. An unknown option or a bad value anywhere on the line has already returned its error
  // from the loop.
  if (o.help || o.version) return r;
  // The mode is known once every option is read: --headless may come last.
  const unsigned mode = o.headless ? kHeadless : o.bench ? kBench : kWindow;
  // Goes by the table's order and not the command line's, so the first error reported does not
  // depend on how the options were typed. For "--headless --clock-start=10:00:00 --fast" it is
  // that --fast needs --simulate, as --fast comes earlier in the table.
  for (const OptionSpec& entry : OptionTable()) {
    if (!given.Has(entry)) continue;
    if ((entry.modes & mode) == 0) return r.error = entry.out_of_mode, r;
    if (entry.needs != nullptr && !given.Has(entry.needs)) return r.error = entry.needs_error, r;
  }
  r.error = CheckTogether(o);
  return r;
}

// `zrpov records list|show|protocol|export ...`; `args` starts after "records".
ParseResult ParseRecordsCommand(const std::vector<std::string>& args) {
  // Ties each command word to the value stored in Options and to the mode bit that the option
  // table uses. A new command needs a row here and its bit in the entries of the options it takes.
  static const struct {
    const char* word;
    Options::Command command;
    Mode mode;
  } kCommands[] = {{"list", Options::Command::RecordsList, kRecordsList},
                   {"show", Options::Command::RecordsShow, kRecordsShow},
                   {"protocol", Options::Command::RecordsProtocol, kRecordsProtocol},
                   {"export", Options::Command::RecordsExport, kRecordsExport},
                   {"approve", Options::Command::RecordsApprove, kRecordsApprove},
                   {"verify", Options::Command::RecordsVerify, kRecordsVerify},
                   {"after", Options::Command::RecordsAfter, kRecordsAfter}};
  ParseResult r;
  Options& o = r.options;
  unsigned mode = 0;
  // With no word, or an unknown one, mode stays 0 and the error below lists the commands. Past
  // that check args[0] is known to exist.
  for (const auto& c : kCommands)
    if (!args.empty() && args[0] == c.word) o.command = c.command, mode = c.mode;
  if (mode == 0)
    return r.error =
               "records needs a command: list, show, protocol, export, approve, verify or after",
           r;
  const std::string command = "records " + args[0];
  const bool takes_id =
      (mode & (kRecordsShow | kRecordsProtocol | kRecordsApprove | kRecordsAfter)) != 0;
  bool have_id = false;
  Given given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-1" is a record id that is no id, not an option.
    const bool number =
        !arg.empty() &&
        (arg[0] != '-' || (arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1]))));
    // The id may stand before or after the options, but only one is taken: in "records show 5 7"
    // the 7 goes on to the option lookup and is refused. A plain word counts as an id here too, so
    // "records show abc" is answered with "bad record id 'abc'".
    if (takes_id && !have_id && number) {
      char* end = nullptr;
      errno = 0;
      const long long id = std::strtoll(arg.c_str(), &end, 10);
      // errno catches a number too large for long long, *end a tail as in "12x", and the last test
      // 0 and negative ids.
      if (errno != 0 || *end != '\0' || id < 1) return r.error = "bad record id '" + arg + "'", r;
      o.record_id = id;
      have_id = true;
      continue;
    }
    const GivenOption option = Split(arg);
    const OptionSpec* entry = Find(option.name);
    if (entry == nullptr || (entry->modes & mode) == 0)
      return r.error = "'" + arg + "' does not go with '" + command + "'", r;
    if (!(r.error = Read(*entry, option, o)).empty()) return r;
    given.Add(*entry);
  }
  if (takes_id && !have_id) return r.error = command + " needs a record id", r;
  // Waits until all arguments are read, since the options come in any order. "records export
  // --format=csv" ends here with "records export needs --out=FILE".
  for (const OptionSpec& entry : OptionTable())
    if ((entry.required_in & mode) != 0 && !given.Has(entry))
      return r.error = command + " needs " + entry.required_form, r;
  r.error = CheckTogether(o);
  return r;
}

}  // namespace

bool IsComNumber(const std::string& port) {
  // Refusing anything but digits keeps device paths, signs and blanks away from strtol().
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long n = std::strtol(port.c_str(), nullptr, 10);
  // 1 and 256 pass, 0 and 257 do not; errno catches a string of digits too long for long.
  return errno == 0 && n >= 1 && n <= 256;
}

std::string UsageText() {
  std::string text = std::string(kSynopsis) + "\n";
  // The heading is printed where the group changes, so the table must keep all entries of one
  // group together, with the Any group first. Going back to an earlier group would print the
  // headless heading again over the wrong options.
  OptionSpec::Group group = OptionSpec::Group::Any;
  for (const OptionSpec& entry : OptionTable()) {
    // The options of the records commands carry no help text and appear only in the synopsis.
    if (entry.help == nullptr) continue;
    if (entry.group != group) {
      text += "\nWith --headless only:\n";
      group = entry.group;
    }
    text += HelpLines(OptionForm(entry), entry.help);
    if (entry.other_form != nullptr) text += HelpLines(entry.other_form, entry.other_help);
  }
  return text + "\n" + kMore;
}

std::string NoDisplayReason(const char* qpa_platform, const char* display,
                            const char* wayland_display) {
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  // An unset platform counts as X11, as does any name beginning with "xcb". Another name, say
  // "offscreen", gives an empty reason whatever the display variables hold.
  const bool x11 = !set(qpa_platform) || std::string_view(qpa_platform).substr(0, 3) == "xcb";
  // Either variable is enough. Only an X11 platform with both unset or empty gets the reason.
  if (!x11 || set(display) || set(wayland_display)) return "";
  return "no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs without a window)";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  // "records" is a command only as the first argument. After an option, as in "--fast records", it
  // goes to ParseProgram(), which reports it as an unknown option.
  if (!args.empty() && args[0] == "records")
    return ParseRecordsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  return ParseProgram(args);
}
