// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's texts and conditions where they enter a record: trimmed of blanks and
// invisible marks, refused with a control character, beyond their length or out of range.
#include <gtest/gtest.h>

#include "records/model/LabText.h"

namespace records_test {
namespace {

// A row of the trimming table. The suite's name generator makes `name` the test's suffix, so it
// has to be unique and hold letters, digits or underscores; `text` goes into TrimLabText and
// `trimmed` is what must come back.
struct TrimCase {
  const char* name;
  const char* text;
  const char* trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

// Blanks and marks go at the ends while inner ones stay: NoBreakSpaces loses its leading U+00A0
// and trailing U+202F but keeps the U+00A0 between the words. A text of nothing else becomes
// empty.
const TrimCase kTrims[] = {
    {"Plain", "АО «Водоканал»", "АО «Водоканал»"},
    {"Spaces", "  АО «Водоканал»\t \n", "АО «Водоканал»"},
    {"NoBreakSpaces", "\u00A0АО\u00A0«Водоканал»\u202F", "АО\u00A0«Водоканал»"},
    {"DirectionMarks", "\u200F\u200EАО «Водоканал»\u200E", "АО «Водоканал»"},
    {"ZeroWidthAndBom", "\uFEFF\u200BАО\u200B", "АО"},
    {"OnlyBlanks", " \u200F\u00A0\u2066\t", ""},
    {"InnerSpacesKept", "Иванов  И. И.", "Иванов  И. И."},
};

class LabTextTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(LabTextTrim, DropsBlanksAndInvisibleMarksAtTheEnds) {
  EXPECT_EQ(records::TrimLabText(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, LabTextTrim, ::testing::ValuesIn(kTrims),
                         [](const auto& p) { return std::string(p.param.name); });

struct CheckCase {
  const char* name;
  std::string text;
  // An inclusive limit in characters: the Plain row has 14 characters in 27 UTF-8 bytes and passes
  // with 14.
  std::size_t max;
  records::LabTextFault fault;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// Rows about content have a limit of 100, so length cannot be what refuses them. Direction
// controls inside a text count as Control. The NotUtf8 rows are a lead byte without its
// continuation, a two-byte form of '/', and the encoded surrogate U+D800.
const CheckCase kChecks[] = {
    {"Plain", "АО «Водоканал»", 14, records::LabTextFault::None},
    {"CountsCharactersNotBytes", "ААААААААААААААА", 14, records::LabTextFault::TooLong},
    {"Tab", "АО\t«Водоканал»", 100, records::LabTextFault::Control},
    {"LineBreak", "АО\n«Водоканал»", 100, records::LabTextFault::Control},
    {"Escape", "АО \x1b[31m", 100, records::LabTextFault::Control},
    {"Delete", "АО\x7f", 100, records::LabTextFault::Control},
    {"C1", "АО\u0085", 100, records::LabTextFault::Control},
    {"RightToLeftOverride", "АО \u202Eалаб", 100, records::LabTextFault::Control},
    {"Isolate", "АО \u2067x\u2069", 100, records::LabTextFault::Control},
    {"CutSequence", "АО \xd0", 100, records::LabTextFault::NotUtf8},
    {"Overlong", "\xc0\xaf", 100, records::LabTextFault::NotUtf8},
    {"Surrogate", "\xed\xa0\x80", 100, records::LabTextFault::NotUtf8},
    {"Empty", "", 0, records::LabTextFault::None},
};

class LabTextCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LabTextCheck, RefusesWhatAProtocolCannotShow) {
  EXPECT_EQ(records::CheckLabText(GetParam().text, GetParam().max), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Texts, LabTextCheck, ::testing::ValuesIn(kChecks),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LabData, TheFirstProblemNamesItsField) {
  records::LabData lab;
  lab.owner = "МУП «Водоканал»";
  lab.conditions = {21.5, 99.8, 45};
  EXPECT_EQ(records::LabDataProblem(lab), "");
  // The message has to give so large a number in exponent form, not as some three hundred digits.
  lab.conditions.humidity_percent = -1e308;
  EXPECT_EQ(records::LabDataProblem(lab), "humidity: -1e+308 % is out of range (0 to 100)");
  // The humidity stays out of range from here on, so this and the `means` check below also fix the
  // order: both texts are reported before the conditions.
  lab.organisation = std::string(records::kMaxOrganisation + 1, 'x');
  EXPECT_EQ(records::LabDataProblem(lab), "organisation: is longer than 200 characters");
  lab.organisation.clear();
  lab.means = {"Часы ПК", "Термометр\x07"};
  EXPECT_EQ(records::LabDataProblem(lab), "means: a line holds a control character");
}

TEST(LabData, TrimmedTextsOfBlanksAreNotGiven) {
  records::LabData lab;
  lab.owner = " \u200F ";
  lab.verifier = "\tИванов И. И. ";
  // A line that trims to nothing leaves the list, so two entries become one.
  lab.means = {"  ", "Часы ПК "};
  const records::LabData trimmed = records::TrimLabData(lab);
  EXPECT_EQ(trimmed.owner, "");
  EXPECT_EQ(trimmed.verifier, "Иванов И. И.");
  EXPECT_EQ(trimmed.means, std::vector<std::string>{"Часы ПК"});
}

}  // namespace
}  // namespace records_test
