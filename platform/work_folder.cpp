#include "platform/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/hidden_files.h"
#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace {

using namespace hidden_files;

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The components of a relative work-file name; both separators are accepted
// because stored names may carry the old platform's backslash.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The entry of `dir` matching `part` without regard to case: the exact
// spelling when it exists, else the first match in directory order.
std::optional<fs::path> FindEntry(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  if (fs::exists(dir / part, ec)) return dir / part;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameNameNoCase(entry.path().filename().string(), part)) return entry.path();
  }
  return std::nullopt;
}

void WriteFd(int fd, const std::uint8_t* data, std::size_t size, const fs::path& shown) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void ReadFdAt(int fd, std::span<std::uint8_t> out, std::uint64_t offset, const fs::path& shown) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError("读文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
    if (n == 0) throw IoError("文件 " + shown.string() + " 太短", shown.string());
    done += static_cast<std::size_t>(n);
  }
}

bool SyncFolderUnlessUnsupported(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // A file system that cannot sync a folder (some network and FUSE ones)
  // says EINVAL; its entries are as safe as it makes them.
  if (rc != 0 && err != EINVAL) {
    errno = err;
    return false;
  }
  return true;
}

// What a work file is when it is no regular file, itself or at the end of
// its links; empty for a regular file and for none at all.
std::string KindAt(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return NotRegularText(st.st_mode);
}

IoError NotRegular(const std::string& what, const fs::path& shown, const fs::path& at,
                   const std::string& kind) {
  const std::string where = at.empty() || at == shown ? "" : "它指向的 " + at.string() + " ";
  return IoError(what + shown.string() + ": " + where + kind + ", 不是普通文件", shown.string());
}

// Refuses, before anything is written, a save of a work file that is, or
// whose links end at, a device, FIFO, socket or folder: a new file renamed
// over it would replace it (a link to /dev/null would replace the system's
// /dev/null), and bytes written into it go nowhere or to a device.
void RefuseUnlessRegular(const std::string& what, const fs::path& shown, const fs::path& target) {
  if (const std::string kind = KindAt(target); !kind.empty()) throw NotRegular(what, shown, target, kind);
}

// The extended attributes of a file (an ACL among them: the system keeps it
// as one), by name; empty where the file system has none.
std::vector<std::string> XattrNames(ssize_t (*list)(const void*, char*, size_t), const void* of) {
  std::vector<char> names(256);
  for (;;) {
    const ssize_t n = list(of, names.data(), names.size());
    if (n >= 0) {
      std::vector<std::string> result;
      for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        result.emplace_back(names.data() + at);
        at += result.back().size() + 1;
      }
      return result;
    }
    if (errno != ERANGE) return {};
    names.resize(names.size() * 4);
  }
}

ssize_t ListOfPath(const void* path, char* out, size_t size) {
  return ::listxattr(static_cast<const char*>(path), out, size);
}
ssize_t ListOfFd(const void* fd, char* out, size_t size) {
  return ::flistxattr(*static_cast<const int*>(fd), out, size);
}

std::optional<Bytes> XattrValue(ssize_t (*get)(const void*, const char*, void*, size_t), const void* of,
                                const std::string& name) {
  Bytes value(256);
  for (;;) {
    const ssize_t n = get(of, name.c_str(), value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
    value.resize(value.size() * 4);
  }
}

ssize_t GetOfPath(const void* path, const char* name, void* out, size_t size) {
  return ::getxattr(static_cast<const char*>(path), name, out, size);
}
ssize_t GetOfFd(const void* fd, const char* name, void* out, size_t size) {
  return ::fgetxattr(*static_cast<const int*>(fd), name, out, size);
}

// The new file takes the old one's extended attributes, and only those: an
// ACL the folder gives new files by default goes, as it would widen or
// narrow access. Attributes already alike are not set again.
void KeepXattrs(int fd, const fs::path& old, const fs::path& shown) {
  const auto wanted = XattrNames(ListOfPath, old.c_str());
  const auto failed = [&](const std::string& name) {
    return IoError("无法让文件 " + shown.string() + " 保持原来的扩展属性 " + name + ": " + ErrnoText(errno),
                   shown.string());
  };
  for (const auto& name : XattrNames(ListOfFd, &fd))
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(fd, name.c_str()) != 0)
      throw failed(name);
  for (const auto& name : wanted) {
    const auto value = XattrValue(GetOfPath, old.c_str(), name);
    if (!value) {
      // Gone since it was listed, or one this user may list but not read.
      if (errno == ENODATA) continue;
      throw failed(name);
    }
    if (XattrValue(GetOfFd, &fd, name) == value) continue;
    if (::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0) != 0) throw failed(name);
  }
}

bool UserInGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) != groups.end();
}

// The read bits a hidden file holding some of a file's bytes takes beyond
// the user's own, where the user could not give it the file's owner (an
// undo file or staged copy of another user's file written in place): the
// next start may be another user's who may write that file, and it must
// read the old bytes to undo a torn write or the new ones to finish a copy.
// The file's group reads it, once it has that group (the user is one of its
// members), and so do the others, as far as each may read the file, so that
// no one reads it who could not read the file. Under an ACL the group bits
// are its mask, not the group's own: the group is then not let in.
mode_t ReadersOfHidden(int fd, const struct stat& old, const fs::path& oldPath, const struct stat& now) {
  mode_t readers = old.st_mode & S_IROTH;
  if (!(old.st_mode & S_IRGRP) || ::getxattr(oldPath.c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
    return readers;
  if (now.st_gid == old.st_gid ||
      (UserInGroup(old.st_gid) && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0))
    readers |= S_IRGRP;
  return readers;
}

// The new file of a save takes what the user set on the old one: owner,
// group, extended attributes and ACL, and mode: a save changes the bytes
// and nothing else (a Config.ini of mode 0640 holds the password hash). The
// owner goes first, as a change of owner clears the set-id bits; the mode
// goes last, after the bytes, whose writing clears them too, and after the
// ACL, whose mask it then sets to the old mode's group bits, which are the
// old mask. A hidden file that only holds some of the old bytes (`access`)
// takes all of it when it can, and else is the user's, readable by those
// who may read the file (ReadersOfHidden).
void KeepWhatTheUserSet(int fd, const struct stat& old, const fs::path& oldPath, bool access,
                        const fs::path& shown) {
  struct stat now {};
  if (::fstat(fd, &now) != 0)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
  const bool whole = ReplacementKeepsOwner(old);
  if (!whole && !access)
    throw IoError("无法让文件 " + shown.string() + " 保持原来的所有者和组", shown.string());
  if (whole) {
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, now.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0)
      throw IoError("无法让文件 " + shown.string() + " 保持原来的所有者和组: " + ErrnoText(errno),
                    shown.string());
    KeepXattrs(fd, oldPath, shown);
  }
  const mode_t mode =
      whole ? old.st_mode & 07777 : (old.st_mode & 0700) | ReadersOfHidden(fd, old, oldPath, now);
  if (::fchmod(fd, mode) != 0)
    throw IoError("无法让文件 " + shown.string() + " 保持原来的权限: " + ErrnoText(errno), shown.string());
}

// Syncs the folder a save changed; a failure names that folder and the work
// file saved.
void SyncFolderOfSave(const fs::path& dir, const fs::path& shown) {
  if (!SyncFolderUnlessUnsupported(dir))
    throw IoError("写文件夹 " + dir.string() + " 失败 (保存 " + shown.string() + "): " + ErrnoText(errno),
                  shown.string());
}

// The undo file of a patch: magic, offset, the file's size before the patch,
// the length, the file's device and inode numbers, then the bytes the patch
// replaces (integers little-endian); a whole write in place keeps all of the
// old file (offset 0, the length its size). The first format had no device and
// inode; its files, which an earlier version may have left, are still read.
constexpr std::uint8_t kUndoMagic[8] = {'T', 'V', 'U', 'N', 'D', 'O', '2', '\n'};
constexpr std::uint8_t kUndoMagicBySize[8] = {'T', 'V', 'U', 'N', 'D', 'O', '1', '\n'};
constexpr std::size_t kUndoHeadSize = 48, kUndoHeadSizeBySize = 32;
constexpr std::string_view kUndoSuffix = ".undo";
constexpr std::string_view kTempInfix = ".tmp";
constexpr std::string_view kStagedSuffix = ".staged";
constexpr std::string_view kIntentSuffix = ".intent";

void PutU64LE(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetU64LE(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

fs::path Hidden(const fs::path& target, std::string_view suffix) {
  return target.parent_path() / ("." + target.filename().string() + std::string(suffix));
}

}  // namespace

namespace hidden_files {

std::string ErrnoText(int err) {
  return std::strerror(err);
}

void Step(WriteStep step) {
  if (OnWriteStep) OnWriteStep(step);
}

void WriteFdAt(int fd, std::span<const std::uint8_t> data, std::uint64_t offset, const fs::path& shown) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
    }
    done += static_cast<std::size_t>(n);
  }
}

void SyncFd(int fd, const fs::path& shown) {
  if (::fdatasync(fd) != 0)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
}

std::optional<fs::path> ResolvedLink(const fs::path& link) {
  std::error_code ec;
  fs::path cur = link;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(cur, ec))) {
      const fs::path resolved = fs::weakly_canonical(cur, ec);
      return ec ? cur : resolved;
    }
    const fs::path to = fs::read_symlink(cur, ec);
    if (ec) return std::nullopt;
    cur = to.is_absolute() ? to : cur.parent_path() / to;
  }
  return std::nullopt;
}

fs::path ThroughLinks(const fs::path& path) {
  if (!IsLink(path)) return path;
  const auto resolved = ResolvedLink(path);
  if (!resolved)
    throw IoError("文件 " + path.string() + " 是一个链接, 但它不指向任何文件 (链接成环或无法读取)",
                  path.string());
  return *resolved;
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

fs::path UndoPathOf(const fs::path& target) {
  return Hidden(target, kUndoSuffix);
}

fs::path StagedPathOf(const fs::path& target) {
  return Hidden(target, kStagedSuffix);
}

fs::path IntentPathOf(const fs::path& target) {
  return Hidden(target, kIntentSuffix);
}

fs::path TempPathOf(const fs::path& target) {
  std::random_device rd;
  return Hidden(target, std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(rd()));
}

namespace {

// The writer's pid in a temporary file's name; nullopt for any other name.
std::optional<pid_t> TempWriterPid(std::string_view file) {
  const auto at = file.rfind(kTempInfix);
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  const std::string_view tail = file.substr(at + kTempInfix.size());
  const auto dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return std::nullopt;
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)) || dash > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(tail.substr(0, dash))));
}

}  // namespace

std::optional<Leftover> ParseLeftover(std::string_view file) {
  if (file.size() < 2 || file[0] != '.') return std::nullopt;
  const auto base = [&](std::size_t end) { return std::string(file.substr(1, end - 1)); };
  std::optional<Leftover> found;
  if (file.ends_with(kUndoSuffix))
    found = Leftover{Leftover::Undo, base(file.size() - kUndoSuffix.size())};
  else if (file.ends_with(kIntentSuffix))
    found = Leftover{Leftover::Intent, base(file.size() - kIntentSuffix.size())};
  else if (file.ends_with(kStagedSuffix))
    found = Leftover{Leftover::Staged, base(file.size() - kStagedSuffix.size())};
  else if (TempWriterPid(file))
    found = Leftover{Leftover::Temp, base(file.rfind(kTempInfix))};
  if (!found || found->base.empty()) return std::nullopt;
  return found;
}

std::string InnermostBase(const Leftover& leftover) {
  const auto inner = ParseLeftover(leftover.base);
  return leftover.kind == Leftover::Temp && inner && inner->kind != Leftover::Temp ? inner->base
                                                                                   : leftover.base;
}

bool WriterEnded(std::string_view file) {
  const auto pid = TempWriterPid(file);
  return pid && ::kill(*pid, 0) != 0 && errno == ESRCH;
}

std::string OtherUsersFileText(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid() ||
      ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 || errno != EACCES)
    return {};
  return " (它属于另一个用户 (" + std::to_string(st.st_uid) + "), 程序的用户 (" +
         std::to_string(::geteuid()) + ") 无权读它; 请用能读它的用户启动程序)";
}

bool RemoveUndo(const fs::path& target) {
  return ::unlink(UndoPathOf(target).c_str()) == 0;
}

bool ReplacementKeepsOwner(const struct stat& old) {
  const uid_t user = ::geteuid();
  if (user == 0) return true;
  if (old.st_uid != user) return false;
  return UserInGroup(old.st_gid);
}

void RefuseLosingSetId(const struct stat& before, const fs::path& shown) {
  if (::geteuid() == 0) return;
  const auto refuse = [&](const std::string& why) {
    throw IoError(
        "无法写文件 " + shown.string() + ": 它设有 set-id 位, 而写入会清除它们, 程序也无法恢复 (" + why + ")",
        shown.string());
  };
  if ((before.st_mode & (S_ISUID | S_ISGID)) && ::geteuid() != before.st_uid)
    refuse("文件属于用户 " + std::to_string(before.st_uid));
  // The system clears a set-group-id bit that goes with the group's execute
  // bit on a write, and sets it again only for a member of the file's group.
  if ((before.st_mode & S_ISGID) && (before.st_mode & S_IXGRP) && !UserInGroup(before.st_gid))
    refuse("文件属于组 " + std::to_string(before.st_gid) + ", 而程序的用户不是它的成员");
}

bool KeepModeAfterWrite(int fd, const struct stat& before, const fs::path& shown) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) == (before.st_mode & 07777)) return false;
  if (::fchmod(fd, before.st_mode & 07777) != 0)
    throw IoError("无法让文件 " + shown.string() + " 保持原来的权限: " + ErrnoText(errno), shown.string());
  return true;
}

void SyncWritten(int fd, bool modeChanged, const fs::path& shown) {
  if (!modeChanged) return SyncFd(fd, shown);
  if (::fsync(fd) != 0)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
}

std::string OwnerNotKeptText(const fs::path& shown, const struct stat& old) {
  return "无法保存文件 " + shown.string() + ": 程序写的新文件无法保持它的所有者 (" +
         std::to_string(old.st_uid) + ") 和组 (" + std::to_string(old.st_gid) + "), 而它本身也不能写入: ";
}

void WriteThroughTemp(const fs::path& target, std::span<const std::uint8_t> data, const fs::path& shown,
                      const fs::path& keepOf, Keeping keeping) {
  const fs::path temp = TempPathOf(target);
  const fs::path dir = target.parent_path();
  // The rename replaces what the name holds, never the file a link there
  // ends at: only a link or a regular file may be replaced.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
    throw NotRegular("无法保存文件 ", shown, target, NotRegularText(st.st_mode));
  const fs::path& oldPath = keepOf.empty() ? target : keepOf;
  struct stat old {};
  const bool keep = ::stat(oldPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // Kept to the user alone until it has the old file's access, last.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep ? 0600 : 0644);
  if (fd < 0)
    throw IoError(
        "无法在文件夹 " + dir.string() + " 中创建文件 (保存 " + shown.string() + "): " + ErrnoText(errno),
        shown.string());
  try {
    WriteFd(fd, data.data(), data.size(), shown);
    Step(WriteStep::TempWritten);
    if (keep) KeepWhatTheUserSet(fd, old, oldPath, keeping == Keeping::Access, shown);
    if (::fsync(fd) != 0)
      throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
    Step(WriteStep::TempSynced);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(err), shown.string());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError("无法在文件夹 " + dir.string() + " 中替换文件 " + target.filename().string() + " (保存 " +
                      shown.string() + "): " + ErrnoText(err),
                  shown.string());
  }
  Step(WriteStep::Renamed);
  // Until the folder is synced, a power cut may bring back the old name's
  // old file, or (on a new name) no file at all.
  SyncFolderOfSave(dir, shown);
  Step(WriteStep::FolderSynced);
}

namespace {

// What an undo file says, once its head is checked.
struct UndoRecord {
  std::uint64_t offset = 0, size = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;  // device, inode
  std::span<const std::uint8_t> old;
  // All of the file, which a whole write in place may have grown or cut:
  // the file is known by its identity alone and cut back to its old size.
  bool Whole() const { return identity && offset == 0 && old.size() == size; }
};

std::optional<UndoRecord> ParseUndo(const Bytes& undo) {
  const auto starts = [&](const std::uint8_t(&magic)[8]) {
    return undo.size() >= 8 && std::equal(std::begin(magic), std::end(magic), undo.begin());
  };
  const bool withIdentity = starts(kUndoMagic);
  if (!withIdentity && !starts(kUndoMagicBySize)) return std::nullopt;
  const std::size_t head = withIdentity ? kUndoHeadSize : kUndoHeadSizeBySize;
  if (undo.size() < head) return std::nullopt;
  UndoRecord r{GetU64LE(undo, 8), GetU64LE(undo, 16), std::nullopt, {}};
  if (GetU64LE(undo, 24) != undo.size() - head || r.offset > r.size || r.size - r.offset < undo.size() - head)
    return std::nullopt;
  if (withIdentity) r.identity = std::pair(GetU64LE(undo, 32), GetU64LE(undo, 40));
  r.old = std::span<const std::uint8_t>(undo).subspan(head);
  return r;
}

// Whether the open file is the one the undo file was made for. By identity
// when the undo file records it: another file of the same size put in its
// place is not undone. The device number may differ from the recorded one
// after a restart (a removable disk gets the next free number); the undo
// file lies beside its file, so the file must then be on the undo file's
// own file system. A first-format undo file has only the size to go by.
bool MadeFor(const UndoRecord& r, const struct stat& file, const fs::path& undoPath) {
  if (static_cast<std::uint64_t>(file.st_size) != r.size && !r.Whole()) return false;
  if (!r.identity) return true;
  if (static_cast<std::uint64_t>(file.st_ino) != r.identity->second) return false;
  if (static_cast<std::uint64_t>(file.st_dev) == r.identity->first) return true;
  struct stat undo {};
  return ::lstat(undoPath.c_str(), &undo) == 0 && undo.st_dev == file.st_dev;
}

}  // namespace

// Undoes the patch an undo file describes, when its file is still the one
// patched (MadeFor); an undo file of a file since replaced or removed is only
// dropped.
void RollBack(const fs::path& undoPath, const fs::path& shownAs, bool mayBeUsers) {
  const std::string file = undoPath.filename().string();
  const fs::path target = undoPath.parent_path() / file.substr(1, file.size() - 1 - kUndoSuffix.size());
  const fs::path shown = shownAs.empty() ? target : shownAs;
  std::error_code ec;
  const auto status = fs::symlink_status(undoPath, ec);
  const bool plain = fs::is_regular_file(status) && fs::file_size(undoPath, ec) <= kMostUndoBytes;
  // The program writes undo files as plain files and small: anything else
  // is dropped unread, or left alone where it may be the user's.
  if (!plain) {
    if (!mayBeUsers) ::unlink(undoPath.c_str());
    return;
  }
  std::optional<Bytes> undo;
  try {
    undo = WorkFolder(undoPath.parent_path()).ReadIfExists(file, kMostUndoBytes);
  } catch (const IoError& e) {
    throw IoError(
        "无法恢复文件 " + shown.string() + " 被中断的修改: " + e.what() + OtherUsersFileText(undoPath),
        shown.string());
  }
  const auto record = undo ? ParseUndo(*undo) : std::nullopt;
  // Outside the folder, a first-format undo file names no file: a user's
  // file of that size is no proof it was made for it.
  if (mayBeUsers && (!record || !record->identity)) return;
  // A patch of a linked file keeps its undo file beside the file the link
  // points to: one beside a link is not the program's, and nothing is
  // written through the link.
  const int fd = record ? ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
  // Gone, or a link: the undo file has no file of its own. A file there
  // that cannot be written (a read-only disk) keeps it for the next try.
  if (record && fd < 0 && errno != ENOENT && errno != ELOOP)
    throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(errno), shown.string());
  if (fd >= 0) {
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && MadeFor(*record, st, undoPath);
    try {
      if (same) {
        WriteFdAt(fd, record->old, record->offset, shown);
        if (static_cast<std::uint64_t>(st.st_size) != record->size &&
            ::ftruncate(fd, static_cast<off_t>(record->size)) != 0)
          throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
        SyncFd(fd, shown);
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  ::unlink(undoPath.c_str());
}

// An undo file left by a patch that could not be undone belongs to the old
// file. It is applied before the file is replaced or patched again, so that
// whatever point a crash stops the replacing at, the old file is whole; one
// left after the new file is in place would be applied to the new file at
// the next start, and one a later patch wrote over would be lost unread.
// When it cannot be applied (a failing disk), the save does not start: the
// old file, torn, keeps its undo file for the next try.
void ApplyLeftoverUndo(const fs::path& target, const fs::path& shown) {
  const fs::path undo = UndoPathOf(target);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(undo, ec))) return;
  RollBack(undo, shown);
  // The undo file must be gone for good before the new file can be.
  SyncFolder(target.parent_path());
}

}  // namespace hidden_files

std::string NotRegularText(unsigned mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "是设备文件";
  if (S_ISFIFO(mode)) return "是命名管道 (FIFO)";
  if (S_ISSOCK(mode)) return "是套接字";
  if (S_ISDIR(mode)) return "是文件夹";
  return {};
}

int OpenRegularForReading(const fs::path& path, const fs::path& shownAs) {
  const fs::path& shown = shownAs.empty() ? path : shownAs;
  // Looked at before the open, so that no device is ever opened; and again
  // on the open file, which the name may no longer be.
  RefuseUnlessRegular("无法读文件 ", shown, path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(errno), shown.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    const std::string kind = NotRegularText(st.st_mode);
    if (kind.empty()) throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(err), shown.string());
    throw NotRegular("无法读文件 ", shown, path, kind);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void SyncFolder(const fs::path& dir) {
  if (!SyncFolderUnlessUnsupported(dir))
    throw IoError("写文件夹 " + dir.string() + " 失败: " + ErrnoText(errno), dir.string());
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

WorkFolder::WorkFolder(fs::path dir) : dir_(std::move(dir)) {}

WorkFolder WorkFolder::OfExecutable() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw IoError("无法确定程序所在的文件夹: " + ec.message());
  return WorkFolder(exe.parent_path());
}

fs::path WorkFolder::PathOf(std::string_view name) const {
  fs::path cur = dir_;
  const auto parts = Components(name);
  bool found = true;
  for (const auto& part : parts) {
    if (found) {
      if (auto hit = FindEntry(cur, part)) {
        cur = *hit;
        continue;
      }
      found = false;
    }
    cur /= part;
  }
  return cur;
}

std::vector<fs::path> WorkFolder::AllSpellings(std::string_view name) const {
  std::vector<fs::path> result;
  const auto parts = Components(name);
  if (parts.empty()) return result;
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + "/";
  const fs::path dir = folder.empty() ? dir_ : PathOf(folder);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameNameNoCase(entry.path().filename().string(), parts.back())) result.push_back(entry.path());
  }
  return result;
}

bool WorkFolder::Exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(PathOf(name), ec);
}

std::optional<std::uintmax_t> WorkFolder::SizeOf(std::string_view name) const {
  std::error_code ec;
  const auto size = fs::file_size(PathOf(name), ec);
  if (ec) return std::nullopt;
  return size;
}

Bytes WorkFolder::ReadAll(std::string_view name, std::uintmax_t mostBytes) const {
  auto data = ReadIfExists(name, mostBytes);
  if (!data) {
    const auto path = PathOf(name);
    throw IoError("文件 " + path.string() + " 不存在", path.string());
  }
  return std::move(*data);
}

namespace {

// Reads into `out` until it is full or the file ends; the bytes read. On an
// error the file is closed and the error names `path`.
std::size_t ReadUpTo(int fd, std::span<std::uint8_t> out, const fs::path& path) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw IoError("读文件 " + path.string() + " 失败: " + ErrnoText(err), path.string());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

std::optional<Bytes> WorkFolder::ReadHeadIfExists(std::string_view name, std::size_t maxBytes) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  const int fd = OpenRegularForReading(path);
  Bytes data(maxBytes);
  data.resize(ReadUpTo(fd, data, path));
  ::close(fd);
  return data;
}

std::optional<Bytes> WorkFolder::ReadIfExists(std::string_view name, std::uintmax_t mostBytes) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  const int fd = OpenRegularForReading(path);
  const auto tooLarge = [&] {
    ::close(fd);
    return IoError("无法读文件 " + path.string() + ": 文件太大 (超过 " + std::to_string(mostBytes) +
                       " 字节), 不是程序写的文件",
                   path.string());
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > mostBytes) throw tooLarge();
  // One byte more than the size found: a file that grew since is read to its
  // end, up to the bound.
  Bytes data(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = ReadUpTo(fd, data, path);
  while (got == data.size() && got <= mostBytes) {
    data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(mostBytes + 1, data.size() * 2)));
    got += ReadUpTo(fd, std::span(data).subspan(got), path);
  }
  if (got > mostBytes) throw tooLarge();
  ::close(fd);
  data.resize(got);
  return data;
}

namespace {

// Opens a work file to write it in place: without blocking, and checked
// again on the open file, so that a FIFO put in the file's place since
// neither hangs the save nor takes its bytes. `how` heads the errors.
int OpenInPlace(const fs::path& path, const fs::path& shown, const std::string& how) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoError(how + ErrnoText(errno), shown.string());
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotRegular("无法写文件 ", shown, path, NotRegularText(st.st_mode));
  }
  return fd;
}

// Writes `data` at `offset` of the open file `path` in place, the bytes it
// replaces first kept whole in an undo file beside it; for a `whole` write
// the undo file holds all of the old file and the file is cut to the new
// size. The kernel may stop a killed process in the middle of one large
// write, and a power cut may keep any of the writes: the undo file makes
// the file the old one at the next start until the new bytes are synced.
// Takes the descriptor, which it closes.
void WriteThroughUndo(int fd, const fs::path& path, const fs::path& shown, std::uint64_t offset,
                      std::span<const std::uint8_t> data, bool whole) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (!whole && (static_cast<std::uint64_t>(st.st_size) < offset ||
                                           static_cast<std::uint64_t>(st.st_size) - offset < data.size()))) {
    ::close(fd);
    throw IoError("文件 " + shown.string() + " 太短", shown.string());
  }
  try {
    RefuseLosingSetId(st, shown);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const std::uint64_t oldSize = static_cast<std::uint64_t>(st.st_size);
  const std::size_t kept = whole ? static_cast<std::size_t>(oldSize) : data.size();
  Bytes undo(kUndoHeadSize + kept);
  try {
    ReadFdAt(fd, std::span(undo).subspan(kUndoHeadSize), offset, shown);
    std::copy(std::begin(kUndoMagic), std::end(kUndoMagic), undo.begin());
    PutU64LE(undo, 8, offset);
    PutU64LE(undo, 16, oldSize);
    PutU64LE(undo, 24, kept);
    PutU64LE(undo, 32, static_cast<std::uint64_t>(st.st_dev));
    PutU64LE(undo, 40, static_cast<std::uint64_t>(st.st_ino));
    // The undo file holds some of the file's bytes: no one may read it who
    // may not read the file.
    WriteThroughTemp(UndoPathOf(path), undo, shown, path, Keeping::Access);
    Step(WriteStep::UndoKept);
  } catch (...) {
    ::close(fd);
    throw;
  }
  const auto cutTo = [&](std::uint64_t size) {
    if (whole && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
      throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
  };
  try {
    WriteFdAt(fd, data, offset, shown);
    Step(WriteStep::Patched);
    if (data.size() != oldSize) cutTo(data.size());
    SyncWritten(fd, KeepModeAfterWrite(fd, st, shown), shown);
    Step(WriteStep::PatchSynced);
  } catch (...) {
    // Part of the new bytes may be in the file: put the old bytes back now,
    // or leave the undo file for the next start when even that fails.
    try {
      WriteFdAt(fd, std::span<const std::uint8_t>(undo).subspan(kUndoHeadSize), offset, shown);
      cutTo(oldSize);
      SyncWritten(fd, KeepModeAfterWrite(fd, st, shown), shown);
      RemoveUndo(path);
      // An undo file a power cut brings back after a later whole save of
      // the file put its new name in place would be applied to the new file.
      SyncFolder(path.parent_path());
    } catch (...) {
      // The first error is the one to report.
    }
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
  // An undo file that stays would undo the new bytes at the next start.
  if (::unlink(UndoPathOf(path).c_str()) != 0 && errno != ENOENT)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
  Step(WriteStep::UndoRemoved);
  // An undo file that a power cut brings back would undo this write at the
  // next start: the file would be old again although the save succeeded.
  SyncFolder(path.parent_path());
  Step(WriteStep::FolderSynced);
}

}  // namespace

namespace hidden_files {

void WriteWholeInPlace(int fd, const fs::path& path, const fs::path& shown,
                       std::span<const std::uint8_t> data) {
  WriteThroughUndo(fd, path, shown, 0, data, true);
}

}  // namespace hidden_files

void WorkFolder::WriteWhole(std::string_view name, std::span<const std::uint8_t> data) const {
  const fs::path shown = PathOf(name);
  const fs::path target = ThroughLinks(shown);
  RefuseUnlessRegular("无法保存文件 ", shown, target);
  std::error_code ec;
  if (!fs::is_directory(target.parent_path(), ec)) {
    throw IoError("文件夹 " + target.parent_path().string() + " 不存在", shown.string());
  }
  ApplyLeftoverUndo(target, shown);
  // A new file can take the old one's owner and group only as root, or when
  // they are the user's own: else the bytes go into the file itself, which
  // keeps all the user set on it.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && !ReplacementKeepsOwner(old)) {
    const int fd = OpenInPlace(target, shown, OwnerNotKeptText(shown, old));
    WriteThroughUndo(fd, target, shown, 0, data, true);
    return;
  }
  WriteThroughTemp(target, data, shown);
}

void WorkFolder::WriteWhole(std::string_view name, std::string_view data) const {
  WriteWhole(name,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

void WorkFolder::PatchAt(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> data) const {
  const fs::path shown = PathOf(name);
  const fs::path path = ThroughLinks(shown);
  RefuseUnlessRegular("无法写文件 ", shown, path);
  // A patch cut short earlier and not undone since: its undo file holds the
  // only copy of the old bytes, which this patch's own would replace.
  ApplyLeftoverUndo(path, shown);
  const int fd = OpenInPlace(path, shown, "无法打开文件 " + shown.string() + ": ");
  WriteThroughUndo(fd, path, shown, offset, data, false);
}

void WorkFolder::Erase(std::string_view name) const {
  const auto spellings = AllSpellings(name);
  // Nothing goes when one of them is no file of the program's (a folder, a
  // device, or a link to one).
  for (const auto& path : spellings) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
      throw NotRegular("无法删除文件 ", path, path, NotRegularText(st.st_mode));
    if (IsLink(path))
      if (const auto target = ResolvedLink(path)) RefuseUnlessRegular("无法删除文件 ", path, *target);
  }
  for (const auto& path : spellings) {
    // An erased link leaves the file it points to, which no later start can
    // find: a torn patch of it is undone now.
    if (const auto target = IsLink(path) ? ResolvedLink(path) : std::nullopt)
      ApplyLeftoverUndo(*target, path);
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw IoError("无法删除文件 " + path.string() + ": " + ec.message(), path.string());
    Step(WriteStep::Erased);
    RemoveUndo(path);
  }
  // An erase a power cut undoes would bring the file back, out of step with
  // the files saved after it.
  if (!spellings.empty()) SyncFolder(spellings.front().parent_path());
}

void NoteWriteStep(WriteStep step) {
  Step(step);
}

void WorkFolder::Copy(std::string_view from, std::string_view to) const {
  const Bytes data = ReadAll(from);
  WriteWhole(to, data);
}

fs::path WorkFolder::EnsureFolder(std::string_view name) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw IoError("无法创建文件夹 " + path.string() + ": " + ec.message(), path.string());
  return path;
}
