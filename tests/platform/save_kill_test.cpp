// A save killed at any point leaves the old or the new file, never a mix and
// never nothing, once the next start has put right what the kill left; and
// no temporary or undo file is left to be taken for the real one. A save of
// several files (a page list with its pages, a change of a screen's areas
// with the files it erases) leaves all of them old or all of them new, a
// missing file counting as one state of it, and no file set aside; a
// screen's removal leaves the old screens with their own files or the new
// list with every file moved down. The save runs in a helper process
// (helper/save_kill_helper.cpp; the removal made in the dialog itself in
// dialog_kill_helper, whose next start is the program's own and opens the
// main window) that is killed with SIGKILL at each change it makes to
// the folder, and at delays after each change so that kills also land
// inside write and fsync calls. A work file may be a link to a file kept
// elsewhere: it stays that link, with the same text (moved with its file),
// the bytes go to the file it points to, and nothing is left beside that
// file either. Each run is a folder holding the program folder ("prog") and
// the folder the links point into ("outside"), side by side, so that a copy
// of the run keeps its relative links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/work_folder.h"
#include "support/small_disk.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// Work files that are links, each with its text.
using Links = std::map<std::string, std::string>;

struct SaveKind {
  const char* kind;
  std::vector<std::string> files;  // matched without regard to case, as the program reads them
  const char* helper = TV_SAVE_KILL_HELPER;
  // After each step; a dialog's helper starts a whole window each time, so
  // its kind takes fewer (the kind without the dialog takes them all).
  std::vector<int> delaysUs{0, 2, 8, 25, 60, 150, 400, 2000};
  // A linked kind's links before the save and once it is made.
  Links linksBefore{}, linksAfter{};
};

// The text of the helper's links to the files it keeps outside.
std::string Outside(const std::string& name) {
  return "../outside/" + name;
}

// The links of a linked removal: SysSetup stays linked, and screen 3's
// linked pages become screen 2's.
const Links kRemovalLinksBefore{{"SysSetup", Outside("SysSetup")},
                                {"Ping3.imf", Outside("Ping3.imf")},
                                {"SetLight1.ini", Outside("SetLight1.ini")},
                                {"SetLight3.ini", Outside("SetLight3.ini")}};
const Links kRemovalLinksAfter{{"SysSetup", Outside("SysSetup")},
                               {"Ping2.imf", Outside("Ping3.imf")},
                               {"SetLight2.ini", Outside("SetLight3.ini")}};

// A removal of screen 1 of three: SysSetup, then each screen's files.
constexpr int kRemovalFilesPerScreen = 5;
std::vector<std::string> RemovalFiles() {
  std::vector<std::string> files{"SysSetup"};
  for (int n = 1; n <= 3; ++n) {
    const std::string N = std::to_string(n);
    for (const std::string& name : {"SetPIng" + N, "Ping" + N + ".imf", "ping" + N + ".lis",
                                    "Title" + N + ".Txt", "SetLight" + N + ".ini"})
      files.push_back(name);
  }
  return files;
}

std::ostream& operator<<(std::ostream& os, const SaveKind& k) {
  return os << k.kind;
}

struct HelperRun {
  int status = 0;
  std::string out;
};

HelperRun RunHelper(const char* helper, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(helper)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(helper, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  HelperRun run;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    run.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

fs::path ProgramFolder(const fs::path& run) {
  return run / "prog";
}

fs::path OutsideFolder(const fs::path& run) {
  return run / "outside";
}

// The names in the program folder and in the outside folder, as
// "prog/<name>" and "outside/<name>".
std::set<std::string> Names(const fs::path& run) {
  std::set<std::string> names;
  for (const fs::path& dir : {ProgramFolder(run), OutsideFolder(run)}) {
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      names.insert((dir.filename() / e.path().filename()).generic_string());
  }
  return names;
}

struct RunState {
  std::vector<std::optional<Bytes>> files;  // each of the save's files read, through a link, or missing
  Links links;                              // the program folder's links
  std::map<std::string, Bytes> outside;     // the files the links point to (the names tell of leftovers)
  bool operator==(const RunState&) const = default;
};

RunState State(const fs::path& run, const SaveKind& k) {
  RunState state;
  const WorkFolder folder(ProgramFolder(run));
  for (const auto& f : k.files) state.files.push_back(folder.ReadIfExists(f));
  for (const auto& e : fs::directory_iterator(ProgramFolder(run)))
    if (e.is_symlink()) state.links[e.path().filename().string()] = fs::read_symlink(e.path()).string();
  if (fs::exists(OutsideFolder(run)))
    for (const auto& e : fs::directory_iterator(OutsideFolder(run)))
      if (const std::string name = e.path().filename().string(); !name.starts_with("."))
        state.outside[name] = ReadFileAt(e.path());
  return state;
}

// Which parts of the state are neither old nor new.
std::string Mixed(const RunState& found, const RunState& before, const RunState& after, const SaveKind& k) {
  const auto side = [](const auto& f, const auto& b, const auto& a) {
    return f == b ? ":old" : f == a ? ":new" : ":neither";
  };
  std::string text;
  for (std::size_t i = 0; i < found.files.size(); ++i)
    text += " " + k.files[i] + side(found.files[i], before.files[i], after.files[i]);
  if (!k.linksBefore.empty()) {
    text += std::string(" links") + side(found.links, before.links, after.links);
    text += std::string(" outside files") + side(found.outside, before.outside, after.outside);
  }
  return text;
}

// The new state of a removal is the old one moved down a number: screen 2's
// files are screen 1's, with the new address and brightness section, and
// screen 3 has none.
void ExpectMovedDown(const std::vector<std::optional<Bytes>>& before,
                     const std::vector<std::optional<Bytes>>& after) {
  for (int n = 1; n <= 3; ++n) {
    for (int f = 0; f < kRemovalFilesPerScreen; ++f) {
      const std::size_t at = 1 + static_cast<std::size_t>((n - 1) * kRemovalFilesPerScreen + f);
      SCOPED_TRACE("file " + std::to_string(at));
      if (n == 3) {
        EXPECT_FALSE(after[at]);
        continue;
      }
      std::optional<Bytes> moved = before[at + kRemovalFilesPerScreen];
      ASSERT_TRUE(moved && after[at]);
      if (f <= 1) (*moved)[0] = static_cast<std::uint8_t>(n);  // the address of SetPIng, Ping.imf
      if (f == 4) {
        std::string text = StringOf(*moved);
        text.replace(text.find("[" + std::to_string(n) + "]"), 3, "[" + std::to_string(n - 1) + "]");
        moved = Bytes(text.begin(), text.end());
      }
      EXPECT_EQ(after[at], moved);
    }
  }
}

// Links are copied as links: a relative one still points into the copy.
void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::copy(
      from, to,
      fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
}

class SaveKillTest : public ::testing::TestWithParam<SaveKind> {};

TEST_P(SaveKillTest, AKillAnywhereLeavesTheOldOrTheNewFiles) {
  const SaveKind& k = GetParam();
  TempDir base;
  fs::create_directory(ProgramFolder(base.Path()));
  ASSERT_EQ(RunHelper(k.helper, {ProgramFolder(base.Path()).string(), k.kind, "base"}).status, 0);
  const auto before = State(base.Path(), k);
  ASSERT_EQ(before.links, k.linksBefore);

  TempDir whole;
  CopyFolder(base.Path(), whole.Path());
  const HelperRun save = RunHelper(k.helper, {ProgramFolder(whole.Path()).string(), k.kind, "save"});
  ASSERT_TRUE(WIFEXITED(save.status) && WEXITSTATUS(save.status) == 0) << save.status;
  const int steps = std::stoi(save.out);
  const auto after = State(whole.Path(), k);
  for (std::size_t i = 0; i < k.files.size(); ++i) EXPECT_NE(before.files[i], after.files[i]) << k.files[i];
  if (k.files == RemovalFiles()) ExpectMovedDown(before.files, after.files);
  EXPECT_EQ(after.links, k.linksAfter) << "a link must stay a link, with its text";
  if (!k.linksBefore.empty()) {
    std::set<std::string> outsideBefore, outsideAfter;
    for (const auto& name : Names(base.Path()))
      if (name.starts_with("outside/")) outsideBefore.insert(name);
    for (const auto& name : Names(whole.Path()))
      if (name.starts_with("outside/")) outsideAfter.insert(name);
    EXPECT_EQ(outsideAfter, outsideBefore) << "the save left files beside the links' targets";
  }

  int olds = 0, news = 0;
  for (int step = 0; step <= steps; ++step) {
    for (int delayUs : k.delaysUs) {
      SCOPED_TRACE("killed at step " + std::to_string(step) + " + " + std::to_string(delayUs) + " us");
      TempDir run;
      CopyFolder(base.Path(), run.Path());
      const HelperRun killed = RunHelper(k.helper, {ProgramFolder(run.Path()).string(), k.kind, "save",
                                                    "kill", std::to_string(step), std::to_string(delayUs)});
      ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.status;

      // Exit 3: the start failed; 4: it left something it could not put
      // right. Either way its words are on stderr.
      const int started = RunHelper(k.helper, {ProgramFolder(run.Path()).string(), k.kind, "start"}).status;
      ASSERT_EQ(started, 0) << "the next start exited " << (WIFEXITED(started) ? WEXITSTATUS(started) : -1);
      const auto found = State(run.Path(), k);
      if (found == before) {
        ++olds;
        EXPECT_EQ(Names(run.Path()), Names(base.Path()));
      } else if (found == after) {
        ++news;
        EXPECT_EQ(Names(run.Path()), Names(whole.Path()));
      } else {
        ADD_FAILURE() << "a mix of the old and the new files:" << Mixed(found, before, after, k)
                      << "; names found:" << ::testing::PrintToString(Names(run.Path()));
      }
    }
  }
  // Kills landed on both sides of the save.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EverySave, SaveKillTest,
    ::testing::Values(
        SaveKind{"SysSetup", {"SysSetup"}}, SaveKind{"SysSetupRecord", {"SysSetup"}},
        SaveKind{"Imf", {"Ping1.imf"}}, SaveKind{"ImfPage", {"Ping1.imf"}},
        SaveKind{"ImfEntries", {"Ping1.imf"}}, SaveKind{"Lis", {"ping1.lis"}},
        SaveKind{"Bls", {"表格1-1.bls"}}, SaveKind{"SignTime", {"SignTime1"}},
        SaveKind{"SetPIng", {"SetPIng1"}}, SaveKind{"Pair", {"ping1.lis", "Ping1.imf"}},
        SaveKind{"PairErase", {"ping1.lis", "Ping1.imf"}},
        SaveKind{"AreaChange", {"SysSetup", "ping1.lis", "Ping1.imf"}},
        SaveKind{"CleanUp",
                 {"SysSetup", "SignTime1", "ping1.lis", "Ping1.imf", "Title1.imf", "Title1.txt", "SetTime1",
                  "Temperature1", "SetLight1.ini"}},
        SaveKind{"Import", {"SysSetup", "SetPIng1", "ping1.lis", "Ping1.imf", "Title1.imf", "Title1.txt"}},
        SaveKind{"MovesTogether",
                 {"SysSetup", "Ping2.imf", "Ping3.imf", "Ping4.imf", "SetLight2.ini", "SetLight3.ini",
                  "SetLight4.ini"}},

        SaveKind{"Remove", RemovalFiles()},
        SaveKind{.kind = "PairLinked",
                 .files = {"ping1.lis", "Ping1.imf"},
                 .linksBefore = {{"Ping1.imf", Outside("Ping1.imf")}},
                 .linksAfter = {{"Ping1.imf", Outside("Ping1.imf")}}},
        SaveKind{.kind = "ImportLinked",
                 .files = {"SysSetup", "SetPIng1", "ping1.lis", "Ping1.imf", "Title1.imf", "Title1.txt"},
                 .linksBefore = {{"SysSetup", Outside("SysSetup")}},
                 .linksAfter = {{"SysSetup", Outside("SysSetup")}}},
        SaveKind{.kind = "ImfPageLinked",
                 .files = {"Ping1.imf"},
                 .linksBefore = {{"Ping1.imf", Outside("Ping1.imf")}},
                 .linksAfter = {{"Ping1.imf", Outside("Ping1.imf")}}},
        SaveKind{.kind = "RemoveLinked",
                 .files = RemovalFiles(),
                 .linksBefore = kRemovalLinksBefore,
                 .linksAfter = kRemovalLinksAfter}
#ifdef TV_DIALOG_KILL_HELPER
        ,
        SaveKind{"RemoveInDialog", RemovalFiles(), TV_DIALOG_KILL_HELPER, {0, 25, 400}},
        SaveKind{"RemoveInDialogLinked",
                 RemovalFiles(),
                 TV_DIALOG_KILL_HELPER,
                 {0, 25, 400},
                 kRemovalLinksBefore,
                 kRemovalLinksAfter}
#endif
        ),
    [](const auto& info) { return std::string(info.param.kind); });

// Whether a killed change got as far as its intent file.
bool IntentLeft(const fs::path& run) {
  for (const auto& e : fs::directory_iterator(ProgramFolder(run)))
    if (e.path().filename().string().ends_with(".intent")) return true;
  return false;
}

void PointPagesAt(const fs::path& run, const std::string& disk) {
  fs::remove(ProgramFolder(run) / "Ping1.imf");
  fs::create_symlink("../media/" + disk + "/Ping1.imf", ProgramFolder(run) / "Ping1.imf");
}

// A main-area save of screen 1, Ping1.imf linked to a disk mounted at
// media/usb, killed after its intent file. The disk comes back at
// media/usb1 and the user points the link there; the start warns and keeps
// the change (the user answers 否). Then the disk is back at media/usb with
// the link as it was, and the next start leaves the page list and its pages
// old or new as a whole, with nothing left beside them.
TEST(KeptChangeKillTest, AKillAfterTheIntentThenTheDiskMovedAndPutBackLeavesTheFilesWhole) {
  const SaveKind k{"PairOnDisk", {"ping1.lis", "Ping1.imf"}};
  TempDir base;
  fs::create_directory(ProgramFolder(base.Path()));
  ASSERT_EQ(RunHelper(k.helper, {ProgramFolder(base.Path()).string(), k.kind, "base"}).status, 0);
  const auto before = State(base.Path(), k);
  ASSERT_EQ(before.links, (Links{{"Ping1.imf", "../media/usb/Ping1.imf"}}));
  TempDir whole;
  CopyFolder(base.Path(), whole.Path());
  const HelperRun save = RunHelper(k.helper, {ProgramFolder(whole.Path()).string(), k.kind, "save"});
  ASSERT_EQ(save.status, 0);
  const int steps = std::stoi(save.out);
  const auto after = State(whole.Path(), k);

  int kept = 0;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempDir run;
    CopyFolder(base.Path(), run.Path());
    const HelperRun killed = RunHelper(
        k.helper, {ProgramFolder(run.Path()).string(), k.kind, "save", "kill", std::to_string(step), "0"});
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status;
    if (!IntentLeft(run.Path())) continue;
    ++kept;
    fs::rename(run.Path() / "media" / "usb", run.Path() / "media" / "usb1");
    PointPagesAt(run.Path(), "usb1");
    const int warned = RunHelper(k.helper, {ProgramFolder(run.Path()).string(), k.kind, "start"}).status;
    EXPECT_TRUE(WIFEXITED(warned) && WEXITSTATUS(warned) == 4) << "the start did not warn: " << warned;

    fs::rename(run.Path() / "media" / "usb1", run.Path() / "media" / "usb");
    PointPagesAt(run.Path(), "usb");
    const int started = RunHelper(k.helper, {ProgramFolder(run.Path()).string(), k.kind, "start"}).status;
    EXPECT_EQ(started, 0) << "the start after everything was put back did not finish the change";
    const auto found = State(run.Path(), k);
    EXPECT_TRUE(found == before || found == after)
        << "a mix of the old and the new files:" << Mixed(found, before, after, k);
    std::set<std::string> disk;
    for (const auto& e : fs::directory_iterator(run.Path() / "media" / "usb"))
      disk.insert(e.path().filename().string());
    EXPECT_EQ(disk, std::set<std::string>{"Ping1.imf"});
  }
  EXPECT_GT(kept, 0) << "no kill landed after the intent file";
}

// The program folder's entries, not followed: a file's bytes, a link's
// text.
std::map<std::string, std::string> FolderEntries(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    out[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : StringOf(ReadFileAt(e.path()));
  }
  return out;
}

// A state without the hidden links of a change (a moved link staged).
RunState Visible(RunState state) {
  std::erase_if(state.links, [](const auto& link) { return link.first.starts_with("."); });
  return state;
}

// A main-area save and a removal whose files lie partly on a disk the
// folder's links point to ("outside"), killed at every step once their
// intent file is on disk.
class DiskKillTest : public ::testing::TestWithParam<SaveKind> {
 protected:
  void SetUp() override {
    const SaveKind& k = GetParam();
    fs::create_directory(ProgramFolder(base_.Path()));
    ASSERT_EQ(RunHelper(k.helper, {ProgramFolder(base_.Path()).string(), k.kind, "base"}).status, 0);
    before_ = State(base_.Path(), k);
    CopyFolder(base_.Path(), whole_.Path());
    const HelperRun save = RunHelper(k.helper, {ProgramFolder(whole_.Path()).string(), k.kind, "save"});
    ASSERT_EQ(save.status, 0);
    steps_ = std::stoi(save.out);
    after_ = State(whole_.Path(), k);
  }

  // The run killed at `step`; false when no intent file was left.
  bool KilledAfterIntent(const fs::path& run, int step) const {
    const SaveKind& k = GetParam();
    CopyFolder(base_.Path(), run);
    const HelperRun killed =
        RunHelper(k.helper, {ProgramFolder(run).string(), k.kind, "save", "kill", std::to_string(step), "0"});
    EXPECT_TRUE(WIFSIGNALED(killed.status)) << killed.status;
    return IntentLeft(run);
  }

  // The files are old or new, each whole, with nothing left beside them.
  void ExpectWhole(const fs::path& run) const {
    const SaveKind& k = GetParam();
    const auto found = State(run, k);
    if (found == before_) {
      EXPECT_EQ(Names(run), Names(base_.Path()));
    } else if (found == after_) {
      EXPECT_EQ(Names(run), Names(whole_.Path()));
    } else {
      ADD_FAILURE() << "a mix of the old and the new files:" << Mixed(found, before_, after_, k);
    }
  }

  int Start(const fs::path& run, const char* phase = "start", std::string* out = nullptr) const {
    const HelperRun r = RunHelper(GetParam().helper, {ProgramFolder(run).string(), GetParam().kind, phase});
    if (out) *out = r.out;
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
  }

  TempDir base_, whole_;
  RunState before_, after_;
  int steps_ = 0;
};

// Then a start with the disk not mounted (its mount point an empty
// folder): it makes no step and warns; then one with the disk back
// completes the change.
TEST_P(DiskKillTest, AStartWithTheDiskAwayMakesNoStepAndOneWithItBackLeavesTheFilesWhole) {
  int kept = 0;
  for (int step = 1; step <= steps_; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempDir run;
    if (!KilledAfterIntent(run.Path(), step)) continue;
    ++kept;
    fs::rename(OutsideFolder(run.Path()), run.Path() / "away");
    fs::create_directory(OutsideFolder(run.Path()));
    const auto folder = FolderEntries(ProgramFolder(run.Path()));
    EXPECT_EQ(Start(run.Path()), 4) << "the start did not warn";
    EXPECT_EQ(FolderEntries(ProgramFolder(run.Path())), folder) << "a step was made with the disk away";
    EXPECT_TRUE(fs::is_empty(OutsideFolder(run.Path())));

    fs::remove(OutsideFolder(run.Path()));
    fs::rename(run.Path() / "away", OutsideFolder(run.Path()));
    EXPECT_EQ(Start(run.Path()), 0);
    ExpectWhole(run.Path());
  }
  EXPECT_GT(kept, 0) << "no kill landed after the intent file";
}

// Then a start with the disk read-only at which the user gives the change
// up: no step is made (unless none is left for the disk, when it completes
// the change), and where the kill came between the renames the question
// says the new files are new, never that the files are unchanged; what the
// give-up could not remove it says the next start removes. The next
// start, the disk writable, finishes the give-up: nothing is left beside
// any file, and a change the kill left unmade is old as a whole.
TEST_P(DiskKillTest, AGiveUpOnAReadOnlyDiskMakesNoStepAndLeavesNothingBehind) {
  int kept = 0;
  for (int step = 1; step <= steps_; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempDir run;
    if (!KilledAfterIntent(run.Path(), step)) continue;
    const auto killed = Visible(State(run.Path(), GetParam()));
    SmallDisk disk(OutsideFolder(run.Path()));
    SKIP_UNLESS_MOUNTED(disk);
    disk.SetReadOnly(true);
    ++kept;
    std::string said;
    const int code = Start(run.Path(), "giveup", &said);
    if (code == 0) {
      // Nothing was left to write on the disk: the start completed it.
      ExpectWhole(run.Path());
    } else {
      EXPECT_EQ(code, 4);
      EXPECT_TRUE(Visible(State(run.Path(), GetParam())) == killed)
          << "a step was made on the read-only disk:"
          << Mixed(Visible(State(run.Path(), GetParam())), killed, killed, GetParam());
      if (killed != before_) {
        EXPECT_NE(said.find("已是新的内容"), std::string::npos) << said;
        EXPECT_EQ(said.find("保持原样"), std::string::npos) << said;
      }
      // The intent lies in the program folder, which can be written: the
      // give-up is marked, and the next start with the disk writable
      // finishes it without asking.
      if (said.find("未能完全放弃") != std::string::npos) {
        EXPECT_NE(said.find("删除剩下的隐藏文件, 把放弃做完"), std::string::npos) << said;
        EXPECT_EQ(said.find("再次询问"), std::string::npos) << said;
      }
    }

    disk.SetReadOnly(false);
    const auto givenUp = Visible(State(run.Path(), GetParam()));
    EXPECT_EQ(Start(run.Path()), 0);
    EXPECT_TRUE(State(run.Path(), GetParam()) == givenUp);
    std::set<std::string> hidden;
    for (const auto& name : Names(run.Path()))
      if (name.find("/.") != std::string::npos) hidden.insert(name);
    EXPECT_TRUE(hidden.empty()) << ::testing::PrintToString(hidden);
    if (killed == before_ || code == 0) {
      ExpectWhole(run.Path());
    }
  }
  EXPECT_GT(kept, 0) << "no kill landed after the intent file";
}

INSTANTIATE_TEST_SUITE_P(OnADisk, DiskKillTest,
                         ::testing::Values(SaveKind{.kind = "PairLinked",
                                                    .files = {"ping1.lis", "Ping1.imf"},
                                                    .linksBefore = {{"Ping1.imf", Outside("Ping1.imf")}},
                                                    .linksAfter = {{"Ping1.imf", Outside("Ping1.imf")}}},
                                           SaveKind{.kind = "RemoveLinked",
                                                    .files = RemovalFiles(),
                                                    .linksBefore = kRemovalLinksBefore,
                                                    .linksAfter = kRemovalLinksAfter}),
                         [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
