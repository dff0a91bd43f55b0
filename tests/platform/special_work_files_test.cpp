// Work files the program did not make: a device, FIFO, socket or folder in a
// work file's place (or at the end of its link) is never read, written,
// replaced or erased, and no read of one waits or fills the memory; a save
// keeps what the user set on the file (mode, owner, group, ACL, attributes); a save a disk refuses
// names the folder that refused.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/small_disk.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// A read that waits on a FIFO would hang the test for ever: the alarm ends
// the test program instead, which fails the test.
class Watchdog {
 public:
  Watchdog() { ::alarm(30); }
  ~Watchdog() { ::alarm(0); }
};

struct SpecialKind {
  const char* name;
  const char* text;  // what the message says it is
  // Makes one at the path; false where the system does not allow it.
  std::function<bool(const fs::path&)> make;
};

bool MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof(addr.sun_path)) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return made;
}

const std::vector<SpecialKind>& Kinds() {
  static const std::vector<SpecialKind> kinds{
      {"a FIFO", "是命名管道 (FIFO)", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      {"a folder", "是文件夹", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a socket", "是套接字", MakeSocket},
      // The numbers of /dev/zero: a read of it never ends.
      {"a device", "是设备文件",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0; }},
  };
  return kinds;
}

unsigned TypeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

struct StatOf {
  explicit StatOf(const fs::path& path) { ::stat(path.c_str(), &st); }
  unsigned Mode() const { return st.st_mode & 07777; }
  struct stat st {};
};

// The hidden names left in a folder (a save's temporary or staged files).
std::vector<std::string> HiddenIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename().string());
  return names;
}

class SpecialWorkFilesTest : public TempProgramFolderTest {
 protected:
  // Puts one of `kind` in place of the work file `name`, itself or (when
  // `linked`) at the end of a link from it; returns the special file, or an
  // empty path where it cannot be made.
  fs::path Place(const SpecialKind& kind, const std::string& name, bool linked) {
    const fs::path special = (linked ? outside_.Path() : Dir()) / name;
    if (!kind.make(special)) return {};
    if (linked) fs::create_symlink(special, Dir() / name);
    return special;
  }
  void Clear(const std::string& name) {
    fs::remove_all(Dir() / name);
    fs::remove_all(outside_.Path() / name);
  }

  TempDir outside_;
  Watchdog watchdog_;
};

void ExpectRefused(const std::function<void()>& call, const std::string& kindText, const fs::path& named) {
  try {
    call();
    ADD_FAILURE() << "not refused";
  } catch (const IoError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(kindText), std::string::npos) << text;
    EXPECT_NE(text.find(named.string()), std::string::npos) << text;
  }
}

// Every read of a work file that is no regular file is refused at once,
// naming the file and what it is: none waits on a FIFO, none reads a device
// without end, none reads a folder.
TEST_F(SpecialWorkFilesTest, AReadOfAnythingButARegularFileIsRefusedAtOnce) {
  for (const auto& kind : Kinds()) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (linked ? " at the end of a link" : ""));
      if (Place(kind, "Config.ini", linked).empty()) {
        std::printf("%s cannot be made here: not tried\n", kind.name);
        continue;
      }
      const fs::path named = Dir() / "Config.ini";
      ExpectRefused([&] { folder_.ReadAll("config.ini"); }, kind.text, named);
      ExpectRefused([&] { folder_.ReadIfExists("Config.ini"); }, kind.text, named);
      ExpectRefused([&] { folder_.ReadHeadIfExists("Config.ini", 16); }, kind.text, named);
      ExpectRefused([&] { ::close(OpenRegularForReading(named)); }, kind.text, named);
      Clear("Config.ini");
    }
  }
}

// A read is bounded by the largest file its reader allows.
TEST_F(SpecialWorkFilesTest, AReadLargerThanItsBoundIsRefused) {
  WriteFile("SysSetup", Bytes(1000, 7));
  EXPECT_EQ(folder_.ReadAll("SysSetup", 1000).size(), 1000u);
  try {
    folder_.ReadAll("SysSetup", 999);
    ADD_FAILURE() << "read";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find((Dir() / "SysSetup").string() + ": 文件太大"), std::string::npos)
        << e.what();
  }
}

// No save writes into, replaces or erases a special file, nor one a link
// ends at; the link stays as it was, and nothing is left behind.
TEST_F(SpecialWorkFilesTest, NoSaveWritesReplacesOrErasesASpecialFile) {
  const Bytes data(64, 'n');
  WriteFile("Ping2.imf", data);
  struct Save {
    const char* what;
    std::function<void(const WorkFolder&)> save;
  };
  const std::vector<Save> saves{
      {"a whole write", [&](const WorkFolder& f) { f.WriteWhole("Ping1.imf", data); }},
      {"a patch", [&](const WorkFolder& f) { f.PatchAt("Ping1.imf", 0, BytesOf("x")); }},
      {"an erase", [&](const WorkFolder& f) { f.Erase("Ping1.imf"); }},
      {"a copy onto it", [&](const WorkFolder& f) { f.Copy("Ping2.imf", "Ping1.imf"); }},
      {"a new content of several files",
       [&](const WorkFolder& f) {
         f.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(data)},
                                                 {"Ping2.imf", std::nullopt}});
       }},
      {"an erase of several files",
       [&](const WorkFolder& f) {
         f.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::nullopt}});
       }},
      {"a move of it",
       [&](const WorkFolder& f) {
         f.WriteTogether({}, std::vector<FileMove>{{"Ping1.imf", "Ping3.imf"}});
       }},
      {"a patch of several files",
       [&](const WorkFolder& f) {
         f.WriteTogether({}, {}, std::vector<BytePatch>{{"Ping1.imf", 0, 1}});
       }},
  };
  for (const auto& kind : Kinds()) {
    for (const bool linked : {false, true}) {
      const fs::path special = Place(kind, "Ping1.imf", linked);
      if (special.empty()) continue;
      const unsigned type = TypeOf(special);
      for (const auto& s : saves) {
        SCOPED_TRACE(std::string(s.what) + " of " + kind.name + (linked ? " at the end of a link" : ""));
        ExpectRefused([&] { s.save(folder_); }, kind.text, Dir() / "Ping1.imf");
        EXPECT_EQ(TypeOf(special), type);
        if (linked) {
          EXPECT_EQ(fs::read_symlink(Dir() / "Ping1.imf"), special);
        }
        EXPECT_EQ(ReadFile("Ping2.imf"), data);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Dir() / "Ping3.imf")));
        EXPECT_TRUE(HiddenIn(Dir()).empty());
        EXPECT_TRUE(HiddenIn(outside_.Path()).empty());
      }
      Clear("Ping1.imf");
    }
  }
}

// What the user set on a file, as a save must leave it.
struct UserSet {
  struct stat st {};
  std::map<std::string, Bytes> xattrs;  // an ACL among them
  bool operator==(const UserSet& o) const {
    return (st.st_mode & 07777) == (o.st.st_mode & 07777) && st.st_uid == o.st.st_uid &&
           st.st_gid == o.st.st_gid && xattrs == o.xattrs;
  }
};

UserSet UserSetOn(const fs::path& file) {
  UserSet set;
  ::stat(file.c_str(), &set.st);
  char names[4096];
  const ssize_t n = ::listxattr(file.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    std::uint8_t value[4096];
    const ssize_t got = ::getxattr(file.c_str(), names + at, value, sizeof value);
    if (got >= 0) set.xattrs[names + at] = Bytes(value, value + got);
  }
  return set;
}

std::ostream& operator<<(std::ostream& os, const UserSet& set) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", set.st.st_mode & 07777);
  os << "mode " << mode << ", owner " << set.st.st_uid << ":" << set.st.st_gid;
  for (const auto& [name, value] : set.xattrs) os << ", " << name << " (" << value.size() << " bytes)";
  return os;
}

// An access ACL as the system stores it: the owner and the named user may
// read and write, the group class (the mask) only read, others nothing.
// The mask is what the mode's group bits show.
Bytes AclWithNamedUserAndMask(std::uint32_t namedUser) {
  Bytes acl;
  const auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(2, 4);  // the format's version
  const std::uint32_t none = 0xFFFFFFFF;
  for (const auto& [tag, perm, id] : std::vector<std::tuple<int, int, std::uint32_t>>{
           {0x01, 6, none}, {0x02, 6, namedUser}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}}) {
    put(static_cast<std::uint64_t>(tag), 2);
    put(static_cast<std::uint64_t>(perm), 2);
    put(id, 4);
  }
  return acl;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534, kUsersGroup = 5432;
constexpr uid_t kOtherUser = 4321;

// A way the user set a file up, and whether a save of it by the user the
// test acts as can keep it all.
struct FileSetUp {
  const char* what;
  mode_t mode;
  uid_t uid = static_cast<uid_t>(-1);  // -1: the test's own (only root may give a file away)
  gid_t gid = static_cast<gid_t>(-1);
  bool acl = false, xattr = false;
  // Set up for a save as the user nobody, who is a member of kUsersGroup.
  bool asNobody = false;
  // A new file could not keep the owner or group: the save goes in place.
  bool inPlace = false;
  // Nor may the user write it: every save that writes it is refused.
  bool readOnly = false;
  // A write would clear a set-id bit the user may not set again: every
  // save that writes it is refused, a move is made.
  bool setIdLost = false;
};

// Runs `save` as the user nobody, a member of nogroup and kUsersGroup, in a
// child process: an empty result for a save made, else what it said.
std::string SavedAsNobody(const std::function<void()>& save) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const gid_t groups[] = {kNogroup, kUsersGroup};
    std::string said;
    if (::setgroups(2, groups) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      said = "cannot act as nobody";
    } else {
      try {
        save();
      } catch (const std::exception& e) {
        said = e.what();
      }
    }
    if (!said.empty() && ::write(fds[1], said.data(), said.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the save's process failed)";
  return said;
}

// A save changes the bytes and nothing else: the new file has the old one's
// mode (set-id bits too), owner, group, ACL and extended attributes, for a
// plain file and for a linked one, in every kind of save. As root a new file
// takes them all; a user who may not give a new file the owner or group
// writes the file in place instead, and a file that user may not write is
// refused, naming it and why, with nothing written. A file new to the folder
// has 0644 less the umask.
TEST_F(SpecialWorkFilesTest, ASaveKeepsTheModeAndOwnerTheFileHad) {
  const bool root = ::geteuid() == 0;
  const std::vector<FileSetUp> setUps{
      {"0640 of another user", 0640, kOtherUser, kUsersGroup},
      {"set-user-id", 04755},
      {"set-group-id", 02770},
      {"an ACL with a named user and a mask", 0640, static_cast<uid_t>(-1), static_cast<gid_t>(-1), true},
      {"a user extended attribute", 0640, static_cast<uid_t>(-1), static_cast<gid_t>(-1), false, true},
      // A user other than root: files of the user's own and of a group the
      // user is a member of are replaced, others are written in place.
      {"set-user-id, the user's", 04755, kNobody, kUsersGroup, false, false, true},
      {"set-group-id, the user's", 02770, kNobody, kUsersGroup, false, false, true},
      {"an ACL and an attribute, the user's", 0640, kNobody, kUsersGroup, true, true, true},
      {"the user's, of a group the user is no member of", 0664, kNobody, 0, false, false, true, true},
      {"set-group-id, the user's, of a group the user is no member of", 02770, kNobody, 0, false, false, true,
       true, false, true},
      {"another user's the user may write, with an attribute", 0666, kOtherUser, kUsersGroup, false, true,
       true, true},
      {"another user's the user may not write", 0644, kOtherUser, kUsersGroup, false, false, true, true,
       true},
  };
  const Bytes data = BytesOf("[Main]\nPassword=y\n");
  struct Save {
    const char* what;
    const char* saved;  // the name the file has after the save
    bool writes;        // false: a move, which writes no byte of the file
    bool moves;
    std::function<void()> save;
  };
  const std::vector<Save> saves{
      {"a whole write", "Config.ini", true, false, [&] { folder_.WriteWhole("config.ini", data); }},
      {"a patch", "Config.ini", true, false, [&] { folder_.PatchAt("Config.ini", 0, BytesOf("(")); }},
      {"a new content of several files", "Config.ini", true, false,
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Config.ini", std::span<const std::uint8_t>(data)}});
       }},
      {"a move", "Config2.ini", false, true,
       [&] {
         folder_.WriteTogether({}, std::vector<FileMove>{{"Config.ini", "Config2.ini"}});
       }},
      {"a move with a new content", "Config2.ini", true, true,
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Config2.ini", std::span<const std::uint8_t>(data)}},
                               std::vector<FileMove>{{"Config.ini", "Config2.ini"}});
       }},
  };
  const Bytes old = BytesOf("[Main]\nPassword=x\n");
  const auto clear = [&] {
    fs::remove(Dir() / "Config.ini");
    fs::remove(Dir() / "Config2.ini");
    fs::remove(outside_.Path() / "conf");
  };
  // Where the system lets no one link a file that is not theirs to write, a
  // moved file is copied, and a copy could not keep another user's owner.
  const bool linksGuarded = ReadFileAt("/proc/sys/fs/protected_hardlinks") == BytesOf("1\n");
  // Another user makes new files in both folders.
  ::chmod(Dir().c_str(), 0777);
  ::chmod(outside_.Path().c_str(), 0777);
  for (const auto& setUp : setUps) {
    if (setUp.asNobody && !root) {
      std::printf("%s: only root may act as another user: not tried\n", setUp.what);
      continue;
    }
    for (const bool linked : {false, true}) {
      for (const auto& s : saves) {
        SCOPED_TRACE(std::string(s.what) + " of a file " + setUp.what + (linked ? " through a link" : ""));
        const fs::path file = linked ? outside_.Path() / "conf" : Dir() / "Config.ini";
        WriteFileAt(file, old);
        if (linked) fs::create_symlink(file, Dir() / "Config.ini");
        if (root && setUp.uid != static_cast<uid_t>(-1)) {
          ASSERT_EQ(::chown(file.c_str(), setUp.uid, setUp.gid), 0);
        }
        const Bytes acl = AclWithNamedUserAndMask(kOtherUser);
        if ((setUp.xattr && ::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) ||
            (setUp.acl &&
             ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)) {
          std::printf("no ACLs or extended attributes here (%s): not tried\n", std::strerror(errno));
          clear();
          break;
        }
        ASSERT_EQ(::chmod(file.c_str(), setUp.mode), 0);
        const UserSet before = UserSetOn(file);
        if (setUp.acl) {
          EXPECT_EQ(before.st.st_mode & 070, 040u) << "the mask is the group's bits";
        }
        // The move of a plain file that takes a new content would put the
        // bytes under the old name: a file that cannot be replaced is refused.
        const bool refused =
            setUp.inPlace && ((s.writes && (setUp.readOnly || setUp.setIdLost || (s.moves && !linked))) ||
                              (s.moves && !linked && setUp.readOnly && linksGuarded));
        const std::string said = setUp.asNobody ? SavedAsNobody(s.save) : [&] {
          try {
            s.save();
            return std::string();
          } catch (const IoError& e) {
            return std::string(e.what());
          }
        }();
        const fs::path after = linked ? file : Dir() / (refused ? "Config.ini" : s.saved);
        if (refused) {
          EXPECT_NE(said.find((Dir() / s.saved).string()), std::string::npos) << said;
          EXPECT_EQ(ReadFileAt(after), old);
          EXPECT_FALSE(fs::exists(fs::symlink_status(Dir() / "Config2.ini")));
        } else {
          EXPECT_EQ(said, "");
          const Bytes patched = BytesOf("(Main]\nPassword=x\n");
          EXPECT_EQ(ReadFileAt(after), !s.writes ? old : s.what == std::string("a patch") ? patched : data);
        }
        if (refused) {
          EXPECT_NE(said.find(setUp.setIdLost && !(s.moves && !linked) ? "set-id"
                              : s.what == std::string("a patch")       ? std::strerror(EACCES)
                                                                       : "无法保持它的所有者"),
                    std::string::npos)
              << said;
        }
        EXPECT_EQ(UserSetOn(after), before);
        EXPECT_TRUE(HiddenIn(Dir()).empty());
        EXPECT_TRUE(HiddenIn(outside_.Path()).empty());
        clear();
      }
    }
  }
  const mode_t was = ::umask(022);
  folder_.WriteWhole("SetPIng1", data);
  folder_.WriteTogether(std::vector<FileChange>{{"SetPIng2", std::span<const std::uint8_t>(data)}});
  ::umask(was);
  EXPECT_EQ(StatOf(Dir() / "SetPIng1").Mode(), 0644u);
  EXPECT_EQ(StatOf(Dir() / "SetPIng2").Mode(), 0644u);
  EXPECT_EQ(StatOf(Dir() / "SetPIng1").st.st_uid, ::geteuid());
}

// A save a read-only disk refuses names the folder that refused, the work
// file being saved and the system's reason: for a linked file that is the
// folder its link points into, not the link's.
TEST_F(SpecialWorkFilesTest, ARefusedSaveNamesTheFolderThatRefused) {
  const fs::path disk = outside_.Path() / "usb";
  fs::create_directories(disk);
  WriteFileAt(disk / "p1", BytesOf("old pages"));
  fs::create_symlink(disk / "p1", Dir() / "Ping1.imf");
  SmallDisk small(disk);
  SKIP_UNLESS_MOUNTED(small);
  small.SetReadOnly(true);
  const Bytes data = BytesOf("new pages");
  const std::vector<std::function<void()>> saves{
      [&] { folder_.WriteWhole("Ping1.imf", data); },
      [&] {
        folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(data)}});
      },
  };
  for (const auto& save : saves) {
    try {
      save();
      ADD_FAILURE() << "saved";
    } catch (const IoError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("无法在文件夹 " + disk.string() + " 中创建文件 (保存 " +
                          (Dir() / "Ping1.imf").string() + "): " + std::strerror(EROFS)),
                std::string::npos)
          << text;
    }
  }
  small.SetReadOnly(false);
  EXPECT_EQ(ReadFileAt(disk / "p1"), BytesOf("old pages"));
}

// The same in the program folder itself, for every kind of new name a save
// makes there: a new content and a moved file's stage.
TEST_F(SpecialWorkFilesTest, ARefusedSaveInTheProgramFolderNamesItAndTheFileSaved) {
  WriteFile("Ping1.imf", std::string("old pages"));
  SmallDisk small(Dir());
  SKIP_UNLESS_MOUNTED(small);
  small.SetReadOnly(true);
  const Bytes data = BytesOf("new pages");
  struct Save {
    const char* saved;
    std::function<void()> save;
  };
  const std::vector<Save> saves{
      {"Ping1.imf", [&] { folder_.WriteWhole("Ping1.imf", data); }},
      {"Ping1.imf",
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Ping1.imf", std::span<const std::uint8_t>(data)}});
       }},
      {"Ping2.imf",
       [&] {
         folder_.WriteTogether({}, std::vector<FileMove>{{"Ping1.imf", "Ping2.imf"}});
       }},
  };
  for (const auto& s : saves) {
    try {
      s.save();
      ADD_FAILURE() << "saved";
    } catch (const IoError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("无法在文件夹 " + Dir().string() + " 中创建文件 (保存 " +
                          (Dir() / s.saved).string() + "): " + std::strerror(EROFS)),
                std::string::npos)
          << text;
    }
  }
}

}  // namespace
