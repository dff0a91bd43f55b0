/*
 * Tests how command failures are shown. GuardCommand runs a command, catches an IoError, shows its
 * text once as an error box and returns false. RepeatingGuard, used for timers, shows one box per
 * unbroken run of failures, and a success starts a new run. A box that is open while a timer keeps
 * ticking must not cause more boxes.
 */
#include "platform/command_guard.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/scripted_prompter.h"

class CommandGuardTest : public ::testing::Test {
 protected:
  ScriptedPrompter prompter_;
};

TEST_F(CommandGuardTest, AnIoErrorEndsTheCommandAndIsShownOnce) {
  int after = 0;
  const bool ok = GuardCommand(prompter_, [&] {
    throw IoError("无法打开文件 SysSetup");
    // This line is never reached, so after stays 0 and shows that the throw ended the command.
    ++after;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(after, 0);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "无法打开文件 SysSetup");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Error);
  // A command that succeeds returns true and shows nothing new.
  EXPECT_TRUE(GuardCommand(prompter_, [] {}));
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

TEST_F(CommandGuardTest, ARepeatingTimerShowsOneBoxPerRunOfFailures) {
  RepeatingGuard guard(prompter_);
  auto fail = [] { throw IoError("写文件 SetTime1 失败"); };
  guard.Run(fail);
  guard.Run(fail);
  guard.Run(fail);
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  // A success ends the run of failures, so the next failure shows a second box.
  guard.Run([] {});
  guard.Run(fail);
  EXPECT_EQ(prompter_.Messages().size(), 2u);
}

namespace {

// The error box is modal, and a timer keeps ticking while it is open: the
// prompter runs the next tick from inside the box.
class TickingPrompter final : public Prompter {
 public:
  explicit TickingPrompter(ScriptedPrompter& inner) : inner_(inner) {}
  std::function<void()> tickWhileOpen;
  MsgAnswer Message(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override {
    const MsgAnswer a = inner_.Message(title, text, icon, buttons);
    // Only the first three boxes run a tick. This bounds the nesting if a tick opens another box.
    if (ticks_++ < 3 && tickWhileOpen) tickWhileOpen();
    return a;
  }
  std::string OpenFile(const FileDialogRequest& r) override { return inner_.OpenFile(r); }
  std::vector<std::string> OpenFiles(const FileDialogRequest& r) override { return inner_.OpenFiles(r); }
  std::string SaveFile(const FileDialogRequest& r) override { return inner_.SaveFile(r); }
  std::string ChooseFolder(const std::string& t, const std::string& s) override {
    return inner_.ChooseFolder(t, s);
  }

 private:
  ScriptedPrompter& inner_;
  int ticks_ = 0;
};

TEST_F(CommandGuardTest, TicksWhileTheBoxIsOpenShowNoFurtherBox) {
  TickingPrompter ticking(prompter_);
  RepeatingGuard guard(ticking);
  auto fail = [] { throw IoError("写文件 SysSetup 失败"); };
  // The tick runs from inside the first box. The guard must already count its run as failing, so
  // exactly one box is shown.
  ticking.tickWhileOpen = [&] { guard.Run(fail); };
  guard.Run(fail);
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

}  // namespace
