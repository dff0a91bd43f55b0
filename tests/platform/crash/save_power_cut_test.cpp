// A power cut at any moment of a save leaves, after the next start, the old
// or the new content of every file, and files saved together agree. Each
// save runs once with its file calls logged (file_call_log.h); every state
// of the folder those calls may leave on disk (power_cut_states.h) is then
// laid out in a folder of its own, and the program's start runs on it: the
// recovery of interrupted writes, then the loaders of the files. A save of
// linked work files (work_saves.h) is recorded in a folder holding both the
// program folder ("prog") and the folder its links point into ("outside"),
// and its links must stay links, with their texts.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "editor/main_file_list.h"
#include "editor/page_file.h"
#include "editor/page_table.h"
#include "editor/screen_table.h"
#include "editor/set_aside.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "file_call_log.h"
#include "helper/work_saves.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "power_cut_states.h"
#include "support/temp_program_folder.h"
#include "tools/table_file.h"

namespace fs = std::filesystem;

namespace {

// The states are laid out and started on by the thousand, and only what the
// model says reaches the disk counts: a folder in memory syncs at once.
const bool g_inMemory = [] {
  if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
  return true;
}();

struct SaveCase {
  const char* kind;
  // Empty: the folder as a whole is found old or new; so the files a save
  // changes together agree (SysSetup with the area files it erases, a page
  // list with its pages). Else the save changes its files one by one and
  // each is found old or new; once this one is found new, so is every other.
  const char* last = "";
  // A second save made right after the first, before its own calls reach
  // the disk: the folder may then also be found as the first save left it.
  // It shows the syncs a save needs for the sake of the saves after it.
  const char* then = nullptr;
  // Faults of the first save's writes into one file (FaultWritesInto): the
  // paths a failing disk takes. A save that then fails changes nothing.
  const char* faultInto = nullptr;
  const char* faults = "";
  // Made by a user who is not root and not the files' owner, who may write
  // them: a new file could not keep their owner, so the bytes go into the
  // files in place.
  bool asAnotherUser = false;
};

std::string NameOf(const SaveCase& c) {
  return std::string(c.kind) + (c.faultInto ? "OnAFailingDisk" : "") +
         (c.then ? std::string("Then") + c.then : std::string()) + (c.asAnotherUser ? "AsAnotherUser" : "");
}

std::ostream& operator<<(std::ostream& os, const SaveCase& c) {
  return os << NameOf(c);
}

bool Linked(const SaveCase& c) {
  return !LinksOf(c.kind, false).empty();
}

// The program folder of a case's recorded folder: the folder itself, or
// for a linked case its "prog" beside the "outside" its links point into.
fs::path ProgramFolder(const SaveCase& c, const fs::path& dir) {
  return Linked(c) ? dir / "prog" : dir;
}

std::map<std::string, Bytes> XattrsAt(const fs::path& file) {
  std::map<std::string, Bytes> xattrs;
  char names[4096];
  const ssize_t n = ::listxattr(file.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    std::uint8_t value[4096];
    const ssize_t got = ::getxattr(file.c_str(), names + at, value, sizeof value);
    if (got >= 0) xattrs[names + at] = Bytes(value, value + got);
  }
  return xattrs;
}

// Every file under `dir` with its mode, owner and attributes, and every link as a link
// (its text), never the file it points to: a link turned into a file is a
// change, and so is a file that lost the mode or owner the user gave it.
FolderContent ContentOf(const fs::path& dir) {
  FolderContent content;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink()) {
      const std::string text = fs::read_symlink(e.path()).string();
      content[name] = {Bytes(text.begin(), text.end()), true};
    } else if (e.is_regular_file()) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      content[name] = {ReadFileAt(e.path()), false, static_cast<std::uint32_t>(st.st_mode & 07777),
                       (static_cast<std::uint64_t>(st.st_uid) << 32) | st.st_gid, XattrsAt(e.path())};
    }
  }
  return content;
}

// A power cut leaves each file the file it was, but a state laid out anew
// has files of its own: an undo file names the file it was made for by its
// device and inode, which are set to those of that file as laid out.
void KeepUndoIdentities(const FolderContent& state, const fs::path& dir) {
  const std::string magic = "TVUNDO2\n";
  for (const auto& [name, entry] : state) {
    const fs::path undo = dir / name;
    const std::string file = undo.filename().string();
    if (entry.link || !file.starts_with(".") || !file.ends_with(".undo") || entry.bytes.size() < 48 ||
        !std::equal(magic.begin(), magic.end(), entry.bytes.begin()))
      continue;
    struct stat st {};
    if (::lstat((undo.parent_path() / file.substr(1, file.size() - 6)).c_str(), &st) != 0) continue;
    Bytes bytes = entry.bytes;
    for (int i = 0; i < 8; ++i) {
      bytes[32 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(st.st_dev) >> (8 * i));
      bytes[40 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(st.st_ino) >> (8 * i));
    }
    WriteFileAt(undo, bytes);
  }
}

// Gives a file the mode, owner and attributes of a folder entry (the owner
// only where the test may: as root; an attribute only where the file
// system has them).
void SetMeta(const fs::path& file, const FolderEntry& entry) {
  for (const auto& [name, value] : entry.xattrs)
    ::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0);
  ::chmod(file.c_str(), entry.mode);
  if (::geteuid() == 0)
    ::chown(file.c_str(), static_cast<uid_t>(entry.owner >> 32),
            static_cast<gid_t>(entry.owner & 0xFFFFFFFF));
}

// The mode and owner the files of every save have before it: not the ones a
// new file gets, so that a save that loses them is seen.
constexpr std::uint32_t kUsersMode = 0640;
constexpr std::uint64_t kUsersOwner = (std::uint64_t{4321} << 32) | 5432;
const std::map<std::string, Bytes> kUsersXattrs{{"user.note", BytesOf("kept")}};

// While it lives, the process acts as the user nobody (a member of its own
// group alone); the test runs on one thread, which the switch covers.
class AsNobody {
 public:
  AsNobody() {
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups_.resize(
        static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    const gid_t nogroup = 65534;
    if (::setgroups(1, &nogroup) != 0 || ::setegid(nogroup) != 0 || ::seteuid(65534) != 0)
      throw std::runtime_error("cannot act as another user");
  }
  ~AsNobody() {
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups_.size(), groups_.data()) != 0)
      std::abort();
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  std::vector<gid_t> groups_;
};

// Lays the state out under `dir`, links as links, and returns the case's
// program folder there.
fs::path LayOut(const SaveCase& c, const FolderContent& state, const fs::path& dir) {
  const std::string ours = ".tmp" + std::to_string(::getpid()) + "-";
  const std::string ended = ".tmp" + std::to_string(EndedPid()) + "-";
  for (const auto& [stored, entry] : state) {
    std::string name = stored;
    if (const auto at = name.find(ours); at != std::string::npos) name.replace(at, ours.size(), ended);
    if (entry.link) {
      fs::create_directories((dir / name).parent_path());
      fs::create_symlink(std::string(entry.bytes.begin(), entry.bytes.end()), dir / name);
    } else {
      WriteFileAt(dir / name, entry.bytes);
      SetMeta(dir / name, entry);
    }
  }
  KeepUndoIdentities(state, dir);
  const fs::path program = ProgramFolder(c, dir);
  fs::create_directories(program);
  return program;
}

std::string ModeText(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// The names and sizes found, for a failure's message; a link with its text.
std::string Listed(const FolderContent& content) {
  std::string files;
  for (const auto& [name, entry] : content)
    files += " " + name +
             (entry.link ? " -> " + std::string(entry.bytes.begin(), entry.bytes.end())
                         : "(" + std::to_string(entry.bytes.size()) + " bytes, mode " + ModeText(entry.mode) +
                               ", owner " + std::to_string(entry.owner >> 32) + ":" +
                               std::to_string(entry.owner & 0xFFFFFFFF) + ")");
  return files;
}

// The program's start on the folder: what a killed or cut-off run left is
// put right, then each work file the saves write is loaded as the window
// loads it. Throws IoError when a file is refused.
void StartOn(const WorkFolder& folder) {
  FinishInterruptedChanges(folder);
  if (folder.Exists("SysSetup")) {
    std::int32_t last = 0, current = 0;
    TScreenTable table{};
    LoadScreenSetup(folder, last, current, table);
  }
  TPageTable pages{};
  LoadMainFileList(folder, 0, pages);
  if (const auto head = ReadImfHead(folder, WorkFiles::PingImf(1)); head && head->pageCount > 0) {
    const std::size_t size = *folder.SizeOf(WorkFiles::PingImf(1));
    const std::size_t pageSize = (size - 5 - 4 * static_cast<std::size_t>(head->pageCount)) / head->pageCount;
    for (int k = 1; k <= head->pageCount; ++k) ReadImfPage(folder, WorkFiles::PingImf(1), pageSize, k);
  }
  LoadSignTime(folder, 1);
  if (folder.Exists("表格1-1.bls")) LoadTableDocument(folder.PathOf("表格1-1.bls"));
  // A linked work file is read through its link, as the loaders read it: a
  // link whose file is gone is refused.
  for (const auto& e : fs::directory_iterator(folder.Dir()))
    if (e.is_symlink()) folder.ReadAll(e.path().filename().string());
}

std::optional<FolderEntry> Find(const FolderContent& c, const std::string& name) {
  const auto it = c.find(name);
  return it == c.end() ? std::nullopt : std::optional<FolderEntry>(it->second);
}

class SavePowerCutTest : public ::testing::TestWithParam<SaveCase> {};

// The folder before the save as the program sees it (what a start makes of
// it), and the file calls of the save.
struct LoggedSave {
  FolderContent before, middle, after;
  FileCallLog log;
};

LoggedSave LogSave(const SaveCase& c, const fs::path& dir) {
  fs::create_directories(ProgramFolder(c, dir));
  const WorkFolder folder(ProgramFolder(c, dir));
  WriteFilesBeforeSave(c.kind, folder);
  // Another user may write the files and make new ones beside them.
  const std::uint32_t mode = c.asAnotherUser ? 0666 : kUsersMode;
  if (c.asAnotherUser) ::chmod(dir.c_str(), 0777);
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_symlink() && e.is_regular_file())
      SetMeta(e.path(), {{}, false, mode, kUsersOwner, kUsersXattrs});
    if (c.asAnotherUser && !e.is_symlink() && e.is_directory()) ::chmod(e.path().c_str(), 0777);
  }
  LoggedSave saved;
  {
    TempDir started;
    fs::copy(
        dir, started.Path(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
    // A copy is made by the test's user: the owners are given back.
    for (const auto& [name, entry] : ContentOf(dir))
      if (!entry.link) SetMeta(started.Path() / name, entry);
    StartOn(WorkFolder(ProgramFolder(c, started.Path())));
    saved.before = ContentOf(started.Path());
  }
  StartFileCallLog(dir);
  if (c.faultInto) FaultWritesInto(c.faultInto, c.faults);
  try {
    std::optional<AsNobody> user;
    if (c.asAnotherUser) user.emplace();
    PerformSave(c.kind, folder);
  } catch (const IoError&) {
    if (!c.faultInto) throw;
  }
  if (c.then) {
    saved.middle = ContentOf(dir);
    PerformSave(c.then, folder);
  }
  saved.log = StopFileCallLog();
  saved.after = ContentOf(dir);
  return saved;
}

// The program folder's links, each with its text, as work_saves.h names them.
std::map<std::string, std::string> LinksIn(const FolderContent& content) {
  std::map<std::string, std::string> links;
  for (const auto& [name, entry] : content)
    if (entry.link && name.starts_with("prog/"))
      links[name.substr(5)] = std::string(entry.bytes.begin(), entry.bytes.end());
  return links;
}

TEST_P(SavePowerCutTest, EveryStateLeftHoldsTheOldOrTheNewFiles) {
  const SaveCase& c = GetParam();
  if (c.asAnotherUser && ::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  TempDir dir;
  const LoggedSave logged = LogSave(c, dir.Path());
  const FolderContent &before = logged.before, &middle = logged.middle, &after = logged.after;
  const FileCallLog& log = logged.log;
  for (const auto& what : log.unrecorded) ADD_FAILURE() << what;
  ASSERT_NE(before, after);
  // A save changes the bytes and nothing else the user set on a file.
  for (const auto& [name, entry] : after) {
    const auto was = Find(before, name);
    if (!was || was->link || entry.link) continue;
    EXPECT_EQ(std::tie(entry.mode, entry.owner, entry.xattrs), std::tie(was->mode, was->owner, was->xattrs))
        << name << " lost what the user set on it";
  }
  if (Linked(c)) {
    ASSERT_EQ(LinksIn(before), LinksOf(c.kind, false));
    EXPECT_EQ(LinksIn(after), LinksOf(c.kind, true)) << "a link must stay a link, with its text";
    // The bytes went to the files the links point to.
    for (const auto& [name, entry] : before) {
      if (name.starts_with("outside/")) {
        EXPECT_TRUE(Find(after, name) != entry) << name << " is as it was";
      }
    }
  }

  int olds = 0, news = 0, failures = 0;
  bool wholeLogSeen = false;
  const std::size_t states = ForEachPowerCutState(log, [&](const FolderContent& state, bool saved) {
    wholeLogSeen = wholeLogSeen || (saved && state == after);
    if (failures > 3) return;  // the first few say enough
    TempDir run;
    const fs::path program = LayOut(c, state, run.Path());
    try {
      StartOn(WorkFolder(program));
    } catch (const std::exception& e) {
      ++failures;
      ADD_FAILURE() << "the start refused a state: " << e.what() << "; found:" << Listed(state);
      return;
    }
    const FolderContent found = ContentOf(run.Path());
    if (saved && found != after) {
      ++failures;
      ADD_FAILURE() << "a save that returned is not all there after a power cut";
      return;
    }
    if (found == before || (c.then && found == middle)) {
      ++olds;
      return;
    }
    if (found == after) {
      ++news;
      return;
    }
    std::set<std::string> names;
    for (const auto* side : {&before, &after, &found})
      for (const auto& [name, bytes] : *side) names.insert(name);
    const bool wholeFolder = std::string_view(c.last).empty();
    bool lastIsNew = false, othersNew = true;
    std::string what;
    for (const auto& name : names) {
      const auto f = Find(found, name), b = Find(before, name), a = Find(after, name);
      if (f != b && f != a) {
        what += " " + name + (f ? " holds neither the old nor the new bytes;" : " is gone;");
        continue;
      }
      if (name == c.last) lastIsNew = f == a && f != b;
      if (f != a) othersNew = false;
    }
    if (lastIsNew && !othersNew) what += std::string(" ") + c.last + " is new but not every other file;";
    if (wholeFolder) what += " a mix of the old and the new folder;";
    if (!what.empty()) {
      ++failures;
      ADD_FAILURE() << "after a power cut:" << what << " found:" << Listed(found);
    }
  });
  std::printf("%s: %zu power-cut states checked (%zu file calls, %d old, %d new)\n", NameOf(c).c_str(),
              states, log.calls.size(), olds, news);
  RecordProperty("power_cut_states", static_cast<int>(states));
  // The calls all kept give the folder the save left: the log missed nothing
  // (a write through a link, say, recorded against the link).
  EXPECT_TRUE(wholeLogSeen) << "the file calls do not make the folder the save left";
  // Cuts landed on both sides of the save.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// The start's own recovery cut off by a power cut: for every state a cut
// during the save leaves, the recovery of that state is logged, and every
// state a cut during it leaves must, after one more start, be what the whole
// recovery made of it.
// The sanitizers make each state's layout and start several times slower:
// their build cuts the recovery of every eighth state a save leaves, the
// normal build that of every state.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kRecoveryStride = 8;
#else
constexpr std::size_t kRecoveryStride = 1;
#endif

TEST_P(SavePowerCutTest, APowerCutDuringTheStartsRecoveryEndsAsTheRecoveryWould) {
  const SaveCase& c = GetParam();
  if (c.asAnotherUser && ::geteuid() != 0) GTEST_SKIP() << "only root may act as another user";
  TempDir dir;
  const LoggedSave saved = LogSave(c, dir.Path());
  int failures = 0;
  std::size_t states = 0, recoveries = 0, cuts = 0;
  ForEachPowerCutState(saved.log, [&](const FolderContent& state, bool) {
    if (failures > 3 || states++ % kRecoveryStride != 0) return;
    TempDir run;
    const fs::path program = LayOut(c, state, run.Path());
    StartFileCallLog(run.Path());
    try {
      StartOn(WorkFolder(program));
    } catch (const std::exception& e) {
      StopFileCallLog();
      ++failures;
      ADD_FAILURE() << "the start refused a state: " << e.what();
      return;
    }
    const FileCallLog recovery = StopFileCallLog();
    for (const auto& what : recovery.unrecorded) ADD_FAILURE() << what;
    if (recovery.calls.empty()) return;
    ++recoveries;
    const FolderContent recovered = ContentOf(run.Path());
    cuts += ForEachPowerCutState(recovery, [&](const FolderContent& cut, bool) {
      if (failures > 3) return;
      TempDir again;
      const fs::path programAgain = LayOut(c, cut, again.Path());
      try {
        StartOn(WorkFolder(programAgain));
      } catch (const std::exception& e) {
        ++failures;
        ADD_FAILURE() << "the start after a cut recovery refused it: " << e.what();
        return;
      }
      if (ContentOf(again.Path()) != recovered) {
        ++failures;
        ADD_FAILURE() << "a power cut during the start's recovery left something else; found:"
                      << Listed(ContentOf(again.Path()));
      }
    });
  });
  std::printf("%s: %zu recoveries cut in %zu ways\n", NameOf(c).c_str(), recoveries, cuts);
}

INSTANTIATE_TEST_SUITE_P(EverySave, SavePowerCutTest,
                         ::testing::Values(SaveCase{"SysSetup"}, SaveCase{"SysSetupRecord"},
                                           SaveCase{"SysSetupOverUndo"}, SaveCase{"Imf"}, SaveCase{"ImfPage"},
                                           SaveCase{"ImfEntries"}, SaveCase{"Lis"}, SaveCase{"Bls"},
                                           SaveCase{"SignTime"}, SaveCase{"SetPIng"}, SaveCase{"AreaChange"},
                                           SaveCase{"CleanUp"}, SaveCase{"Import"},
                                           SaveCase{"ParameterChange", "SysSetup"}, SaveCase{"Pair"},
                                           SaveCase{"PairErase"}, SaveCase{"MovesTogether"},
                                           SaveCase{"MovesOnly"}, SaveCase{"SubtitleCleared", "Title1.imf"},
                                           SaveCase{"LastMainFileDeleted", "SysSetup"},
                                           SaveCase{"MovesTogether", "", "SysSetupRewrite"},
                                           SaveCase{"AreaChange", "", "SysSetupRewrite"},
                                           SaveCase{"StartOverUndo", "", "SysSetupRewrite"},
                                           SaveCase{"StartOverAside", "", "SysSetupRewrite"},
                                           SaveCase{"SysSetupOverUndo", "", "SysSetup", "SysSetup", "f"},
                                           SaveCase{"ImfPage", "", "Imf", "Ping1.imf", "sf"}),
                         [](const auto& info) { return NameOf(info.param); });

// Saves of work files that are links to files outside the program folder.
INSTANTIATE_TEST_SUITE_P(LinkedFiles, SavePowerCutTest,
                         ::testing::Values(SaveCase{"PairLinked"}, SaveCase{"ImfPageLinked"},
                                           SaveCase{"MovesTogetherLinked"}),
                         [](const auto& info) { return NameOf(info.param); });

// Saves by a user who may write the files but whose new files could not
// keep their owner: each file is written in place, through an undo file or
// (for files saved together) from its staged copy.
INSTANTIATE_TEST_SUITE_P(InPlace, SavePowerCutTest,
                         ::testing::Values(SaveCase{"SysSetup", "", nullptr, nullptr, "", true},
                                           SaveCase{"ImfPage", "", nullptr, nullptr, "", true},
                                           SaveCase{"Pair", "", nullptr, nullptr, "", true},
                                           SaveCase{"PairLinked", "", nullptr, nullptr, "", true}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
