// What a change's steps ask of the disk (hidden_files::CheckStepNeeds): the
// refusals a rename, an erase or a copy in place would meet only part way
// through a change, when the files before it are new already. Each file,
// folder and file system is looked at once.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "platform/hidden_files.h"
#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace hidden_files {

namespace {

// What the check needs to know of a file or a folder.
struct Inode {
  dev_t dev = 0;
  // The mount it is reached through, where the system says (statx since
  // Linux 5.8): a file mounted over a work file (as a container mounts one
  // file) is on the folder's own disk, so its device tells nothing.
  std::optional<std::uint64_t> mount;
  bool immutable = false, appendOnly = false;
  std::uint64_t size = 0, allocated = 0;
};

// Nothing for a file that is not there or cannot be looked at; the steps
// meet that in CheckIntent's own checks, or not at all (a file to erase
// that is gone).
std::optional<Inode> Look(const fs::path& path, bool followLinks) {
  struct statx sx {};
  const int how = AT_NO_AUTOMOUNT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(AT_FDCWD, path.c_str(), how, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return std::nullopt;
  Inode inode;
  inode.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  if (sx.stx_mask & STATX_MNT_ID) inode.mount = sx.stx_mnt_id;
  inode.size = sx.stx_size;
  inode.allocated = sx.stx_blocks * 512;
  constexpr std::uint64_t kFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if ((sx.stx_attributes_mask & kFlags) == kFlags) {
    inode.immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    inode.appendOnly = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
  } else if (S_ISREG(sx.stx_mode) || S_ISDIR(sx.stx_mode)) {
    // A driver that does not tell them in statx: the flags themselves, the
    // file opened without blocking (a FIFO put there since) or following a
    // link.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      inode.immutable = (flags & FS_IMMUTABLE_FL) != 0;
      inode.appendOnly = (flags & FS_APPEND_FL) != 0;
    }
    if (fd >= 0) ::close(fd);
  }
  return inode;
}

// Why the system refuses to change the file (chattr +i, +a): a rename over
// it, its removal, and for an immutable one any write.
std::string FlagsText(const Inode& inode) {
  if (inode.immutable) return "它设有不可修改属性 (immutable, 可用 lsattr 查看)";
  if (inode.appendOnly) return "它设有只可追加属性 (append-only, 可用 lsattr 查看)";
  return {};
}

// The blocks of `bytes`, rounded up.
std::uint64_t Blocks(std::uint64_t bytes, std::uint64_t blockSize) {
  return bytes / blockSize + (bytes % blockSize != 0);
}

}  // namespace

void CheckStepNeeds(const StepNeeds& needs) {
  std::map<fs::path, std::optional<Inode>> folders;
  const auto folderOf = [&](const fs::path& dir) -> const std::optional<Inode>& {
    const auto [it, added] = folders.try_emplace(dir);
    if (added) it->second = Look(dir, true);
    return it->second;
  };
  const auto refuse = [](const StepNeeds::File& f, const std::string& why) {
    const std::string where = f.file == f.shown ? std::string() : " (" + f.file.string() + ")";
    throw IoError(f.what + f.shown.string() + where + ": " + why, f.shown.string());
  };

  for (const auto& [dir, shown] : needs.folders) {
    const auto& inode = folderOf(dir);
    if (!inode || (!inode->immutable && !inode->appendOnly)) continue;
    throw IoError("无法修改文件 " + shown.string() + ": 文件夹 " + dir.string() + " " +
                      (inode->immutable ? "设有不可修改属性 (immutable, 可用 lsattr 查看)"
                                        : "设有只可追加属性 (append-only, 可用 lsattr 查看), "
                                          "其中的文件不能改名或删除"),
                  shown.string());
  }
  // A rename over a file, and an erase, go through its folder's entry: a
  // file mounted on that entry cannot leave it (EBUSY).
  for (const auto& f : needs.replaced) {
    const auto inode = Look(f.file, false);
    if (!inode) continue;
    if (const std::string why = FlagsText(*inode); !why.empty()) refuse(f, why);
    const auto& dir = folderOf(f.file.parent_path());
    if (dir && (inode->mount && dir->mount ? *inode->mount != *dir->mount : inode->dev != dir->dev))
      refuse(f, "它是一个挂载点 (另一个文件或磁盘挂载在它上面), 不能被替换或删除");
  }

  // The room each file system must have: a copy in place keeps the whole old
  // file in an undo file beside it first (its head and the file system's
  // record of a new file take a block or two more), and then takes the
  // blocks its new content has beyond the file's own. The copies are made
  // one after another, and each removes its undo file once its bytes are
  // in, but every undo file is counted as if all were kept at once: a
  // margin that refuses a change rather than let a copy fail part way. What is free is counted as a user
  // other than root sees it (f_bavail): root may take the blocks kept back for it only with a right a
  // container's root often lacks, and a check that counted them would let the copy fail part way.
  struct Room {
    fs::path at, shown;
    std::uint64_t blockSize = 0, free = 0, needed = 0;
    bool known = false;
  };
  std::map<dev_t, Room> rooms;
  const auto roomOn = [&](dev_t dev, const fs::path& at, const fs::path& shown) -> Room& {
    const auto [it, added] = rooms.try_emplace(dev);
    Room& room = it->second;
    if (added) {
      room.at = at;
      room.shown = shown;
      struct statvfs st {};
      // A file system that tells no size (some network and FUSE ones) is
      // left to the copy itself.
      room.known = ::statvfs(at.c_str(), &st) == 0 && st.f_frsize > 0 && st.f_blocks > 0;
      room.blockSize = st.f_frsize;
      room.free = st.f_bavail;
    }
    return room;
  };
  for (const auto& f : needs.copied) {
    const auto inode = Look(f.file, false);
    if (!inode) continue;
    if (const std::string why = FlagsText(*inode); !why.empty()) refuse(f, why);
    if (const auto& dir = folderOf(f.file.parent_path())) {
      Room& undo = roomOn(dir->dev, f.file.parent_path(), f.shown);
      if (undo.known) undo.needed += Blocks(inode->size, undo.blockSize) + 2;
    }
    Room& grown = roomOn(inode->dev, f.file, f.shown);
    if (grown.known) {
      const std::uint64_t had = inode->allocated / grown.blockSize, wanted = Blocks(f.size, grown.blockSize);
      grown.needed += wanted > had ? wanted - had : 0;
    }
  }
  for (const auto& f : needs.patched) {
    if (const auto inode = Look(f.file, false))
      if (const std::string why = FlagsText(*inode); !why.empty()) refuse(f, why);
  }
  for (const auto& [dev, room] : rooms) {
    if (!room.known || room.needed <= room.free) continue;
    throw IoError("无法写文件 " + room.shown.string() + ": 它所在的磁盘空间不足 (需要 " +
                      std::to_string(room.needed * room.blockSize) + " 字节, 只有 " +
                      std::to_string(room.free * room.blockSize) + " 字节可用): " + ErrnoText(ENOSPC),
                  room.shown.string());
  }
}

}  // namespace hidden_files
