// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the command line, each once: the parser (ParseCommandLine) and the usage text
// (UsageText) both read this table, so that what --help lists is what the program takes.
#pragma once

#include <string>
#include <vector>

#include "shell/options/CommandLine.h"

// Where an option may be given. The program's modes follow from the options (--headless, else
// --bench, else the window); a records command from the word after "records".
enum Mode : unsigned {
  kWindow = 1u << 0,    // the classic window
  kHeadless = 1u << 1,  // --headless; with --ports, several meters at once
  kBench = 1u << 2,     // --bench: the bench window
  kRecordsList = 1u << 3,
  kRecordsShow = 1u << 4,
  kRecordsProtocol = 1u << 5,
  kRecordsExport = 1u << 6,
  kRecordsApprove = 1u << 7,
  kRecordsVerify = 1u << 8,
  kRecordsAfter = 1u << 9,
};
inline constexpr unsigned kProgramModes = kWindow | kHeadless | kBench;
inline constexpr unsigned kRecordsModes = kRecordsList | kRecordsShow | kRecordsProtocol |
                                          kRecordsExport | kRecordsApprove | kRecordsVerify |
                                          kRecordsAfter;

// An option as given: "--stages=zero" is {"--stages", "zero", true}, "--fast" {"--fast", "",
// false}.
struct GivenOption {
  std::string name;
  std::string value;
  bool has_value = false;
};

// One option: what the parser checks and stores, and what the usage text says of it.
struct OptionSpec {
  enum class Value { None, Required, Optional };
  // The usage text's option list: the options of any mode, then "With --headless only:".
  enum class Group { Any, HeadlessOnly };

  const char* name;                // "--stages"
  const char* alias = nullptr;     // another spelling ("-h")
  Value value = Value::None;       // a value is given after '=': "--stages=zero"
  const char* placeholder = "";    // the value in the usage text ("LIST")
  unsigned modes = kProgramModes;  // the Modes it may be given in (default: the program's)
  // The usage error when it is given in a program mode not in `modes`, once all options are
  // read. An option of no program mode is unknown there; in a records command, an option not
  // of its mode "does not go with" it.
  const char* out_of_mode = nullptr;
  // Another option it needs in every mode, and the usage error without it.
  const char* needs = nullptr;
  const char* needs_error = nullptr;
  // The records commands that need it, and how their usage error names it ("records export
  // needs --out=FILE").
  unsigned required_in = 0;
  const char* required_form = nullptr;
  // Reads the option into `o`: a usage error, or empty. The parser has checked the value's
  // presence: never one for None, a non-empty one for Required, either for Optional.
  std::string (*store)(const GivenOption& given, Options& o) = nullptr;
  // Its lines in the usage text's option list (separated by '\n'); null: it has none there
  // (the records commands' options are in the synopsis and the paragraph on records).
  const char* help = nullptr;
  Group group = Group::Any;
  // A second form of the option with lines of its own, listed right after the first.
  const char* other_form = nullptr;
  const char* other_help = nullptr;
};

// Every option, in the order of the usage text; the order is also that in which the options'
// mode and `needs` errors are looked for.
const std::vector<OptionSpec>& OptionTable();

// The option as the usage text lists it: "-h, --help", "--simulate[=PROFILE]", "--ports=LIST".
std::string OptionForm(const OptionSpec& entry);
