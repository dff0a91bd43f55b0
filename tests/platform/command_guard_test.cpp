#include "platform/command_guard.h"

#include <gtest/gtest.h>

#include "support/scripted_prompter.h"

class CommandGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPrompter(&prompter_); }
  void TearDown() override { SetPrompter(nullptr); }
  ScriptedPrompter prompter_;
};

TEST_F(CommandGuardTest, AnIoErrorEndsTheCommandAndIsShownOnce) {
  int after = 0;
  const bool ok = GuardCommand([&] {
    throw IoError("无法打开文件 SysSetup");
    ++after;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(after, 0);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "无法打开文件 SysSetup");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Error);
  EXPECT_TRUE(GuardCommand([] {}));
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

TEST_F(CommandGuardTest, ARepeatingTimerShowsOneBoxPerRunOfFailures) {
  RepeatingGuard guard;
  auto fail = [] { throw IoError("写文件 SetTime1 失败"); };
  guard.Run(fail);
  guard.Run(fail);
  guard.Run(fail);
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  guard.Run([] {});
  guard.Run(fail);
  EXPECT_EQ(prompter_.Messages().size(), 2u);
}
