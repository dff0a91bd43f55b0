// What a start tells of a save it could not put right, and what giving it up
// does, where the record of that save is out of the start's reach: another
// user's undo file on a shared station, or an intent file that cannot be
// read as one. A file that may be part new is never said to be as it was, no
// answer removes the only copy of a torn file's old bytes, and a damaged
// record is named with the files it names rather than dropped.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/set_aside.h"
#include "platform/hidden_files.h"
#include "platform/io_error.h"
#include "support/folder_listing.h"
#include "support/temp_program_folder.h"
#include "support/undo_file.h"

namespace fs = std::filesystem;

namespace {

// A user of the station, with the groups it is a member of besides its own
// (whose number is its user number).
struct User {
  uid_t uid;
  std::vector<gid_t> groups;
};
constexpr gid_t kStation = 4242;
const User kSaver{4201, {kStation}}, kColleague{4202, {kStation}}, kOutsider{4203, {}};

struct ChildRun {
  bool allowed = true;  // false: this process may not act as another user
  int status = 0;       // as waitpid gives it
  std::string said;     // what `run` returned
};

// Runs `run` in a child process as `user`; what it returns comes back
// through a pipe.
ChildRun AsUser(const User& user, const std::function<std::string()>& run) {
  int out[2];
  if (::pipe(out) != 0) return {false, 0, {}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
        ::setresgid(user.uid, user.uid, user.uid) != 0 || ::setresuid(user.uid, user.uid, user.uid) != 0)
      ::_exit(77);
    std::string said;
    try {
      said = run();
    } catch (const std::exception& e) {
      said = std::string("threw: ") + e.what();
    }
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t n = ::write(out[1], said.data() + at, said.size() - at);
      if (n <= 0) ::_exit(5);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  ChildRun r;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    r.said.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, &r.status, 0);
  r.allowed = !(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 77);
  return r;
}

// The start as the program makes it, then 是 to whatever it kept: what it
// said, and whether it asked.
std::string StartAndGiveUp(const WorkFolder& folder) {
  const StartFindings found = FinishInterruptedChangesFound(folder);
  const std::string failed = GiveUpInterruptedChanges(folder, found.left);
  return found.Text() + (found.AsksToGiveUp() ? "\n[asked]" : "") + failed;
}

class StartFindingsTest : public TempProgramFolderTest {};

// The page file of a shared station belongs to root and the station's group,
// which may write it. A user of that group saves it: a new file could not
// keep its owner, so the bytes go in place through an undo file, and the
// write is cut off part way (the process killed by its file size limit in
// the middle of the write): the file's first part is new. A start by a user
// outside the group may read neither the undo file nor the file: it keeps
// the undo file whatever the answer, and names the file as torn, the undo
// file and why. A start by another user of the group gives the file back its
// old bytes.
TEST_F(StartFindingsTest, ATornSaveOfASharedFileIsUndoneByTheGroupAndKeptByAnyoneElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as the station's users";
  const fs::path page = Dir() / "Ping1.imf", undo = Dir() / ".Ping1.imf.undo";
  const std::string old(1000, 'o'), longer(3 * 4096, 'n');
  WriteFile("Ping1.imf", old);
  ASSERT_EQ(::chown(page.c_str(), 0, kStation), 0);
  ASSERT_EQ(::chmod(page.c_str(), 0660), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);

  const ChildRun save = AsUser(kSaver, [&] {
    // Its undo file fits under the limit, the new bytes do not.
    const rlimit fileSize{4096, 4096}, noCore{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::setrlimit(RLIMIT_CORE, &noCore);
    folder_.WriteWhole("Ping1.imf", longer);
    return std::string("saved whole");
  });
  if (!save.allowed) GTEST_SKIP() << "this process may not act as another user";
  ASSERT_TRUE(WIFSIGNALED(save.status) && WTERMSIG(save.status) == SIGXFSZ) << save.status << save.said;
  const Bytes torn = ReadFile("Ping1.imf");
  ASSERT_NE(StringOf(torn), old);
  ASSERT_TRUE(fs::exists(undo));
  struct stat st {};
  ASSERT_EQ(::stat(undo.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kStation) << "the undo file does not take the file's group";
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const Bytes undoBytes = ReadFileAt(undo);

  const ChildRun outsider = AsUser(kOutsider, [&] { return StartAndGiveUp(folder_); });
  const std::string& said = outsider.said;
  EXPECT_TRUE(ReadFile("Ping1.imf") == torn);
  EXPECT_TRUE(ReadFileAt(undo) == undoBytes) << "the undo file of a torn file went";
  EXPECT_NE(said.find("下面这些文件的一次写入被中断, 它们现在可能一部分是新的内容、一部分是旧的"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(page.string() + " (恢复文件 " + undo.string() + ")"), std::string::npos) << said;
  EXPECT_NE(said.find("它属于另一个用户 (4201), 程序的用户 (4203) 无权读它"), std::string::npos) << said;
  EXPECT_NE(said.find("程序不会删除它未能读取或使用的恢复文件和记录"), std::string::npos) << said;
  EXPECT_EQ(said.find("保持原样"), std::string::npos) << said;
  EXPECT_EQ(said.find("[asked]"), std::string::npos) << "no answer may remove it: " << said;

  const ChildRun colleague = AsUser(kColleague, [&] { return StartAndGiveUp(folder_); });
  EXPECT_EQ(colleague.said, "");
  EXPECT_TRUE(StringOf(ReadFile("Ping1.imf")) == old);
  EXPECT_FALSE(fs::exists(undo));
}

// A change whose new list is copied into the file in place, killed in the
// copy: the list is torn, its undo file the saver's alone. A start by a user
// who may write the list but not read that undo file makes no step of the
// change, which would put its own undo file in that one's place, and keeps
// the change; the saver's start gives the list its old bytes back, then
// completes the change.
TEST_F(StartFindingsTest, NoChangeIsCopiedIntoATornFileWhoseUndoTheStartMayNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as the station's users";
  const fs::path list = Dir() / "ping1.lis", undo = Dir() / ".ping1.lis.undo";
  WriteFile("ping1.lis", std::string("new li"));
  ASSERT_EQ(::chmod(list.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  WriteFile(".ping1.lis.undo", WholeUndoOf(list, BytesOf("old list")));
  ASSERT_EQ(::chown(undo.c_str(), kSaver.uid, kSaver.uid), 0);
  ASSERT_EQ(::chmod(undo.c_str(), 0600), 0);
  WriteFile(".ping1.lis.staged", std::string("new list"));
  hidden_files::IntentStep copy{hidden_files::IntentStep::Copy, "ping1.lis"};
  copy.content = hidden_files::DigestOf(BytesOf("new list"));
  WriteFile(".ping1.lis.intent", hidden_files::IntentText({copy}));
  const auto folder = TreeListing(Dir());
  const ChildRun outsider = AsUser(kOutsider, [&] {
    const StartFindings found = FinishInterruptedChangesFound(folder_);
    return found.Text() + (found.AsksToGiveUp() ? "\n[asked]" : "");
  });
  if (!outsider.allowed) GTEST_SKIP() << "this process may not act as another user";
  EXPECT_NE(outsider.said.find("无法完成对文件 " + list.string() + " 的修改: 它上一次被中断的写入还未能恢复"),
            std::string::npos)
      << outsider.said;
  EXPECT_NE(outsider.said.find("[asked]"), std::string::npos) << outsider.said;
  EXPECT_TRUE(TreeListing(Dir()) == folder) << "a step was made over the torn list";

  EXPECT_EQ(AsUser(kSaver, [&] { return StartAndGiveUp(folder_); }).said, "");
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")), "new list");
  EXPECT_TRUE(HiddenIn(Dir()).empty());
}

// A change of the page list and its pages killed after the list was renamed
// in, its intent file damaged since in one of many ways. The start makes no
// step of it and removes nothing: it names the intent file and the files its
// readable lines name, the list new and the pages old, and asks. Given up,
// the intent file and the staged pages its lines name go; the user's files
// named like the program's hidden ones stay; later saves of both files work.
// A step line cut short takes the lines that qualify it along: they must
// not name another file for the readable step before it.
TEST(IntentReadingTest, TheLinesAfterAStepLineCutShortQualifyNoOtherStep) {
  using hidden_files::IntentStep;
  std::vector<IntentStep> steps{{IntentStep::Write, "ping1.lis"}};
  steps[0].content = hidden_files::DigestOf(BytesOf("new list"));
  const std::string text = hidden_files::IntentText(steps) + "W\nT ../elsewhere/Ping1.imf\n";
  const hidden_files::IntentReading read = hidden_files::ReadIntent(BytesOf(text));
  ASSERT_EQ(read.steps.size(), 1u);
  EXPECT_EQ(read.steps[0].name, "ping1.lis");
  EXPECT_EQ(read.steps[0].through, "");
  EXPECT_TRUE(read.firstBadLine.has_value());
}

TEST_F(StartFindingsTest, ADamagedIntentIsNamedWithItsFilesAndGoesOnlyWhenGivenUp) {
  using hidden_files::IntentStep;
  const Bytes list = BytesOf("new list"), pages = BytesOf("new pages");
  std::vector<IntentStep> steps{{IntentStep::Write, "ping1.lis"}, {IntentStep::Write, "Ping1.imf"}};
  steps[0].content = hidden_files::DigestOf(list);
  steps[1].content = hidden_files::DigestOf(pages);
  const std::string intent = hidden_files::IntentText(steps);
  const std::string lastDigest = intent.substr(intent.rfind(' ') + 1, 64);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = intent;
    text.replace(text.rfind(from), from.size(), to);
    return text;
  };
  std::string upper = lastDigest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Damage {
    const char* what;
    std::string text;
    bool namesFiles = true;
  };
  const Damage damages[] = {
      {"a short digest", replaced(lastDigest, lastDigest.substr(1))},
      {"an upper-case digest", replaced(lastDigest, upper)},
      {"a huge size", replaced("D 9 ", "D 99999999999999999999 ")},
      {"a line of no kind", intent + "Q ping1.lis\n"},
      {"a last line cut short", intent.substr(0, intent.size() - 1)},
      {"a step naming a file that is not the program's", intent + "W notes.txt\n"},
      {"no head", "TVINTENT9" + intent.substr(9), false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    WriteFile("ping1.lis", list);
    WriteFile("Ping1.imf", std::string("old pages"));
    WriteFile(".Ping1.imf.staged", pages);
    WriteFile("notes.txt", std::string("the user's"));
    WriteFile(".notes.txt.staged", std::string("the user's too"));
    WriteFile(".ping1.lis.intent", d.text);
    const auto before = TreeListing(Dir());

    const StartFindings found = FinishInterruptedChangesFound(folder_);
    EXPECT_EQ(TreeListing(Dir()), before);
    ASSERT_TRUE(found.AsksToGiveUp());
    const std::string& said = found.unfinished;
    EXPECT_NE(said.find("下面这些保存的记录已损坏"), std::string::npos) << said;
    EXPECT_EQ(said.find("保持原样"), std::string::npos) << said;
    EXPECT_NE(said.find((Dir() / ".ping1.lis.intent").string() +
                        (d.namesFiles
                             ? ": " + (Dir() / "ping1.lis").string() + ", " + (Dir() / "Ping1.imf").string()
                             : std::string("\n"))),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("notes.txt:"), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("是否放弃这些未完成的保存？")) << said;

    EXPECT_EQ(GiveUpInterruptedChanges(folder_, found.left), "");
    std::map<std::string, std::string> givenUp{{"ping1.lis", "new list"},
                                               {"Ping1.imf", "old pages"},
                                               {"notes.txt", "the user's"},
                                               {".notes.txt.staged", "the user's too"}};
    // Named by no line it could read, the staged pages go at the next start,
    // as those of any change without an intent.
    if (!d.namesFiles) givenUp[".Ping1.imf.staged"] = "new pages";
    EXPECT_EQ(TreeListing(Dir()), givenUp);
    EXPECT_EQ(FinishInterruptedChanges(folder_), "");
    givenUp.erase(".Ping1.imf.staged");
    EXPECT_EQ(TreeListing(Dir()), givenUp);
    const Bytes later = BytesOf("later");
    EXPECT_NO_THROW(
        folder_.WriteTogether(std::vector<FileChange>{{"ping1.lis", std::span<const std::uint8_t>(later)},
                                                      {"Ping1.imf", std::span<const std::uint8_t>(later)}}));
  }
}

}  // namespace
