// Work files the program did not make: a device, FIFO, socket or folder in a
// work file's place (or at the end of its link) is never read, written,
// replaced or erased, and no read of one waits or fills the memory; a save
// keeps the mode and owner the user gave the file; a save a disk refuses
// names the folder that refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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

// A save changes the bytes and nothing else: the new file has the old one's
// mode, owner and group, for a plain file and for a linked one, in every
// kind of save; a file new to the folder has 0644 less the umask.
TEST_F(SpecialWorkFilesTest, ASaveKeepsTheModeAndOwnerTheFileHad) {
  const bool root = ::geteuid() == 0;
  const uid_t otherUid = 4321;
  const gid_t otherGid = 5432;
  const auto prepare = [&](const fs::path& file) {
    WriteFileAt(file, BytesOf("[Main]\nPassword=x\n"));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), otherUid, otherGid), 0);
    }
  };
  const auto expectKept = [&](const fs::path& file) {
    const StatOf st(file);
    EXPECT_EQ(st.Mode(), 0640u);
    if (root) {
      EXPECT_EQ(st.st.st_uid, otherUid);
      EXPECT_EQ(st.st.st_gid, otherGid);
    }
  };
  const Bytes data = BytesOf("[Main]\nPassword=y\n");
  struct Save {
    const char* what;
    const char* saved;  // the name the file has after the save
    std::function<void()> save;
  };
  const std::vector<Save> saves{
      {"a whole write", "Config.ini", [&] { folder_.WriteWhole("config.ini", data); }},
      {"a patch", "Config.ini", [&] { folder_.PatchAt("Config.ini", 0, BytesOf("(")); }},
      {"a new content of several files", "Config.ini",
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Config.ini", std::span<const std::uint8_t>(data)}});
       }},
      {"a move", "Config2.ini",
       [&] {
         folder_.WriteTogether({}, std::vector<FileMove>{{"Config.ini", "Config2.ini"}});
       }},
      {"a move with a new content", "Config2.ini",
       [&] {
         folder_.WriteTogether(std::vector<FileChange>{{"Config2.ini", std::span<const std::uint8_t>(data)}},
                               std::vector<FileMove>{{"Config.ini", "Config2.ini"}});
       }},
  };
  for (const bool linked : {false, true}) {
    for (const auto& s : saves) {
      SCOPED_TRACE(std::string(s.what) + (linked ? " through a link" : ""));
      if (linked) {
        prepare(outside_.Path() / "conf");
        fs::create_symlink(outside_.Path() / "conf", Dir() / "Config.ini");
      } else {
        prepare(Dir() / "Config.ini");
      }
      s.save();
      expectKept(linked ? outside_.Path() / "conf" : Dir() / s.saved);
      fs::remove(Dir() / "Config.ini");
      fs::remove(Dir() / "Config2.ini");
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
