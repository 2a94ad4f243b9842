// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/format/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace format {

namespace {

struct DateToken {
  bool field = false;  // a day, month or year; otherwise literal text
  char what = 0;       // 'd', 'M' or 'y' for a field
  std::string text;    // the pattern of a field, or the literal text
};

bool ParsePosixDate(std::string_view fmt, std::vector<DateToken>& out);

void AddLiteral(std::vector<DateToken>& out, std::string_view text) {
  // Joins neighbouring literals, because ParsePosixDate delivers them one character at a time and
  // the separator search expects a single literal token between two fields: "." and " " become ".
  // ".
  if (!out.empty() && !out.back().field) {
    out.back().text += text;
  } else {
    out.push_back({false, 0, std::string(text)});
  }
}

// One conversion after '%' at fmt[i]; advances i past it.
bool ParseConversion(std::string_view fmt, std::size_t& i, std::vector<DateToken>& out) {
  char pad = 0;
  while (i < fmt.size() && std::string_view("-_0^#").find(fmt[i]) != std::string_view::npos) {
    // The last flag wins, and a leading 0 is taken here as a flag, not as part of the width.
    pad = fmt[i++];
  }
  while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;  // field width
  if (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O')) ++i;   // alternative era or digits
  if (i >= fmt.size()) return false;
  // So "%-d" gives "d" while "%d" gives "dd".
  const bool unpadded = pad == '-' || pad == '_';
  switch (fmt[i++]) {
    case '%':
      AddLiteral(out, "%");
      return true;
    case 'd':
      out.push_back({true, 'd', unpadded ? "d" : "dd"});
      return true;
    case 'e':
      out.push_back({true, 'd', pad == '0' ? "dd" : "d"});
      return true;
    case 'm':
      out.push_back({true, 'M', unpadded ? "M" : "MM"});
      return true;
    case 'C':  // century and two-digit year make one four-digit year
      // The "%y" behind the century is consumed as well; left in place it would add a second year
      // field. "%d.%m.%C%y" therefore ends in a single "yyyy".
      if (fmt.substr(i, 2) != "%y") return false;
      i += 2;
      [[fallthrough]];
    case 'Y':
    case 'y':
    case 'G':
    case 'g':
      out.push_back({true, 'y', "yyyy"});
      return true;
    case 'D':
      // Expands into the same token list: MM, "/", dd, "/", yyyy.
      return ParsePosixDate("%m/%d/%y", out);
    case 'F':
      return ParsePosixDate("%Y-%m-%d", out);
    default:  // names of months and days, times, anything else
      return false;
  }
}

// Appends as it reads, so after a false return `out` may still hold the tokens that came before
// the refused conversion.
bool ParsePosixDate(std::string_view fmt, std::vector<DateToken>& out) {
  std::size_t i = 0;
  while (i < fmt.size()) {
    if (fmt[i] != '%') {
      AddLiteral(out, fmt.substr(i, 1));
      ++i;
    } else {
      ++i;
      if (!ParseConversion(fmt, i, out)) return false;
    }
  }
  return true;
}

bool IsPatternChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '/';
}

// Makes literal text survive as pattern text: letters, quotes and slashes are quoted one by one,
// the rest is copied. A '/' stays bare only when it is the separator itself, because an unquoted
// one writes DateSeparator.
std::string QuoteLiteral(std::string_view text, const std::string& separator) {
  std::string result;
  for (char c : text) {
    if (c == '/' && separator == "/") {
      result += c;
    } else if (c == '"') {
      // A double quote cannot stand inside double quotes, so this one goes into single quotes.
      result += "'\"'";
    } else if (IsPatternChar(c)) {
      result += '"';
      result += c;
      result += '"';
    } else {
      result += c;
    }
  }
  return result;
}

bool IsCLocale(const std::string& name) {
  // rfind with position 0 is a prefix test, so "C.UTF-8" counts as the C locale too.
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("C@", 0) == 0;
}

std::string ResolveLocaleName(const char* name, const char* category) {
  // An empty string counts as unset, here and for the variables below.
  if (name != nullptr && *name != '\0') return name;
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::mutex g_mutex;
std::optional<FormatSettings> g_settings;

}  // namespace

bool SetDateFormatFromPosix(FormatSettings& settings, std::string_view d_fmt) {
  std::vector<DateToken> tokens;
  if (!ParsePosixDate(d_fmt, tokens)) return false;
  bool day = false, month = false, year = false;
  for (const DateToken& t : tokens) {
    day |= t.field && t.what == 'd';
    month |= t.field && t.what == 'M';
    year |= t.field && t.what == 'y';
  }
  if (!day || !month || !year) return false;

  // The separator is the text between the first two fields.
  std::string separator;
  // Adding to k rather than subtracting from size() keeps the unsigned arithmetic from wrapping on
  // short lists. "%d.%m.%Y" matches at k = 0 and gives "."; "%Y%m%d" has no literal between its
  // fields and leaves the separator empty.
  for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
    if (tokens[k].field && !tokens[k + 1].field && tokens[k + 2].field) {
      separator = tokens[k + 1].text;
      break;
    }
  }
  std::string pattern;
  for (const DateToken& t : tokens) pattern += t.field ? t.text : QuoteLiteral(t.text, separator);
  settings.ShortDateFormat = pattern;
  settings.DateSeparator = separator;
  return true;
}

FormatSettings FormatSettings::FromLocale(const char* name) {
  // The fallback for both categories: whichever of the two steps below fails keeps its values from
  // here, without affecting the other.
  FormatSettings settings = ClassicSettings();
  const std::string numeric = ResolveLocaleName(name, "LC_NUMERIC");
  if (!IsCLocale(numeric)) {
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric.c_str(), locale_t{}); loc != locale_t{}) {
      const char* radix = nl_langinfo_l(RADIXCHAR, loc);
      // Assigned to a std::string before freelocale, since the text may not outlive the locale
      // object.
      if (radix != nullptr && *radix != '\0') settings.DecimalSeparator = radix;
      freelocale(loc);
    }
  }
  const std::string time = ResolveLocaleName(name, "LC_TIME");
  if (!IsCLocale(time)) {
    if (locale_t loc = newlocale(LC_TIME_MASK, time.c_str(), locale_t{}); loc != locale_t{}) {
      const char* d_fmt = nl_langinfo_l(D_FMT, loc);
      if (d_fmt != nullptr) SetDateFormatFromPosix(settings, d_fmt);
      freelocale(loc);
    }
  }
  return settings;
}

FormatSettings RussianSettings() {
  return {",", "dd.MM.yyyy", "."};
}

FormatSettings ClassicSettings() {
  return {".", "yyyy-MM-dd", "-"};
}

FormatSettings GetFormatSettings() {
  std::lock_guard lock(g_mutex);
  // The lock is held while the locale is read, so threads racing for the first call get the same
  // settings. After an earlier SetFormatSettings the environment is not read here.
  if (!g_settings) g_settings = FormatSettings::FromLocale(nullptr);
  return *g_settings;
}

void SetFormatSettings(const FormatSettings& settings) {
  std::lock_guard lock(g_mutex);
  g_settings = settings;
}

}  // namespace format
