// A change of several files as one (WorkFolder::WriteTogether) where the
// folder's links reach each other, fails after its intent file, or is
// finished at a start through a path that changed on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// What the writers' steps do in this test program: nothing, unless a test
// sets it (in a child process it forked, to kill it at a step).
std::function<void(WriteStep)> g_onStep;

}  // namespace

void OnWriteStep(WriteStep step) {
  if (g_onStep) g_onStep(step);
}

namespace {

// Every entry of a folder: a file's bytes, a link as "-> <text>".
std::map<std::string, std::string> ListingOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (!e.is_directory())
      files[name] = StringOf(ReadFileAt(e.path()));
  }
  return files;
}

bool AnyIntentIn(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".intent") return true;
  return false;
}

// Runs `change` in a child process whose writers report their steps to
// `onStep` (called with the child's own count of them), and returns how the
// child ended: its exit code, or -signal.
int InChild(const std::function<void(int step, WriteStep)>& onStep, const std::function<void()>& change) {
  const pid_t child = ::fork();
  if (child == 0) {
    int steps = 0;
    g_onStep = [&](WriteStep s) { onStep(++steps, s); };
    try {
      change();
    } catch (const IoError&) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

bool NothingLeftToFinish(const InterruptedWrites& w) {
  return w.unfinished.empty() && w.stuck.empty() && w.pending.empty();
}

class WriteTogetherTest : public TempProgramFolderTest {
 protected:
  std::map<std::string, std::string> Listing() const { return ListingOf(Dir()); }
};

struct InnerLinkCase {
  const char* what;
  std::vector<FileChange> changes;
  std::vector<FileMove> moves;
  std::vector<BytePatch> patches;
  // Refused, naming this link of the folder and the file it points to; or
  // made, leaving these entries.
  std::string refusedLink;
  std::map<std::string, std::string> after{};
};

const Bytes kNew = BytesOf("new!"), kSetup = BytesOf("new setup");

// A link of the folder to another work file of it (screens 1 and 3 showing
// the same pages): a change that would take the file from under the link, or
// write another screen's byte through it, is refused before anything is
// written and leaves nothing for a start to finish; one that keeps every
// file's bytes is made.
TEST_F(WriteTogetherTest, AChangeThatWouldBreakALinkToAnotherFileOfTheFolderIsRefused) {
  const std::span<const std::uint8_t> fresh(kNew), setup(kSetup);
  const std::vector<InnerLinkCase> cases{
      {"RemovalOfTheLinkedScreen",
       {{"SysSetup", setup}, {"Ping1.imf", std::nullopt}},
       {{"Ping2.imf", "Ping1.imf"}, {"Ping3.imf", "Ping2.imf"}},
       {},
       "Ping3.imf"},
      {"RemovalBetweenMovesTheLinkAndPatchesThroughIt",
       {{"SysSetup", setup}, {"Ping2.imf", std::nullopt}},
       {{"Ping3.imf", "Ping2.imf"}},
       {{"Ping2.imf", 0, '2'}},
       "Ping3.imf"},
      {"TheFileMovedAlone", {}, {{"Ping1.imf", "Ping6.imf"}}, {}, "Ping3.imf"},
      {"TheFileRenamedOverByAnother",
       {{"Ping1.imf", std::nullopt}},
       {{"Ping2.imf", "Ping1.imf"}},
       {},
       "Ping3.imf"},
      {"TwoContentsForOneFile", {{"Ping1.imf", fresh}, {"Ping3.imf", setup}}, {}, {}, "Ping3.imf"},
      {"AContentThroughTheLinkAndAPatchOfTheFile",
       {{"Ping3.imf", fresh}},
       {},
       {{"Ping1.imf", 0, 'x'}},
       "Ping3.imf"},
      {"ALinkOnTheWayErased", {{"Ping4.imf", std::nullopt}}, {}, {}, "Ping5.imf"},
      {"TheLinkedScreenLast",
       {{"SysSetup", setup}, {"Ping3.imf", std::nullopt}},
       {},
       {},
       "",
       {{"Ping1.imf", "one"},
        {"Ping2.imf", "two"},
        {"Ping4.imf", "-> Ping1.imf"},
        {"Ping5.imf", "-> Ping4.imf"},
        {"SysSetup", "new setup"}}},
      {"AContentThroughTheLinkAlone",
       {{"Ping3.imf", fresh}},
       {},
       {},
       "",
       {{"Ping1.imf", "new!"},
        {"Ping2.imf", "two"},
        {"Ping3.imf", "-> Ping1.imf"},
        {"Ping4.imf", "-> Ping1.imf"},
        {"Ping5.imf", "-> Ping4.imf"},
        {"SysSetup", "setup"}}},
      {"TheLinkMovedWithNothingWrittenThroughIt",
       {{"Ping2.imf", std::nullopt}},
       {{"Ping3.imf", "Ping2.imf"}},
       {},
       "",
       {{"Ping1.imf", "one"},
        {"Ping2.imf", "-> Ping1.imf"},
        {"Ping4.imf", "-> Ping1.imf"},
        {"Ping5.imf", "-> Ping4.imf"},
        {"SysSetup", "setup"}}},
      {"PatchesThroughTheLinkAndOfTheFile",
       {},
       {},
       {{"Ping1.imf", 0, 'O'}, {"Ping3.imf", 1, 'N'}},
       "",
       {{"Ping1.imf", "ONe"},
        {"Ping2.imf", "two"},
        {"Ping3.imf", "-> Ping1.imf"},
        {"Ping4.imf", "-> Ping1.imf"},
        {"Ping5.imf", "-> Ping4.imf"},
        {"SysSetup", "setup"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    WriteFile("SysSetup", std::string("setup"));
    WriteFile("Ping1.imf", std::string("one"));
    WriteFile("Ping2.imf", std::string("two"));
    fs::create_symlink("Ping1.imf", Dir() / "Ping3.imf");
    // A link that reaches the file through another link of the folder.
    fs::create_symlink("Ping1.imf", Dir() / "Ping4.imf");
    fs::create_symlink("Ping4.imf", Dir() / "Ping5.imf");
    const auto before = Listing();
    if (c.refusedLink.empty()) {
      folder_.WriteTogether(c.changes, c.moves, c.patches);
      EXPECT_EQ(Listing(), c.after);
    } else {
      try {
        folder_.WriteTogether(c.changes, c.moves, c.patches);
        ADD_FAILURE() << "the change was made";
      } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), "无法修改文件 " + (Dir() / c.refusedLink).string() +
                                             ": 它是指向程序文件夹中另一文件 " +
                                             (Dir() / "Ping1.imf").string() + " 的链接");
      }
      EXPECT_EQ(Listing(), before);
    }
    EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
    EXPECT_EQ(Listing(), c.refusedLink.empty() ? c.after : before);
  }
}

// A link that leaves the folder and comes back to a file of it is one too.
TEST_F(WriteTogetherTest, ALinkThatComesBackIntoTheFolderFromElsewhereIsSeen) {
  TempDir outside;
  WriteFile("Ping1.imf", std::string("one"));
  fs::create_symlink(Dir() / "Ping1.imf", outside.Path() / "hop");
  fs::create_symlink(outside.Path() / "hop", Dir() / "Ping2.imf");
  const auto before = Listing();
  EXPECT_THROW(folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::nullopt}},
                                     std::vector<FileMove>{{"Ping2.imf", "Ping1.imf"}}),
               IoError);
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
}

// The folder's sync after the intent file's rename fails (a failing disk):
// the change then undoes its staging, and a kill at any step of that leaves
// the old files or, once the start has finished the change, the new ones,
// each screen with all its files. The intent goes first, then the staged
// files: an intent left without them would erase at the next start the
// files they were to replace.
TEST_F(WriteTogetherTest, AFailureAfterTheIntentThenAKillInTheCleanUpLeavesOldOrNew) {
  const std::map<std::string, std::string> oldFiles{
      {"Ping1.imf", "one"}, {"Ping2.imf", "two"}, {"Ping3.imf", "three"}, {"SysSetup", "old setup"}};
  const std::map<std::string, std::string> newFiles{
      {"Ping1.imf", "two"}, {"Ping2.imf", "three"}, {"SysSetup", "new setup"}};
  const std::span<const std::uint8_t> setup(kSetup);
  const auto removal = [&] {
    folder_.WriteTogether(std::vector<FileChange>{{"SysSetup", setup}, {"Ping1.imf", std::nullopt}},
                          std::vector<FileMove>{{"Ping2.imf", "Ping1.imf"}, {"Ping3.imf", "Ping2.imf"}});
  };
  bool cleanUpEnded = false;
  for (int kill = 0; kill < 20 && !cleanUpEnded; ++kill) {
    SCOPED_TRACE("killed at step " + std::to_string(kill) + " of the clean-up");
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    for (const auto& [name, bytes] : oldFiles) WriteFile(name, bytes);
    std::optional<int> failedAt;
    const int ended = InChild(
        [&](int step, WriteStep s) {
          if (!failedAt && s == WriteStep::Renamed && AnyIntentIn(Dir())) {
            failedAt = step;
            if (kill == 0) ::raise(SIGKILL);
            throw IoError("写文件夹 " + Dir().string() + " 失败: Input/output error", Dir().string());
          }
          if (failedAt && step - *failedAt == kill) ::raise(SIGKILL);
        },
        removal);
    if (ended == 3) {
      // The clean-up ran to its end: the save failed and left the old files.
      cleanUpEnded = true;
      EXPECT_GE(kill, 4) << "the intent and the three staged files go one by one";
      EXPECT_EQ(Listing(), oldFiles);
    } else {
      ASSERT_EQ(ended, -SIGKILL);
    }
    EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
    const auto after = Listing();
    EXPECT_TRUE(after == oldFiles || after == newFiles) << ::testing::PrintToString(after);
    if (kill == 0) {
      EXPECT_EQ(after, newFiles);
    }
  }
  EXPECT_TRUE(cleanUpEnded);
}

// A change through an absolute link, killed after its intent: the disk
// comes back at another place and the old place becomes a link to it, so
// the link still ends at the same file. The start compares the paths with
// their links followed, completes the change without a word, and leaves no
// hidden file on either side.
TEST_F(WriteTogetherTest, TheStartFinishesAChangeWhoseLinkedFileIsReachedByAnotherPathNow) {
  TempDir outside;
  const fs::path media = outside.Path() / "media";
  WriteFileAt(media / "usb" / "pages", BytesOf("old pages"));
  fs::create_symlink(media / "usb" / "pages", Dir() / "Ping1.imf");
  WriteFile("ping1.lis", std::string("old list"));
  const Bytes pages = BytesOf("new pages"), list = BytesOf("new list");
  const int ended = InChild(
      [&](int, WriteStep s) {
        if (s == WriteStep::Renamed && AnyIntentIn(Dir())) ::raise(SIGKILL);
      },
      [&] {
        folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(pages)},
                                                      {"ping1.lis", std::span<const std::uint8_t>(list)}});
      });
  ASSERT_EQ(ended, -SIGKILL);
  fs::rename(media / "usb", media / "usb1");
  fs::create_symlink(media / "usb1", media / "usb");

  const InterruptedWrites done = folder_.FinishInterruptedWrites();
  EXPECT_TRUE(NothingLeftToFinish(done)) << (done.unfinished.empty() ? "" : done.unfinished[0].what());
  EXPECT_EQ(Listing(),
            (std::map<std::string, std::string>{{"Ping1.imf", "-> " + (media / "usb/pages").string()},
                                                {"ping1.lis", "new list"}}));
  EXPECT_EQ(ListingOf(media / "usb1"), (std::map<std::string, std::string>{{"pages", "new pages"}}));
}

}  // namespace
