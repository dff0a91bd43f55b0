#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "platform/io_error.h"
#include "support/small_disk.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

class WorkFolderTest : public TempProgramFolderTest {
 protected:
  // Every file under the folder with its bytes, folders as "<name>/".
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Dir())) {
      const std::string name = e.path().lexically_relative(Dir()).generic_string();
      if (e.is_symlink())
        files[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_directory())
        files[name + "/"] = "";
      else {
        const Bytes b = ReadFileAt(e.path());
        files[name] = std::string(b.begin(), b.end());
      }
    }
    return files;
  }
};

Bytes Span(const std::string& s) {
  return BytesOf(s);
}

// The program's own names, as the program's start tells them.
bool IsWorkFile(std::string_view name) {
  return name == "Ping1.imf";
}

fs::path UndoPath(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".undo");
}

// A process that has ended, as the writer of a temporary file a kill left.
pid_t EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(WorkFolderTest, ReaderFindsAnySpellingAndWriterKeepsTheExistingOne) {
  WriteFile("Ping1.imf", std::string("abc"));
  const WorkFolder& f = folder_;
  EXPECT_TRUE(f.Exists("ping1.imf"));
  EXPECT_EQ(f.ReadAll("PING1.IMF"), BytesOf("abc"));
  f.WriteWhole("ping1.imf", std::string("xyz"));
  EXPECT_EQ(ReadFile("Ping1.imf"), BytesOf("xyz"));
  EXPECT_FALSE(FileExists("ping1.imf"));
}

TEST_F(WorkFolderTest, FoldersAreMatchedWithoutCaseToo) {
  WriteFile("Bmp Units/Scan1.bmp", std::string("b"));
  EXPECT_EQ(folder_.PathOf("bmp units/SCAN1.BMP"), Dir() / "Bmp Units" / "Scan1.bmp");
  EXPECT_EQ(folder_.PathOf("BMP UNITS\\new.bmp"), Dir() / "Bmp Units" / "new.bmp");
}

TEST_F(WorkFolderTest, EraseRemovesEverySpellingAndMissingIsNoError) {
  WriteFile("SetTime1", std::string("a"));
  WriteFile("settime1", std::string("b"));
  folder_.Erase("SETTIME1");
  EXPECT_FALSE(FileExists("SetTime1"));
  EXPECT_FALSE(FileExists("settime1"));
  EXPECT_NO_THROW(folder_.Erase("SetTime1"));
}

TEST_F(WorkFolderTest, WholeWriteLeavesNoTemporaryFileAndFailsCleanly) {
  WriteFile("SysSetup", std::string("old"));
  folder_.WriteWhole("SysSetup", std::string("new"));
  int files = 0;
  for (const auto& e : fs::directory_iterator(Dir())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_THROW(folder_.WriteWhole("no such folder/x", std::string("y")), IoError);
  if (geteuid() != 0) {
    // A folder that cannot be written: the old file stays whole.
    chmod(Dir().c_str(), 0555);
    EXPECT_THROW(folder_.WriteWhole("SysSetup", std::string("newer")), IoError);
    chmod(Dir().c_str(), 0755);
    EXPECT_EQ(ReadFile("SysSetup"), BytesOf("new"));
  }
}

TEST_F(WorkFolderTest, PatchWritesInPlaceAndRefusesShortOrMissingFiles) {
  WriteFile("SysSetup", std::string("0123456789"));
  const Bytes patch{'a', 'b'};
  folder_.PatchAt("syssetup", 4, patch);
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("0123ab6789"));
  EXPECT_THROW(folder_.PatchAt("SysSetup", 9, patch), IoError);
  EXPECT_THROW(folder_.PatchAt("Missing", 0, patch), IoError);
}

// What the start does with files a killed run may have left: an undo file
// that no longer fits its file (replaced since) is dropped without touching
// the file, and a temporary file of a writer still running is kept.
TEST_F(WorkFolderTest, StartKeepsFilesThatAreNotLeftOversOfAKilledRun) {
  WriteFile("SysSetup", std::string("0123456789"));
  folder_.PatchAt("SysSetup", 2, Bytes{'a'});
  WriteFile(".SysSetup.undo", std::string("TVUNDO1\n") + std::string(24, '\0'));
  const std::string running = ".SysSetup.tmp" + std::to_string(getpid()) + "-7";
  WriteFile(running, std::string("half"));
  folder_.FinishInterruptedWrites();
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("01a3456789"));
  EXPECT_FALSE(FileExists(".SysSetup.undo"));
  EXPECT_TRUE(FileExists(running));
}

// Files changed together: each keeps the spelling it had, an erase takes
// every spelling, and nothing of the change is left beside them. A name held
// by a folder refuses the change before anything is touched.
TEST_F(WorkFolderTest, FilesChangedTogetherAllChangeOrNoneDoes) {
  WriteFile("PING1.imf", std::string("old pages"));
  WriteFile("ping1.lis", std::string("old list"));
  WriteFile("Ping1.LIS", std::string("old list too"));
  const Bytes pages = BytesOf("new pages"), list = BytesOf("new list");
  const std::vector<FileChange> erase{{"Ping1.imf", std::span<const std::uint8_t>(pages)},
                                      {"ping1.lis", std::nullopt}};
  folder_.WriteTogether(erase);
  EXPECT_EQ(ReadFile("PING1.imf"), pages);
  EXPECT_FALSE(folder_.Exists("ping1.lis"));

  fs::create_directories(Dir() / "Title1.imf" / "inside");
  const std::vector<FileChange> refused{{"ping1.lis", std::span<const std::uint8_t>(list)},
                                        {"title1.IMF", std::nullopt}};
  EXPECT_THROW(folder_.WriteTogether(refused), IoError);
  EXPECT_FALSE(folder_.Exists("ping1.lis"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PING1.imf", "Title1.imf"}));
}

TEST_F(WorkFolderTest, MissingFileReadThrowsAndReadIfExistsSaysNothing) {
  EXPECT_THROW(folder_.ReadAll("Ping9.imf"), IoError);
  EXPECT_FALSE(folder_.ReadIfExists("Ping9.imf").has_value());
}

TEST_F(WorkFolderTest, AnUnreadableFileIsTheIoErrorNamingIt) {
  fs::create_directories(Dir() / "Ping9.imf");
  try {
    folder_.ReadIfExists("ping9.imf");
    ADD_FAILURE() << "read a folder";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("Ping9.imf"), std::string::npos) << e.what();
  }
}

TEST_F(WorkFolderTest, PathsDoNotFollowTheCurrentDirectory) {
  WriteFile("SetPIng1", std::string("p"));
  const fs::path before = fs::current_path();
  TempDir elsewhere;
  fs::current_path(elsewhere.Path());
  EXPECT_TRUE(folder_.Exists("setping1"));
  folder_.WriteWhole("SysSetup", std::string("s"));
  fs::current_path(before);
  EXPECT_TRUE(FileExists("SysSetup"));
  EXPECT_FALSE(fs::exists(elsewhere.Path() / "SysSetup"));
}

TEST_F(WorkFolderTest, HeadReadStopsAtItsLimitOrTheFileEnd) {
  WriteFile("Ping1.imf", std::string("0123456789"));
  EXPECT_EQ(folder_.ReadHeadIfExists("ping1.imf", 4), BytesOf("0123"));
  EXPECT_EQ(folder_.ReadHeadIfExists("ping1.imf", 99), BytesOf("0123456789"));
  EXPECT_FALSE(folder_.ReadHeadIfExists("Ping2.imf", 4).has_value());
  fs::create_directory(Dir() / "Ping3.imf");
  EXPECT_THROW(folder_.ReadHeadIfExists("Ping3.imf", 4), IoError);
}

// The shape of a screen's removal: screen 2's files erased, the later
// screens' files moved down one number (each move taking the name the one
// before freed), new contents, and bytes set in the files as they end.
TEST_F(WorkFolderTest, MovesContentsAndPatchesEndAsIfMadeInTurn) {
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"SysSetup", "0123456789"},
                                                                                   {"Ping2.imf", "p2"},
                                                                                   {"ping2.lis", "l2"},
                                                                                   {"Ping3.imf", "p3"},
                                                                                   {"PING3.lis", "l3"},
                                                                                   {"Ping4.imf", "p4"},
                                                                                   {"SetLight4.ini", "s4"}})
    WriteFile(name, text);
  const Bytes setup = Span("ABCDEFGHIJ"), light = Span("[1]\r\nBright=3\r\n");
  const std::vector<FileChange> changes{{"ping2.IMF", std::nullopt},
                                        {"PING2.LIS", std::nullopt},
                                        {"syssetup", std::span<const std::uint8_t>(setup)},
                                        {"SetLight3.ini", std::span<const std::uint8_t>(light)}};
  const std::vector<FileMove> moves{{"ping3.imf", "Ping2.imf"},
                                    {"ping3.lis", "ping2.lis"},
                                    {"PING4.IMF", "Ping3.imf"},
                                    {"SetLight4.ini", "SetLight3.ini"}};
  const std::vector<BytePatch> patches{{"SysSetup", 2, 'x'}, {"ping2.imf", 0, 'P'}, {"Ping3.imf", 1, '5'}};
  folder_.WriteTogether(changes, moves, patches);
  EXPECT_EQ(Listing(), (std::map<std::string, std::string>{{"Ping2.imf", "P3"},
                                                           {"Ping3.imf", "p5"},
                                                           {"SetLight3.ini", "[1]\r\nBright=3\r\n"},
                                                           {"SysSetup", "ABxDEFGHIJ"},
                                                           {"ping2.lis", "l3"}}));
  // The one-argument form is the same change without moves and patches.
  folder_.WriteTogether(std::vector<FileChange>{{"SetLight3.ini", std::nullopt}});
  EXPECT_FALSE(FileExists("SetLight3.ini"));
}

// Each refusal is made before anything is touched: the folder is as it was.
TEST_F(WorkFolderTest, AChangeThatCannotBeMadeWholeChangesNothing) {
  WriteFile("SysSetup", std::string("0123"));
  WriteFile("Ping2.imf", std::string("p2"));
  WriteFile("Ping3.imf", std::string("p3"));
  fs::create_directories(Dir() / "Bmp Units");
  const auto before = Listing();
  const Bytes setup = Span("new");
  struct Case {
    const char* what;
    std::vector<FileChange> changes;
    std::vector<FileMove> moves;
    std::vector<BytePatch> patches;
  };
  const std::vector<Case> cases{
      {"a move's source is missing", {{"SysSetup", setup}}, {{"Ping4.imf", "Ping3.imf"}}, {}},
      {"a move's target still exists at its turn", {}, {{"Ping3.imf", "ping2.imf"}}, {}},
      {"a later move's source was moved already",
       {{"Ping2.imf", std::nullopt}},
       {{"Ping3.imf", "Ping2.imf"}, {"Ping3.imf", "Ping4.imf"}},
       {}},
      {"a patch beyond its file's end", {{"SysSetup", setup}}, {}, {{"SysSetup", 3, 1}}},
      {"a patch of a file the change erased", {{"Ping2.imf", std::nullopt}}, {}, {{"Ping2.imf", 0, 1}}},
      {"a patch of a file moved away", {}, {{"Ping3.imf", "Ping4.imf"}}, {{"Ping3.imf", 0, 1}}},
      {"a move of a folder", {}, {{"bmp units", "Units"}}, {}},
      {"a move onto a folder", {}, {{"Ping3.imf", "BMP UNITS"}}, {}},
      {"a patch of a folder", {}, {}, {{"Bmp Units", 0, 1}}},
      {"a name outside the folder", {}, {{"Ping3.imf", "../Ping3.imf"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(folder_.WriteTogether(c.changes, c.moves, c.patches), IoError);
    EXPECT_EQ(Listing(), before);
  }
}

// A work file that is a link stays one, whichever way it is saved: the file
// it points to takes the bytes, and no file is left beside either.
TEST_F(WorkFolderTest, ALinkedWorkFileKeepsItsLinkThroughEitherSave) {
  TempDir elsewhere;
  WriteFileAt(elsewhere.Path() / "setup", BytesOf("0123456789"));
  fs::create_symlink(elsewhere.Path() / "setup", Dir() / "SysSetup");
  // A relative link inside the folder, to a link outside.
  fs::create_symlink("SysSetup", Dir() / "SetPIng1");
  const auto unchangedNames = [&] {
    EXPECT_EQ(Listing(),
              (std::map<std::string, std::string>{
                  {"SetPIng1", "-> SysSetup"}, {"SysSetup", "-> " + (elsewhere.Path() / "setup").string()}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Path()), fs::directory_iterator()), 1);
  };
  folder_.WriteWhole("syssetup", std::string("whole save"));
  EXPECT_EQ(ReadFileAt(elsewhere.Path() / "setup"), BytesOf("whole save"));
  unchangedNames();
  folder_.PatchAt("SysSetup", 0, BytesOf("W"));
  folder_.PatchAt("setping1", 6, BytesOf("S"));
  EXPECT_EQ(ReadFileAt(elsewhere.Path() / "setup"), BytesOf("Whole Save"));
  unchangedNames();
  // A link to a file not yet there gets the file.
  fs::remove(elsewhere.Path() / "setup");
  folder_.WriteWhole("SetPIng1", std::string("new"));
  EXPECT_EQ(ReadFileAt(elsewhere.Path() / "setup"), BytesOf("new"));
  unchangedNames();
}

// On a full disk and on one that is read-only, every kind of save fails with
// the work file's own name (never a hidden file's) and the system's reason,
// and the old files stay whole.
TEST_F(WorkFolderTest, ASaveOnAFullOrReadOnlyDiskFailsAndKeepsTheOldFiles) {
  WriteFile("SysSetup", std::string("old setup"));
  WriteFile("Ping1.imf", std::string("old pages"));
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  const auto before = Listing();
  const Bytes big(8192, 'n');
  struct Save {
    const char* what;
    const char* file;
    std::function<void()> save;
  };
  const std::vector<Save> saves{
      {"a whole write", "SysSetup", [&] { folder_.WriteWhole("SysSetup", big); }},
      {"a patch", "Ping1.imf", [&] { folder_.PatchAt("ping1.imf", 2, BytesOf("xy")); }},
      {"a change of several files", "Ping1.imf",
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(big)},
                                                       {"SysSetup", std::nullopt}});
       }},
  };
  for (const bool full : {true, false}) {
    if (full)
      disk.Fill();
    else
      disk.SetReadOnly(true);
    const std::string reason = std::strerror(full ? ENOSPC : EROFS);
    for (const auto& s : saves) {
      SCOPED_TRACE(std::string(s.what) + (full ? " on a full disk" : " on a read-only disk"));
      try {
        s.save();
        ADD_FAILURE() << "saved";
      } catch (const IoError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find((Dir() / s.file).string()), std::string::npos) << text;
        EXPECT_EQ(text.find("/."), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
      }
      EXPECT_EQ(Listing(), before);
    }
    if (full)
      disk.Free();
    else
      disk.SetReadOnly(false);
  }
  folder_.WriteWhole("SysSetup", std::string("new"));
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("new"));
}

// Work files kept elsewhere through links, in a change of several files:
// a new content goes to the file a link points to, a moved link moves as the
// link, a patch goes through it, an erase takes the link alone; no file is
// left beside either.
TEST_F(WorkFolderTest, AChangeOfSeveralFilesKeepsEveryLinkAndWritesItsFile) {
  TempDir outside;
  const fs::path out = outside.Path();
  WriteFileAt(out / "setup", BytesOf("old setup"));
  WriteFileAt(out / "p3", BytesOf("p3"));
  WriteFileAt(out / "t1", BytesOf("t1"));
  fs::create_symlink(out / "setup", Dir() / "SysSetup");
  fs::create_symlink(out / "p3", Dir() / "Ping3.imf");
  fs::create_symlink(out / "t1", Dir() / "Title1.imf");
  WriteFile("Ping2.imf", std::string("p2"));
  const Bytes setup = Span("new setup");
  folder_.WriteTogether(std::vector<FileChange>{{"Ping2.imf", std::nullopt},
                                                {"syssetup", std::span<const std::uint8_t>(setup)},
                                                {"Title1.imf", std::nullopt}},
                        std::vector<FileMove>{{"Ping3.imf", "Ping2.imf"}},
                        std::vector<BytePatch>{{"Ping2.imf", 0, 'P'}});
  EXPECT_EQ(Listing(), (std::map<std::string, std::string>{{"Ping2.imf", "-> " + (out / "p3").string()},
                                                           {"SysSetup", "-> " + (out / "setup").string()}}));
  std::map<std::string, std::string> outsideFiles;
  for (const auto& e : fs::directory_iterator(out))
    outsideFiles[e.path().filename().string()] = StringOf(ReadFileAt(e.path()));
  EXPECT_EQ(outsideFiles,
            (std::map<std::string, std::string>{{"p3", "P3"}, {"setup", "new setup"}, {"t1", "t1"}}));
}

// What a change killed after its intent file leaves is finished at the next
// start through the links it recorded; a link that points elsewhere since
// keeps the change from being made, which the start names, keeping its files
// for a later start and changing nothing.
TEST_F(WorkFolderTest, TheStartFinishesAChangeThroughItsLinksOrNamesWhatItCannot) {
  TempDir outside;
  const fs::path out = outside.Path();
  const auto plant = [&] {
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
    WriteFileAt(out / "setup", BytesOf("old setup"));
    WriteFileAt(out / ".setup.staged", BytesOf("new setup"));
    WriteFileAt(out / "p3", BytesOf("p3"));
    fs::create_symlink(out / "setup", Dir() / "SysSetup");
    fs::create_symlink("../" + out.filename().string() + "/p3", Dir() / "Ping3.imf");
    fs::create_symlink("../" + out.filename().string() + "/p3", Dir() / ".Ping2.imf.staged");
    WriteFile("Ping2.imf", std::string("p2"));
    WriteFile(".SysSetup.intent", "TVINTENT1\nW SysSetup\nT " + (out / "setup").string() +
                                      "\nW Ping2.imf\nS ../" + out.filename().string() +
                                      "/p3\nX Ping3.imf\nP 0 80 Ping2.imf\nT " +
                                      fs::weakly_canonical(out / "p3").string() + "\n");
  };
  plant();
  const InterruptedWrites done = folder_.FinishInterruptedWrites();
  EXPECT_TRUE(done.unfinished.empty());
  EXPECT_EQ(Listing(),
            (std::map<std::string, std::string>{{"Ping2.imf", "-> ../" + out.filename().string() + "/p3"},
                                                {"SysSetup", "-> " + (out / "setup").string()}}));
  EXPECT_EQ(ReadFileAt(out / "setup"), BytesOf("new setup"));
  EXPECT_EQ(ReadFileAt(out / "p3"), BytesOf("P3"));
  EXPECT_FALSE(fs::exists(out / ".setup.staged"));

  const auto pointSetupAt = [&](const std::string& file) {
    fs::remove(Dir() / "SysSetup");
    fs::create_symlink(out / file, Dir() / "SysSetup");
  };
  plant();
  WriteFileAt(out / "other", BytesOf("other setup"));
  pointSetupAt("other");
  const auto before = Listing();
  for (int start = 0; start < 2; ++start) {
    const InterruptedWrites refused = folder_.FinishInterruptedWrites();
    ASSERT_EQ(refused.unfinished.size(), 1u);
    EXPECT_NE(std::string(refused.unfinished[0].what()).find((Dir() / "SysSetup").string()),
              std::string::npos)
        << refused.unfinished[0].what();
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadFileAt(out / "setup"), BytesOf("old setup"));
    EXPECT_EQ(ReadFileAt(out / ".setup.staged"), BytesOf("new setup"));
  }
  // The link put back, a later start makes the change.
  pointSetupAt("setup");
  EXPECT_TRUE(folder_.FinishInterruptedWrites().unfinished.empty());
  EXPECT_EQ(ReadFileAt(out / "setup"), BytesOf("new setup"));
  EXPECT_EQ(ReadFileAt(out / "p3"), BytesOf("P3"));
  EXPECT_FALSE(FileExists(".SysSetup.intent"));

  // While the change is kept, a change of its files would take the names of
  // its hidden files, and is refused.
  plant();
  pointSetupAt("other");
  EXPECT_EQ(folder_.FinishInterruptedWrites().unfinished.size(), 1u);
  const auto kept = Listing();
  const Bytes setup = Span("a later setup");
  try {
    folder_.WriteTogether(std::vector<FileChange>{{"SysSetup", std::span<const std::uint8_t>(setup)}});
    ADD_FAILURE() << "saved over a kept change";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find((Dir() / "SysSetup").string() + ": 它的一次中断的保存还未完成"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Listing(), kept);
}

// A killed change that did not get as far as its intent file: its staged
// files go, the copy of a moved link with them; a link under a staged name
// that copies no link of the folder is not the program's and stays.
TEST_F(WorkFolderTest, TheStartRemovesWhatAChangeStagedBeforeItsIntent) {
  TempDir outside;
  const fs::path out = outside.Path();
  WriteFileAt(out / "setup", BytesOf("setup"));
  WriteFileAt(out / ".setup.staged", BytesOf("staged setup"));
  WriteFileAt(out / (".setup.tmp" + std::to_string(EndedPid()) + "-1"), BytesOf("half"));
  WriteFileAt(out / ".notes.staged", BytesOf("the user's"));
  fs::create_symlink(out / "setup", Dir() / "SysSetup");
  fs::create_symlink(out / "p3", Dir() / "Ping3.imf");
  fs::create_symlink(out / "p3", Dir() / ".Ping2.imf.staged");
  fs::create_symlink(out / "p4", Dir() / ".Ping4.imf.staged");
  EXPECT_TRUE(folder_.FinishInterruptedWrites().unfinished.empty());
  EXPECT_EQ(Listing(),
            (std::map<std::string, std::string>{{".Ping4.imf.staged", "-> " + (out / "p4").string()},
                                                {"Ping3.imf", "-> " + (out / "p3").string()},
                                                {"SysSetup", "-> " + (out / "setup").string()}}));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".notes.staged", "setup"}));
}

// A patch of a linked file cut short keeps its undo file beside the file the
// link points to: the next start applies it there (outside the folder only
// one that names its file), and so does a later patch of the same file
// before its own, which would otherwise write over it.
TEST_F(WorkFolderTest, ATornPatchOfALinkedFileIsUndoneByTheStartOrTheNextPatch) {
  TempDir outside;
  // Elsewhere, or in the folder itself under a name of the user's.
  for (const fs::path& page : {outside.Path() / "page", Dir() / "screens.dat"}) {
    SCOPED_TRACE(page.string());
    fs::remove(Dir() / "Ping1.imf");
    fs::create_symlink(page, Dir() / "Ping1.imf");
    const auto tear = [&] {
      WriteFileAt(page, BytesOf("0123456789"));
      folder_.PatchAt("Ping1.imf", 2, BytesOf("ab"));
      // What a kill in the middle of a patch of "cdef" at 2 leaves.
      std::string undo = "TVUNDO1\n";
      for (const std::uint64_t v : {std::uint64_t{2}, std::uint64_t{10}, std::uint64_t{4}})
        for (int i = 0; i < 8; ++i) undo.push_back(static_cast<char>(v >> (8 * i)));
      WriteFileAt(UndoPath(page), BytesOf(undo + "ab45"));
      WriteFileAt(page, BytesOf("01cd456789"));
    };
    tear();
    // At the start, outside the folder an undo file of the first format
    // names no file: a user's file of that size and name is no proof, so
    // both stay.
    const bool outsideFolder = page.parent_path() != Dir();
    EXPECT_TRUE(folder_.FinishInterruptedWrites(IsWorkFile).unfinished.empty());
    EXPECT_EQ(ReadFileAt(page), BytesOf(outsideFolder ? "01cd456789" : "01ab456789"));
    EXPECT_EQ(fs::exists(UndoPath(page)), outsideFolder);

    tear();
    folder_.PatchAt("ping1.imf", 8, BytesOf("Z"));
    EXPECT_EQ(ReadFileAt(page), BytesOf("01ab4567Z9"));
    EXPECT_FALSE(fs::exists(UndoPath(page)));
    EXPECT_TRUE(fs::is_symlink(Dir() / "Ping1.imf"));
  }
}

// A link that ends nowhere takes no save: writing in its place would turn
// it into a plain file.
TEST_F(WorkFolderTest, ALinkThatEndsNowhereIsRefusedByEverySave) {
  fs::create_symlink("Ping2.imf", Dir() / "Ping1.imf");
  fs::create_symlink("Ping1.imf", Dir() / "Ping2.imf");
  const Bytes data = Span("pages");
  const auto before = Listing();
  EXPECT_THROW(folder_.WriteWhole("Ping1.imf", data), IoError);
  EXPECT_THROW(folder_.PatchAt("Ping1.imf", 0, data), IoError);
  EXPECT_THROW(
      folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(data)}}),
      IoError);
  EXPECT_THROW(folder_.WriteTogether({}, {}, std::vector<BytePatch>{{"Ping1.imf", 0, 1}}), IoError);
  EXPECT_EQ(Listing(), before);
  // It may still move, as the link it is.
  folder_.WriteTogether({}, std::vector<FileMove>{{"Ping2.imf", "Ping3.imf"}});
  EXPECT_EQ(Listing(), (std::map<std::string, std::string>{{"Ping1.imf", "-> Ping2.imf"},
                                                           {"Ping3.imf", "-> Ping1.imf"}}));
}
