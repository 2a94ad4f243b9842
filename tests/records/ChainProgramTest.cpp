// SPDX-License-Identifier: GPL-3.0-or-later
// The chain as the laboratory meets it: runs recorded, one approved with `records approve`, and
// changes made to the file with the sqlite3 tool each named by `records verify`.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/ProgramFixture.h"

namespace records_test {
namespace {

// One test takes a single database through its whole life: three recorded runs, the approval of
// one of them, then a series of edits made outside the program. Approval appends a version, so
// four versions exist when the file is copied as a baseline. Each case restores that copy, edits
// it with sqlite3 and expects the check to fail on the record it names. The order matters: the
// cases rely on id 4, which only the approval creates.
class ChainProgram : public Program {
 protected:
  std::string File() const { return folder_.File("data/zrpov/records.sqlite"); }
};

TEST_F(ChainProgram, ApproveAddsAVersionAndVerifyNamesEveryChangeMadeWithTheSqliteTool) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=zero").status, 0);
  test::ProgramOutcome verified = Zrpov("records verify");
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_NE(verified.out.find("3 versions checked"), std::string::npos) << verified.out;

  test::ProgramOutcome approved = Zrpov("records approve 2", "--by=Петров П. П.");
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_EQ(approved.out, "record 2 approved by Петров П. П.: version 4\n");
  const std::string shown = Zrpov("records show 4").out;
  EXPECT_NE(shown.find("Утверждена: Петров П. П., "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Номер протокола: П-"), std::string::npos) << shown;
  // Record 2 is still the first version, while the approval sits in version 4, so the refusal must
  // come from the record's later version.
  test::ProgramOutcome again = Zrpov("records approve 2", "--by=Сидоров");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("approved already"), std::string::npos) << again.err;
  EXPECT_EQ(Zrpov("records verify").status, 0);

  const std::string kDrop =
      "DROP TRIGGER zrpov_records_keep; DROP TRIGGER zrpov_records_no_delete; ";
  // Deleting row 1 is reported at record 2, the first survivor after the gap. In the last case
  // only the letter case of the hash changes, and that must already count as a mismatch.
  const struct {
    const char* name;
    std::string sql;
    const char* named;
  } kChanges[] = {
      {"a verdict", kDrop + "UPDATE zrpov_records SET zero = 'failed' WHERE id = 3;",
       "record 3 no longer matches its hash"},
      {"a deleted row", kDrop + "DELETE FROM zrpov_records WHERE id = 1;",
       "versions were removed before record 2"},
      {"a hash", kDrop + "UPDATE zrpov_records SET hash = upper(hash) WHERE id = 4;",
       "record 4 no longer matches its hash"},
  };
  const std::string clean = folder_.File("clean.sqlite");
  std::filesystem::copy_file(File(), clean);
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.name);
    // Restoring the copy also brings back the dropped triggers, so no case sees another's damage.
    std::filesystem::copy_file(clean, File(), std::filesystem::copy_options::overwrite_existing);
    const test::ProgramOutcome tool = test::RunProgram({"sqlite3", File(), c.sql});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const test::ProgramOutcome check = Zrpov("records verify");
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find(std::string("records verify: FAILED: ") + c.named), std::string::npos)
        << check.out;
  }
}

}  // namespace
}  // namespace records_test
