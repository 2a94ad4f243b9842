// SPDX-License-Identifier: GPL-3.0-or-later
// A port is open in one TCommPort at a time: a second one on the same number, in this process or
// in another, stays closed and moves nothing, while the first goes on working; once the first
// closes, either can open it.
#include <unistd.h>

#include "ChildProcess.h"
#include "PtyPortFixture.h"

namespace commport_pty {
namespace {

using ExclusiveTest = PtyPortTest;

TEST_F(ExclusiveTest, ASecondPortOnTheSameNumberStaysClosed) {
  OpenPort();
  TCommPort second(nullptr);
  bool second_opened = false;
  second.OnOpen = [&](ui::TObject*, int) { second_opened = true; };
  second.SetComNumber(kPort);
  second.SetOpen(true);
  EXPECT_FALSE(second.Open());
  EXPECT_FALSE(second_opened);
  EXPECT_EQ(second.PutChar('x'), 0u);
  char c = 0;
  EXPECT_EQ(second.GetBlock(&c, 1), 0u);

  EXPECT_EQ(OpenPortInChild(kPort), kChildStayedClosed);

  // The first port still has the line to itself.
  ASSERT_EQ(port->PutChar('A'), 1u);
  ASSERT_EQ(write(pty.Master(), "B", 1), 1);
  EXPECT_TRUE(ServeUntil([&] { return port->InBuffUsed() == 1; }, rt::Sec(2)));
  EXPECT_EQ(port->GetChar(), 'B');
  char a = 0;
  EXPECT_TRUE(ServeUntil([&] { return read(pty.Master(), &a, 1) == 1; }, rt::Sec(2)));
  EXPECT_EQ(a, 'A');

  port->SetOpen(false);
  EXPECT_EQ(OpenPortInChild(kPort), kChildOpened);
  second.SetOpen(true);
  EXPECT_TRUE(second.Open());
  EXPECT_TRUE(second_opened);
  second.SetOpen(false);
}

}  // namespace
}  // namespace commport_pty
