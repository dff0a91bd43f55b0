// A change of several files as one (WorkFolder::WriteTogether) where the
// folder's links reach each other, fails after its intent file, or is
// finished at a start through a path that changed on the way, or whose
// disk is away, read-only or goes away part way, or whose files another
// kind of file took the place of.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/small_disk.h"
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

// Every entry of a folder: a file's bytes, a link as "-> <text>", an
// empty folder, a FIFO or device (never opened).
std::map<std::string, std::string> ListingOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = StringOf(ReadFileAt(e.path()));
    else if (!e.is_directory())
      files[name] = "<special>";
    else if (fs::is_empty(e.path()))
      files[name] = "<folder>";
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
// child ended: its exit code, or -signal. What its failure said goes to
// `said`, when given.
int InChild(const std::function<void(int step, WriteStep)>& onStep, const std::function<void()>& change,
            std::string* said = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (said && ::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    int steps = 0;
    g_onStep = [&](WriteStep s) { onStep(++steps, s); };
    try {
      change();
    } catch (const IoError& e) {
      if (said) {
        const std::string text = e.what();
        if (::write(pipeFds[1], text.data(), text.size()) < 0) ::_exit(5);
      }
      ::_exit(3);
    }
    ::_exit(0);
  }
  if (said) {
    ::close(pipeFds[1]);
    said->clear();
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
      said->append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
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

std::string Why(const InterruptedWrites& w) {
  std::string text;
  for (const auto& e : w.unfinished) text += std::string(e.what()) + "\n";
  return text;
}

// A change whose files lie partly on a disk the folder's links point to
// ("disk", beside the folder): a main-area save (the page list in the
// folder, its pages on the disk) or a removal of screen 2 of 3 (SysSetup
// on the disk, screen 3's pages moved down with their address byte set).
constexpr uid_t kNobody = 65534;

// The process, a child the test forked, acts as the user nobody from here
// on, a member of its own group alone; false when it may not.
bool ActAsNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

class DiskChangeTest : public WriteTogetherTest {
 protected:
  using Files = std::map<std::string, std::string>;
  struct Shape {
    const char* what;
    Files folderBefore, diskBefore, folderAfter, diskAfter;
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, file on the disk
    // Made by a user other than root, whose files are of a group the user
    // is no member of: a new file could not keep it, so the new contents
    // are copied into the files in place.
    bool byUser = false;
  };

  fs::path Disk() const { return outside_.Path() / "disk"; }
  fs::path Away() const { return outside_.Path() / "away"; }

  static std::vector<Shape> Shapes() {
    return {{"a main-area save",
             {{"ping1.lis", "old list"}},
             {{"pages", "old pages"}},
             {{"ping1.lis", "new list"}},
             {{"pages", "new pages"}},
             {{"Ping1.imf", "pages"}}},
            {"a removal of screen 2 of 3",
             {{"Ping1.imf", "one"}, {"Ping2.imf", "two"}, {"Ping3.imf", "three"}},
             {{"SysSetup", "old setup"}},
             {{"Ping1.imf", "one"}, {"Ping2.imf", "2hree"}},
             {{"SysSetup", "new setup"}},
             {{"SysSetup", "SysSetup"}}}};
  }

  static Shape ByUser() {
    Shape shape = Shapes().front();
    shape.what = "a main-area save by a user who may not replace its files";
    shape.byUser = true;
    return shape;
  }

  void LayOut(const Shape& shape) {
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    fs::remove_all(Disk());
    fs::remove_all(Away());
    fs::create_directories(Disk());
    for (const auto& [name, text] : shape.folderBefore) WriteFile(name, text);
    for (const auto& [name, text] : shape.diskBefore) WriteFileAt(Disk() / name, BytesOf(text));
    for (const auto& [name, file] : shape.links) fs::create_symlink(Disk() / file, Dir() / name);
    if (!shape.byUser) return;
    ::chmod(outside_.Path().c_str(), 0755);
    for (const fs::path& dir : {Dir(), Disk()}) {
      ::chmod(dir.c_str(), 0777);
      for (const auto& e : fs::directory_iterator(dir)) ::lchown(e.path().c_str(), kNobody, 0);
    }
  }

  void Change(const Shape& shape) const {
    if (shape.links.front().first == "Ping1.imf") {
      folder_.WriteTogether(std::vector<FileChange>{{"ping1.lis", std::span<const std::uint8_t>(list_)},
                                                    {"Ping1.imf", std::span<const std::uint8_t>(pages_)}});
    } else {
      folder_.WriteTogether(std::vector<FileChange>{{"SysSetup", std::span<const std::uint8_t>(setup_)},
                                                    {"Ping2.imf", std::nullopt}},
                            std::vector<FileMove>{{"Ping3.imf", "Ping2.imf"}},
                            std::vector<BytePatch>{{"Ping2.imf", 0, '2'}});
    }
  }

  // The change in a child, with `atStep` called at each of its steps once
  // its intent file is on disk, counted from there; how the child ended.
  int ChangeInChild(const Shape& shape, const std::function<void(int)>& atStep,
                    std::string* said = nullptr) const {
    std::optional<int> intentAt;
    return InChild(
        [&](int step, WriteStep s) {
          if (!intentAt && s == WriteStep::Renamed && AnyIntentIn(Dir())) intentAt = step;
          if (intentAt) atStep(step - *intentAt);
        },
        [&] {
          if (shape.byUser && !ActAsNobody()) ::_exit(4);
          Change(shape);
        },
        said);
  }

  // Killed `made` steps after its intent file: false when it ended first.
  bool KilledAfterIntent(const Shape& shape, int made) const {
    const int ended = ChangeInChild(shape, [&](int step) {
      if (step == made) ::raise(SIGKILL);
    });
    EXPECT_TRUE(ended == -SIGKILL || ended == 0) << ended;
    return ended == -SIGKILL;
  }

  void DiskAway() const {
    fs::rename(Disk(), Away());
    fs::create_directory(Disk());
  }
  void DiskBack() const {
    fs::remove(Disk());
    fs::rename(Away(), Disk());
  }

  // The folder and the disk hold the old or the new files, each whole, and
  // nothing else.
  void ExpectWhole(const Shape& shape, bool mayBeOld = true) const {
    const std::string side = WholeSide(shape);
    EXPECT_TRUE(side == "new" || (mayBeOld && side == "old")) << side;
  }

  // "old" or "new" when the folder and the disk hold the old or the new
  // files, each whole, and nothing else; else what they hold.
  std::string WholeSide(const Shape& shape) const {
    Files folder, disk = ListingOf(Disk());
    for (const auto& [name, text] : Listing())
      if (!fs::is_symlink(Dir() / name)) folder[name] = text;
    if (folder == shape.folderAfter && disk == shape.diskAfter) return "new";
    if (folder == shape.folderBefore && disk == shape.diskBefore) return "old";
    return "folder " + ::testing::PrintToString(folder) + ", disk " + ::testing::PrintToString(disk);
  }

  // The work files of the shape that hold their new content now, read
  // through the folder's links.
  std::vector<std::string> NewAlready(const Shape& shape) const {
    const auto side = [&](const std::string& name, const Files& folder, const Files& disk) {
      const auto link = std::find_if(shape.links.begin(), shape.links.end(),
                                     [&](const auto& l) { return l.first == name; });
      const Files& files = link == shape.links.end() ? folder : disk;
      const auto it = files.find(link == shape.links.end() ? name : link->second);
      return it == files.end() ? std::optional<std::string>() : it->second;
    };
    std::set<std::string> names;
    for (const auto& [name, text] : shape.folderAfter) names.insert(name);
    for (const auto& [name, file] : shape.links) names.insert(name);
    std::vector<std::string> made;
    for (const auto& name : names) {
      const auto now = folder_.ReadIfExists(name);
      const auto after = side(name, shape.folderAfter, shape.diskAfter);
      if (after && now && StringOf(*now) == *after &&
          side(name, shape.folderBefore, shape.diskBefore) != after)
        made.push_back(name);
    }
    return made;
  }

  TempDir outside_;
  const Bytes list_ = BytesOf("new list"), pages_ = BytesOf("new pages"), setup_ = BytesOf("new setup");
};

// Killed at every step after its intent file, then a start with the disk
// not mounted (its mount point an empty folder): the start makes no step
// and names the change, and says which files are new already where the kill
// came part way; then the disk is back and the next start completes it.
TEST_F(DiskChangeTest, AStartWithTheDiskAwayMakesNoStepAndOneWithItBackCompletesTheChange) {
  std::vector<Shape> shapes = Shapes();
  if (::geteuid() == 0) shapes.push_back(ByUser());
  for (const Shape& shape : shapes) {
    bool partMade = false;
    for (int made = 0;; ++made) {
      SCOPED_TRACE(std::string(shape.what) + ", killed " + std::to_string(made) + " steps after its intent");
      LayOut(shape);
      if (!KilledAfterIntent(shape, made)) break;
      const bool intent = AnyIntentIn(Dir());
      DiskAway();
      // A copy in place whose undo file is there is undone from it, which
      // is no step of the change: the file is old.
      const auto undone = [&](Files files) {
        for (const auto& [name, text] : Files(files)) {
          if (name.find(".undo") == std::string::npos) continue;
          files.erase(name);
          if (name.ends_with(".undo")) {
            const std::string file = name.substr(1, name.size() - 6);
            files[file] = shape.folderBefore.at(file);
          }
        }
        return files;
      };
      const auto folder = undone(Listing()), away = ListingOf(Away());
      const InterruptedWrites kept = folder_.FinishInterruptedWrites();
      EXPECT_EQ(Listing(), folder) << "a step was made with the disk away";
      EXPECT_EQ(ListingOf(Away()), away);
      if (intent) {
        ASSERT_EQ(kept.kept.size(), 1u);
        EXPECT_NE(Why(kept).find("磁盘是否未接上"), std::string::npos) << Why(kept);
        partMade = partMade || !kept.kept[0].madeNew.empty();
        // Every file of the folder that is new already is named so.
        for (const auto& [name, text] : folder) {
          if (shape.folderAfter.count(name) && shape.folderAfter.at(name) == text &&
              (!shape.folderBefore.count(name) || shape.folderBefore.at(name) != text)) {
            EXPECT_NE(std::find(kept.kept[0].madeNew.begin(), kept.kept[0].madeNew.end(), name),
                      kept.kept[0].madeNew.end())
                << name << " is new and not named so";
          }
        }
      }
      DiskBack();
      const InterruptedWrites done = folder_.FinishInterruptedWrites();
      EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
      ExpectWhole(shape, false);
    }
    EXPECT_TRUE(partMade) << "no kill landed between the renames";
  }
}

// A copy into a file in place (a save by a user whose new file could not
// keep the file's group) that the start begins and cannot end, its disk
// full: the file is the old one, not a mix of old and new bytes, and stays
// so when the change is given up once there is room.
TEST_F(DiskChangeTest, ACopyInPlaceCutShortAtTheStartLeavesTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  const std::string old = "old list", longer(3 * 4096 + 100, 'n');
  WriteFile("ping1.lis", old);
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  ::chmod(Dir().c_str(), 0777);
  ::chown((Dir() / "ping1.lis").c_str(), kNobody, 0);
  const Bytes data = BytesOf(longer);
  const int ended = InChild(
      [&](int, WriteStep s) {
        if (s == WriteStep::Renamed && AnyIntentIn(Dir())) ::raise(SIGKILL);
      },
      [&] {
        if (!ActAsNobody()) ::_exit(4);
        folder_.WriteTogether(std::vector<FileChange>{{"ping1.lis", std::span<const std::uint8_t>(data)}});
      });
  ASSERT_EQ(ended, -SIGKILL);
  disk.Fill();
  const InterruptedWrites kept = folder_.FinishInterruptedWrites();
  ASSERT_EQ(kept.kept.size(), 1u) << Why(kept);
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")), old);
  EXPECT_TRUE(kept.kept[0].madeNew.empty());
  disk.Free();
  EXPECT_TRUE(folder_.GiveUpInterruptedWrites(kept).empty());
  EXPECT_EQ(Listing(), (Files{{"ping1.lis", old}}));
}

// A main-area save by a user whose page list is the user's own, which a new
// file replaces, and whose pages another user owns, which are copied in
// place through an undo file as large as the old pages.
class RoomTest : public WriteTogetherTest {
 protected:
  using Files = std::map<std::string, std::string>;
  static constexpr std::size_t kPagesBytes = 64 << 10;

  void LayOut() const {
    WriteFile("ping1.lis", std::string("old list"));
    WriteFile("Ping1.imf", std::string(kPagesBytes, 'o'));
    ::chmod(Dir().c_str(), 0777);
    ::chown((Dir() / "ping1.lis").c_str(), kNobody, kNobody);
    ::chmod((Dir() / "Ping1.imf").c_str(), 0666);
  }

  int SaveAsNobody(const std::function<void(int, WriteStep)>& onStep, std::string* said = nullptr) const {
    return InChild(
        onStep,
        [&] {
          if (!ActAsNobody()) ::_exit(4);
          folder_.WriteTogether(
              std::vector<FileChange>{{"ping1.lis", std::span<const std::uint8_t>(list_)},
                                      {"Ping1.imf", std::span<const std::uint8_t>(pages_)}});
        },
        said);
  }

  static Files NewFiles() {
    return {{"ping1.lis", "new list"}, {"Ping1.imf", std::string(kPagesBytes, 'n')}};
  }

  const Bytes list_ = BytesOf("new list"), pages_ = Bytes(kPagesBytes, 'n');
};

// The disk has room for the staged files but not for the pages' undo file
// as well: the save is refused before its first step, naming the pages and
// the full disk, where it used to replace the list and then fail on the
// pages. With room it is made.
TEST_F(RoomTest, ASaveWithoutRoomForItsCopyInPlaceIsRefusedBeforeItsFirstStep) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  LayOut();
  disk.LeaveRoom(kPagesBytes + (32 << 10));
  const auto before = Listing();
  std::string said;
  EXPECT_EQ(SaveAsNobody([](int, WriteStep) {}, &said), 3);
  EXPECT_NE(said.find((Dir() / "Ping1.imf").string() + ": 它所在的磁盘空间不足"), std::string::npos) << said;
  EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
  disk.Free();
  EXPECT_EQ(SaveAsNobody([](int, WriteStep) {}), 0);
  EXPECT_EQ(Listing(), NewFiles());
}

// The same save killed once its intent file is written, then a start with
// the disk full: it makes none of the change (the list is not renamed in
// before the copy of the pages fails), names it and why, and a start with
// room completes it.
TEST_F(RoomTest, AStartOnAFullDiskMakesNoneOfAChangeWithACopyInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  LayOut();
  ASSERT_EQ(SaveAsNobody([&](int, WriteStep s) {
              if (s == WriteStep::Renamed && AnyIntentIn(Dir())) ::raise(SIGKILL);
            }),
            -SIGKILL);
  disk.Fill();
  const auto killed = Listing();
  const InterruptedWrites kept = folder_.FinishInterruptedWrites();
  EXPECT_EQ(Listing(), killed) << "a step was made on the full disk";
  ASSERT_EQ(kept.kept.size(), 1u);
  EXPECT_TRUE(kept.kept[0].madeNew.empty());
  EXPECT_NE(Why(kept).find((Dir() / "Ping1.imf").string() + ": 它所在的磁盘空间不足"), std::string::npos)
      << Why(kept);
  disk.Free();
  const InterruptedWrites done = folder_.FinishInterruptedWrites();
  EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
  EXPECT_EQ(Listing(), NewFiles());
}

// What keeps the system from replacing or removing a file, put on it while
// the object lives: an attribute (chattr +i, +a), cleared again however the
// test ends, as the folder could not be removed otherwise; or another file
// mounted over it (as a container mounts one file), in a mount namespace of
// the test's own.
class Blocker {
 public:
  enum Kind { Immutable, AppendOnly, MountedOver };

  Blocker(Kind kind, fs::path file, const fs::path& elsewhere) : kind_(kind), file_(std::move(file)) {
    if (kind_ != MountedOver) {
      if (!SetFlag(true)) failure_ = std::string("FS_IOC_SETFLAGS: ") + std::strerror(errno);
      return;
    }
    WriteFileAt(elsewhere, BytesOf("mounted"));
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(elsewhere.c_str(), file_.c_str(), nullptr, MS_BIND, nullptr) != 0)
      failure_ = std::string("mount --bind: ") + std::strerror(errno);
  }
  ~Blocker() {
    if (!failure_.empty()) return;
    if (kind_ == MountedOver)
      ::umount2(file_.c_str(), MNT_DETACH);
    else
      SetFlag(false);
  }
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  bool SetFlag(bool on) const {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const int flag = kind_ == Immutable ? FS_IMMUTABLE_FL : FS_APPEND_FL;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags = on ? flags | flag : flags & ~flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const int err = errno;
    if (fd >= 0) ::close(fd);
    errno = err;
    return set;
  }

  Kind kind_;
  fs::path file_;
  std::string failure_;
};

// The pages, of a save of the page list with its pages or of one that
// erases them, are a file the system will not let a rename replace or an
// erase remove (EPERM, EBUSY), in a folder that can be written: the save is
// refused before anything is written, naming the pages and why; a change
// the start finds is kept whole and named, and completed once the obstacle
// is gone. Both used to make the list new and then fail on the pages. A
// folder whose names may not change stops the start's change as well (a
// save fails there at its first staged file).
TEST_F(WriteTogetherTest, AFileThatCannotBeReplacedStopsTheChangeBeforeItsFirstStep) {
  struct Obstacle {
    Blocker::Kind kind;
    bool onFolder;  // else on the pages
    const char* what;
    std::string reason;
  };
  const Obstacle obstacles[] = {
      {Blocker::Immutable, false, "the pages immutable", "不可修改属性"},
      {Blocker::AppendOnly, false, "the pages append-only", "只可追加属性"},
      {Blocker::MountedOver, false, "a file mounted over the pages", "挂载点"},
      {Blocker::Immutable, true, "the folder immutable", "文件夹 " + Dir().string() + " 设有不可修改属性"},
      {Blocker::AppendOnly, true, "the folder append-only",
       "文件夹 " + Dir().string() + " 设有只可追加属性"}};
  const Bytes list = BytesOf("new list"), pages = BytesOf("new pages");
  const std::span<const std::uint8_t> newPages(pages);
  TempDir outside;
  int made = 0;
  for (const auto& o : obstacles) {
    for (const bool erased : {false, true}) {
      SCOPED_TRACE(std::string(o.what) + (erased ? ", erased" : ", replaced"));
      const auto save = [&] {
        folder_.WriteTogether(std::vector<FileChange>{
            {"ping1.lis", std::span<const std::uint8_t>(list)},
            {"Ping1.imf", erased ? std::nullopt : std::optional<std::span<const std::uint8_t>>(newPages)}});
      };
      const std::map<std::string, std::string> newFiles =
          erased ? std::map<std::string, std::string>{{"ping1.lis", "new list"}}
                 : std::map<std::string, std::string>{{"ping1.lis", "new list"}, {"Ping1.imf", "new pages"}};
      for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
      WriteFile("ping1.lis", std::string("old list"));
      WriteFile("Ping1.imf", std::string("old pages"));
      const fs::path blocked = o.onFolder ? Dir() : Dir() / "Ping1.imf";
      if (!o.onFolder) {
        Blocker blocker(o.kind, blocked, outside.Path() / "pages");
        if (!blocker.Failure().empty()) continue;  // no right to it here, or a disk without attributes
        const auto before = Listing();
        try {
          save();
          ADD_FAILURE() << "saved";
        } catch (const IoError& e) {
          EXPECT_NE(std::string(e.what()).find((Dir() / "Ping1.imf").string() + ": 它"), std::string::npos)
              << e.what();
          EXPECT_NE(std::string(e.what()).find(o.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(Listing(), before);
        EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
      }

      ASSERT_EQ(InChild(
                    [&](int, WriteStep s) {
                      if (s == WriteStep::Renamed && AnyIntentIn(Dir())) ::raise(SIGKILL);
                    },
                    save),
                -SIGKILL);
      {
        Blocker blocker(o.kind, blocked, outside.Path() / "pages");
        if (!blocker.Failure().empty()) continue;
        const auto killed = Listing();
        const InterruptedWrites kept = folder_.FinishInterruptedWrites();
        EXPECT_EQ(Listing(), killed) << "a step was made";
        ASSERT_EQ(kept.kept.size(), 1u);
        EXPECT_TRUE(kept.kept[0].madeNew.empty());
        EXPECT_NE(Why(kept).find(o.reason), std::string::npos) << Why(kept);
      }
      const InterruptedWrites done = folder_.FinishInterruptedWrites();
      EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
      EXPECT_EQ(Listing(), newFiles);
      ++made;
    }
  }
  if (made == 0) GTEST_SKIP() << "no obstacle could be put on a file here";
}

// A step the start cannot make (the disk read-only, a FIFO, device or folder
// in a file's place, in the folder or at a link's end): no step is made, the
// change is kept and named with the reason; once it is put right, the next
// start completes the change.
TEST_F(DiskChangeTest, AStartMakesNoStepWhenAnyCannotBeMade) {
  struct Obstacle {
    const char* what;
    bool atTheLinksEnd;  // else in the folder
    mode_t mode;         // 0: the disk read-only
    const char* reason;
  };
  const Obstacle obstacles[] = {{"the disk read-only", true, 0, "只读"},
                                {"a FIFO at the link's end", true, S_IFIFO, "FIFO"},
                                {"a FIFO in the folder", false, S_IFIFO, "FIFO"},
                                {"a device in the folder", false, S_IFCHR, "设备"},
                                {"a folder in the folder", false, S_IFDIR, "文件夹"}};
  for (const Shape& shape : Shapes()) {
    for (const Obstacle& o : obstacles) {
      SCOPED_TRACE(std::string(shape.what) + ", " + o.what);
      LayOut(shape);
      ASSERT_TRUE(KilledAfterIntent(shape, 0));
      // The file a step renames over: on the disk, or the folder's first.
      const fs::path file = o.atTheLinksEnd
                                ? Disk() / shape.diskBefore.begin()->first
                                : Dir() / (shape.folderBefore.size() > 1 ? "Ping2.imf" : "ping1.lis");
      const std::string old = StringOf(ReadFileAt(file));
      std::optional<SmallDisk> disk;
      if (o.mode == 0) {
        disk.emplace(Disk());
        if (!disk->Failure().empty()) continue;  // no right to mount here
        disk->SetReadOnly(true);
      } else {
        fs::remove(file);
        const int made = o.mode == S_IFDIR ? ::mkdir(file.c_str(), 0755)
                                           : ::mknod(file.c_str(), o.mode | 0644, makedev(1, 3));
        if (made != 0 && errno == EPERM) continue;  // no right to make a device here
        ASSERT_EQ(made, 0) << std::strerror(errno);
      }
      const auto folder = Listing(), onDisk = ListingOf(Disk());
      const InterruptedWrites kept = folder_.FinishInterruptedWrites();
      EXPECT_EQ(Listing(), folder);
      EXPECT_EQ(ListingOf(Disk()), onDisk);
      ASSERT_EQ(kept.kept.size(), 1u);
      EXPECT_TRUE(kept.kept[0].madeNew.empty());
      EXPECT_NE(Why(kept).find(o.reason), std::string::npos) << Why(kept);

      if (disk) {
        disk->SetReadOnly(false);
      } else {
        fs::remove(file);
        WriteFileAt(file, BytesOf(old));
      }
      const InterruptedWrites done = folder_.FinishInterruptedWrites();
      EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
      ExpectWhole(shape, false);
    }
  }
}

// The disk goes away during the save, after its intent file (before the
// first rename, or after it): the save does not report success with a mix,
// and with the disk back the start leaves the files old or new, each whole.
TEST_F(DiskChangeTest, ADiskThatGoesAwayDuringTheSaveFailsItAndTheFilesStayWhole) {
  for (const Shape& shape : Shapes()) {
    for (const int goneAt : {0, 1, 2}) {
      SCOPED_TRACE(std::string(shape.what) + ", the disk gone " + std::to_string(goneAt) +
                   " steps after the intent");
      LayOut(shape);
      const int ended = ChangeInChild(shape, [&](int step) {
        if (step == goneAt) DiskAway();
      });
      if (goneAt == 0) {
        EXPECT_EQ(ended, 3) << "the save reported success with its disk away";
        EXPECT_FALSE(AnyIntentIn(Dir()));
      }
      DiskBack();
      if (ended == 0) {
        ExpectWhole(shape, false);
      }
      const InterruptedWrites done = folder_.FinishInterruptedWrites();
      EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
      ExpectWhole(shape);
    }
  }
}

// A save that fails at any step once its intent file is on disk (a fault
// after the step is made, as a sync that fails after a rename): each file it
// made new already is named so in the failure, and the failure says that
// the next start completes the save, or that every file is new; a failure
// that says neither left the old files. Saves used to fail with the system's
// words alone, with some or all of their files new.
TEST_F(DiskChangeTest, ASaveThatFailsAfterItsIntentSaysWhichFilesAreNewAlready) {
  std::vector<Shape> shapes = Shapes();
  if (::geteuid() == 0) shapes.push_back(ByUser());
  for (const Shape& shape : shapes) {
    int partMade = 0, allMade = 0;
    for (int failAt = 0;; ++failAt) {
      SCOPED_TRACE(std::string(shape.what) + ", failing " + std::to_string(failAt) +
                   " steps after its intent");
      LayOut(shape);
      std::string said;
      const int ended = ChangeInChild(
          shape,
          [&](int step) {
            if (step == failAt) throw IoError("写文件夹 " + Disk().string() + " 失败: Input/output error");
          },
          &said);
      if (ended == 0) break;  // no step was left to fail
      ASSERT_EQ(ended, 3);
      const std::vector<std::string> made = NewAlready(shape);
      for (const auto& name : made)
        EXPECT_NE(said.find("已是新的内容"), std::string::npos)
            << name << " is new and not named so: " << said;
      for (const auto& name : made)
        EXPECT_NE(said.find("\n" + (Dir() / name).string() + "\n"), std::string::npos) << said;
      const bool allNew = said.find("下面这些文件已是新的内容:") == 0;
      partMade += said.find("保存只完成了一部分") == 0;
      allMade += allNew;
      const bool finished = allNew || said.find("程序会在启动时把这次保存做完") != std::string::npos;
      EXPECT_NE(said.find("Input/output error"), std::string::npos) << said;
      const InterruptedWrites done = folder_.FinishInterruptedWrites();
      EXPECT_TRUE(NothingLeftToFinish(done)) << Why(done);
      EXPECT_EQ(WholeSide(shape), finished ? "new" : "old") << said;
    }
    EXPECT_GT(partMade, 0) << "no fault came between the files";
    EXPECT_GT(allMade, 0) << "no fault came once every file was new";
  }
}

// A name a save needs beside a linked file, held by a folder, FIFO or link
// no change of the program's owns: no start asks about it, so the refusal
// says what the user must do. With a kept change, the start asks.
TEST_F(DiskChangeTest, ASaveRefusedByANameNoChangeOwnsSaysWhatToDo) {
  const Shape shape = Shapes().front();
  for (const char* kind : {"folder", "FIFO", "link"}) {
    SCOPED_TRACE(kind);
    LayOut(shape);
    const fs::path staged = Disk() / ".pages.staged";
    if (kind == std::string("folder")) fs::create_directory(staged);
    if (kind == std::string("FIFO")) {
      ASSERT_EQ(::mkfifo(staged.c_str(), 0644), 0);
    }
    if (kind == std::string("link")) fs::create_symlink("pages", staged);
    EXPECT_TRUE(NothingLeftToFinish(folder_.FinishInterruptedWrites()));
    try {
      Change(shape);
      ADD_FAILURE() << "saved";
    } catch (const IoError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(staged.string()), std::string::npos) << text;
      EXPECT_NE(text.find("请移走或删除它"), std::string::npos) << text;
      EXPECT_EQ(text.find("启动"), std::string::npos) << text;
    }
  }
  LayOut(shape);
  ASSERT_TRUE(KilledAfterIntent(shape, 0));
  DiskAway();
  ASSERT_EQ(folder_.FinishInterruptedWrites().kept.size(), 1u);
  DiskBack();
  try {
    Change(shape);
    ADD_FAILURE() << "saved over a kept change";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("请按程序启动时的提示处理"), std::string::npos) << e.what();
  }
}

// A kept change given up: only the files its own recovery would touch go.
// Its link since pointed elsewhere, the staged pages beside the file it
// named when the change began go (they hold what the change staged), and a
// give-up killed once it marked the change is finished by the next start.
TEST_F(DiskChangeTest, AGiveUpCutShortIsFinishedByTheNextStart) {
  const Shape shape = Shapes().front();
  // Its steps: the marked intent file's temporary file written and synced,
  // renamed in (3), the folder synced, then the removals.
  for (int killAt = 3; killAt <= 5; ++killAt) {
    SCOPED_TRACE("the give-up killed at its step " + std::to_string(killAt));
    LayOut(shape);
    ASSERT_TRUE(KilledAfterIntent(shape, 0));
    WriteFileAt(outside_.Path() / "copy" / "pages", BytesOf("old pages"));
    fs::remove(Dir() / "Ping1.imf");
    fs::create_symlink(outside_.Path() / "copy" / "pages", Dir() / "Ping1.imf");
    const InterruptedWrites kept = folder_.FinishInterruptedWrites();
    ASSERT_EQ(kept.kept.size(), 1u);
    const int ended = InChild(
        [&](int step, WriteStep) {
          if (step == killAt) ::raise(SIGKILL);
        },
        [&] { folder_.GiveUpInterruptedWrites(kept); });
    EXPECT_TRUE(ended == -SIGKILL || ended == 0) << ended;
    const InterruptedWrites next = folder_.FinishInterruptedWrites();
    EXPECT_TRUE(NothingLeftToFinish(next)) << Why(next);
    EXPECT_EQ(ListingOf(Disk()), shape.diskBefore);
    EXPECT_EQ(ListingOf(outside_.Path() / "copy"), (Files{{"pages", "old pages"}}));
    EXPECT_EQ(StringOf(ReadFile("ping1.lis")), "old list");
    EXPECT_FALSE(AnyIntentIn(Dir()));
  }
}

}  // namespace
