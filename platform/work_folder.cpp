#include "platform/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ErrnoText(int err) {
  return std::strerror(err);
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

void WriteFd(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteFdAt(int fd, std::span<const std::uint8_t> data, std::uint64_t offset, const fs::path& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
    }
    done += static_cast<std::size_t>(n);
  }
}

void ReadFdAt(int fd, std::span<std::uint8_t> out, std::uint64_t offset, const fs::path& path) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError("读文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
    if (n == 0) throw IoError("文件 " + path.string() + " 太短", path.string());
    done += static_cast<std::size_t>(n);
  }
}

void SyncFd(int fd, const fs::path& path) {
  if (::fdatasync(fd) != 0)
    throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
}

void Step(WriteStep step) {
  if (OnWriteStep) OnWriteStep(step);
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

// A work file that is a link stays one: a save writes the file it points to
// (a link to a link, to the last), beside which its temporary and undo files
// go and whose folder is synced. A link to a missing file gets that file.
fs::path ThroughLinks(const fs::path& path) {
  std::error_code ec;
  fs::path cur = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(cur, ec)); ++hops) {
    const fs::path to = fs::read_symlink(cur, ec);
    if (ec) break;
    cur = to.is_absolute() ? to : cur.parent_path() / to;
  }
  if (cur == path) return path;
  const fs::path resolved = fs::weakly_canonical(cur, ec);
  return ec ? cur : resolved;
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// The undo file of a patch: magic, offset, the file's size before the patch,
// the length, then the bytes the patch replaces (integers little-endian).
constexpr std::uint8_t kUndoMagic[8] = {'T', 'V', 'U', 'N', 'D', 'O', '1', '\n'};
constexpr std::size_t kUndoHeadSize = 32;
constexpr std::string_view kUndoSuffix = ".undo";
constexpr std::string_view kTempInfix = ".tmp";
// A change of several files: the new contents under staged names, and the
// intent file that lists the steps once every content is staged: one line
// per file, "W <name>" (rename its staged file over it, the spelling kept)
// or "E <name>" (erase every spelling).
constexpr std::string_view kStagedSuffix = ".staged";
constexpr std::string_view kIntentSuffix = ".intent";
constexpr std::string_view kIntentMagic = "TVINTENT1\n";
// Far more than any undo or intent file the program writes (an undo file
// holds one patch, at most a page of the largest screen; an intent file a
// line per file of a change): a larger one is no leftover of the program's.
constexpr std::uintmax_t kMostUndoBytes = 64 << 20, kMostIntentBytes = 4 << 20;

void PutU64LE(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetU64LE(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// Hidden names beside the target, which no case-blind lookup of a work file
// can match: ".SysSetup.undo", ".SysSetup.tmp<pid>-<random>".
fs::path UndoPathOf(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + std::string(kUndoSuffix));
}

fs::path TempPathOf(const fs::path& target) {
  std::random_device rd;
  return target.parent_path() / ("." + target.filename().string() + std::string(kTempInfix) +
                                 std::to_string(::getpid()) + "-" + std::to_string(rd()));
}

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

fs::path StagedPathOf(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + std::string(kStagedSuffix));
}

fs::path IntentPathOf(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + std::string(kIntentSuffix));
}

// True when there was one to remove.
bool RemoveUndo(const fs::path& target) {
  return ::unlink(UndoPathOf(target).c_str()) == 0;
}

// Writes `target` whole through a temporary file in its folder.
void WriteThroughTemp(const fs::path& target, std::span<const std::uint8_t> data) {
  const fs::path temp = TempPathOf(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError("无法创建文件 " + target.string() + ": " + ErrnoText(errno), target.string());
  try {
    WriteFd(fd, data.data(), data.size(), target);
    Step(WriteStep::TempWritten);
    if (::fsync(fd) != 0)
      throw IoError("写文件 " + target.string() + " 失败: " + ErrnoText(errno), target.string());
    Step(WriteStep::TempSynced);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    throw IoError("写文件 " + target.string() + " 失败: " + ErrnoText(errno), target.string());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw IoError("无法替换文件 " + target.string() + ": " + ErrnoText(err), target.string());
  }
  Step(WriteStep::Renamed);
  // Until the folder is synced, a power cut may bring back the old name's
  // old file, or (on a new name) no file at all.
  SyncFolder(target.parent_path());
  Step(WriteStep::FolderSynced);
}

// Undoes the patch an undo file describes, when its file is still the one
// patched (same size); an undo file of a file since replaced or removed is
// only dropped.
void RollBack(const fs::path& undoPath) {
  const std::string file = undoPath.filename().string();
  const fs::path target = undoPath.parent_path() / file.substr(1, file.size() - 1 - kUndoSuffix.size());
  std::error_code ec;
  const auto status = fs::symlink_status(undoPath, ec);
  // The program writes undo files as plain files and small: anything else
  // is dropped unread.
  if (!fs::is_regular_file(status) || fs::file_size(undoPath, ec) > kMostUndoBytes) {
    ::unlink(undoPath.c_str());
    return;
  }
  const auto undo = WorkFolder(undoPath.parent_path()).ReadIfExists(file);
  const bool wellFormed = undo && undo->size() >= kUndoHeadSize &&
                          std::equal(std::begin(kUndoMagic), std::end(kUndoMagic), undo->begin()) &&
                          GetU64LE(*undo, 24) == undo->size() - kUndoHeadSize &&
                          GetU64LE(*undo, 8) <= GetU64LE(*undo, 16) &&
                          GetU64LE(*undo, 16) - GetU64LE(*undo, 8) >= GetU64LE(*undo, 24);
  // A patch of a linked file keeps its undo file beside the file the link
  // points to: one beside a link is not the program's, and nothing is
  // written through the link.
  const int fd = wellFormed ? ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
  if (fd >= 0) {
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == GetU64LE(*undo, 16);
    try {
      if (same) {
        WriteFdAt(fd, std::span<const std::uint8_t>(*undo).subspan(kUndoHeadSize), GetU64LE(*undo, 8),
                  target);
        SyncFd(fd, target);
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
// file. It is applied before the file is replaced, so that whatever point a
// crash stops the replacing at, the old file is whole; one left after the
// new file is in place would be applied to the new file at the next start.
// When it cannot be applied (a failing disk), the replacing does not start:
// the old file, torn, keeps its undo file for the next try.
void ApplyLeftoverUndo(const fs::path& target) {
  const fs::path undo = UndoPathOf(target);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(undo, ec))) return;
  RollBack(undo);
  // The undo file must be gone for good before the new file can be.
  SyncFolder(target.parent_path());
}

}  // namespace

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

Bytes WorkFolder::ReadAll(std::string_view name) const {
  auto data = ReadIfExists(name);
  if (!data) {
    const auto path = PathOf(name);
    throw IoError("文件 " + path.string() + " 不存在", path.string());
  }
  return std::move(*data);
}

std::optional<Bytes> WorkFolder::ReadHeadIfExists(std::string_view name, std::size_t maxBytes) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError("无法打开文件 " + path.string() + ": " + ErrnoText(errno), path.string());
  Bytes data(maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, data.data() + got, maxBytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw IoError("读文件 " + path.string() + " 失败: " + ErrnoText(err), path.string());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

std::optional<Bytes> WorkFolder::ReadIfExists(std::string_view name) const {
  const fs::path path = PathOf(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError("无法打开文件 " + path.string(), path.string());
  try {
    // The buffer itself throws on a read error (a folder of that name, a bad
    // disk): callers expect the I/O error with the file's name.
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IoError("读文件 " + path.string() + " 失败", path.string());
    return data;
  } catch (const std::ios_base::failure& e) {
    throw IoError("读文件 " + path.string() + " 失败: " + e.what(), path.string());
  }
}

void WorkFolder::WriteWhole(std::string_view name, std::span<const std::uint8_t> data) const {
  const fs::path target = ThroughLinks(PathOf(name));
  std::error_code ec;
  if (!fs::is_directory(target.parent_path(), ec)) {
    throw IoError("文件夹 " + target.parent_path().string() + " 不存在", target.string());
  }
  ApplyLeftoverUndo(target);
  WriteThroughTemp(target, data);
}

void WorkFolder::WriteWhole(std::string_view name, std::string_view data) const {
  WriteWhole(name,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

void WorkFolder::PatchAt(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> data) const {
  const fs::path path = ThroughLinks(PathOf(name));
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw IoError("无法打开文件 " + path.string() + ": " + ErrnoText(errno), path.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < offset + data.size()) {
    ::close(fd);
    throw IoError("文件 " + path.string() + " 太短", path.string());
  }
  Bytes undo(kUndoHeadSize + data.size());
  try {
    ReadFdAt(fd, std::span(undo).subspan(kUndoHeadSize), offset, path);
    std::copy(std::begin(kUndoMagic), std::end(kUndoMagic), undo.begin());
    PutU64LE(undo, 8, offset);
    PutU64LE(undo, 16, static_cast<std::uint64_t>(st.st_size));
    PutU64LE(undo, 24, data.size());
    WriteThroughTemp(UndoPathOf(path), undo);
    Step(WriteStep::UndoKept);
  } catch (...) {
    ::close(fd);
    throw;
  }
  try {
    WriteFdAt(fd, data, offset, path);
    Step(WriteStep::Patched);
    SyncFd(fd, path);
    Step(WriteStep::PatchSynced);
  } catch (...) {
    // Part of the patch may be in the file: put the old bytes back now, or
    // leave the undo file for the next start when even that fails.
    try {
      WriteFdAt(fd, std::span<const std::uint8_t>(undo).subspan(kUndoHeadSize), offset, path);
      SyncFd(fd, path);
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
    throw IoError("写文件 " + path.string() + " 失败: " + ErrnoText(errno), path.string());
  RemoveUndo(path);
  Step(WriteStep::UndoRemoved);
  // An undo file that a power cut brings back would undo this patch at the
  // next start: the file would be old again although the save succeeded.
  SyncFolder(path.parent_path());
  Step(WriteStep::FolderSynced);
}

namespace {

// One line of an intent file. "W <name>": rename its staged file over it;
// "E <name>": erase every spelling; "X <name>": erase that very spelling;
// "P <offset> <value> <name>": set one byte of the file.
struct IntentStep {
  enum Kind : char { Write = 'W', EraseAll = 'E', EraseExact = 'X', Patch = 'P' };
  Kind kind;
  std::string name;  // relative to the folder
  std::uint64_t offset = 0;
  std::uint8_t value = 0;
};

std::string IntentText(const std::vector<IntentStep>& steps) {
  std::string text(kIntentMagic);
  for (const auto& s : steps) {
    text += static_cast<char>(s.kind);
    text += ' ';
    if (s.kind == IntentStep::Patch) text += std::to_string(s.offset) + " " + std::to_string(s.value) + " ";
    text += s.name + "\n";
  }
  return text;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::size_t maxLength) {
  if (digits.empty() || digits.size() > maxLength) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Cuts the leading field up to the next space off `rest`.
std::optional<std::string_view> SpaceField(std::string_view& rest) {
  const auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view f = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return f;
}

// The steps of an intent file; nullopt for a file that is not one.
std::optional<std::vector<IntentStep>> ParseIntent(const Bytes& data) {
  const std::string text(data.begin(), data.end());
  if (!text.starts_with(kIntentMagic) || !text.ends_with('\n')) return std::nullopt;
  std::vector<IntentStep> steps;
  for (std::size_t at = kIntentMagic.size(); at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 3 || line[1] != ' ') return std::nullopt;
    IntentStep step{static_cast<IntentStep::Kind>(line[0]), {}};
    std::string_view rest = std::string_view(line).substr(2);
    switch (line[0]) {
      case IntentStep::Write:
      case IntentStep::EraseAll:
      case IntentStep::EraseExact: break;
      case IntentStep::Patch: {
        const auto offset = SpaceField(rest);
        const auto value = SpaceField(rest);
        const auto o = offset ? ParseDecimal(*offset, 19) : std::nullopt;
        const auto v = value ? ParseDecimal(*value, 3) : std::nullopt;
        if (!o || !v || *v > 255) return std::nullopt;
        step.offset = *o;
        step.value = static_cast<std::uint8_t>(*v);
        break;
      }
      default: return std::nullopt;
    }
    // Only names of the folder itself: a damaged file must not move or
    // erase anything elsewhere.
    step.name = std::string(rest);
    if (step.name.empty() || step.name.find_first_of("/\\") != std::string::npos || step.name == "." ||
        step.name == "..")
      return std::nullopt;
    steps.push_back(std::move(step));
  }
  return steps;
}

// Removes `path` and its undo file, without syncing the folder; a missing
// file is no error.
void RemoveFile(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    throw IoError("无法删除文件 " + path.string() + ": " + ErrnoText(err), path.string());
  }
  Step(WriteStep::Erased);
  RemoveUndo(path);
}

// Whether the folder lists `name` in exactly that spelling: on a file system
// that ignores case, a name differing only in case finds another spelling's
// file, which an erase of this spelling must leave.
bool ListedExactly(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir / name, ec))) return false;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename() == name) return true;
  return false;
}

// The byte patches of a committed change, file by file: each file is synced
// once its bytes are in, before the intent file may go.
// At a start, a patch of a file that has become a link since is not written
// through it: the start writes through no link it did not make.
void ApplyPatches(const WorkFolder& folder, const std::vector<IntentStep>& steps, bool atStart) {
  std::vector<std::string> names;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Patch && std::find(names.begin(), names.end(), s.name) == names.end())
      names.push_back(s.name);
  for (const auto& name : names) {
    const fs::path path = folder.Dir() / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (atStart ? O_NOFOLLOW : 0));
    if (fd < 0) throw IoError("无法打开文件 " + path.string() + ": " + ErrnoText(errno), path.string());
    try {
      struct stat st {};
      if (::fstat(fd, &st) != 0) throw IoError("无法打开文件 " + path.string(), path.string());
      for (const auto& s : steps) {
        if (s.kind != IntentStep::Patch || s.name != name) continue;
        if (s.offset >= static_cast<std::uint64_t>(st.st_size))
          throw IoError("文件 " + path.string() + " 太短", path.string());
        WriteFdAt(fd, std::span<const std::uint8_t>(&s.value, 1), s.offset, path);
        Step(WriteStep::Patched);
      }
      SyncFd(fd, path);
      Step(WriteStep::PatchSynced);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
}

// One step of a committed change. Each is safe to run again: a staged file
// already renamed is gone, an erased file is missing, a byte set is set
// again to the same value.
void ApplyIntentStep(const WorkFolder& folder, const IntentStep& step) {
  const fs::path target = folder.Dir() / step.name;
  switch (step.kind) {
    case IntentStep::EraseAll:
      for (const auto& path : folder.AllSpellings(step.name)) RemoveFile(path);
      return;
    case IntentStep::EraseExact:
      if (ListedExactly(folder.Dir(), step.name)) RemoveFile(target);
      return;
    case IntentStep::Patch: return;
    case IntentStep::Write: break;
  }
  const fs::path staged = StagedPathOf(target);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(staged, ec))) return;
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int err = errno;
    throw IoError("无法替换文件 " + target.string() + ": " + ErrnoText(err), target.string());
  }
  Step(WriteStep::Renamed);
  RemoveUndo(target);
}

void ApplyIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps, bool atStart) {
  for (const auto& step : steps) ApplyIntentStep(folder, step);
  ApplyPatches(folder, steps, atStart);
}

// Removes the intent file of a change whose steps are all made. Before it
// goes, the steps must be on disk for good: a power cut that kept its removal
// and lost a rename would leave that file old and the others new. And its
// removal must be too: completed again at a later start, after a whole save
// put a file's new name in place and before that save synced the folder, an
// erase step would erase the file the later save wrote and a patch would set
// its old byte in it.
void DropIntent(const fs::path& intentPath) {
  SyncFolder(intentPath.parent_path());
  ::unlink(intentPath.c_str());
  Step(WriteStep::IntentRemoved);
  SyncFolder(intentPath.parent_path());
}

// Completes a change whose intent file exists, then drops the intent file.
// A file that is no intent file is dropped, and its change with it; so is
// one with a step naming a file that is not the program's: it erases and
// moves nothing.
void FinishIntent(const WorkFolder& folder, const fs::path& intentPath, const WorkFolder::NameFilter& ours) {
  const auto data = folder.ReadIfExists(intentPath.filename().string());
  if (data) {
    const auto steps = ParseIntent(*data);
    if (steps &&
        std::all_of(steps->begin(), steps->end(), [&](const auto& s) { return !ours || ours(s.name); }))
      ApplyIntent(folder, *steps, true);
  }
  DropIntent(intentPath);
}

// A name WriteTogether takes: one of the folder itself.
void CheckOwnName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\\n") != std::string::npos)
    throw IoError("文件名 " + name + " 不在程序文件夹中", name);
}

// An entry of the folder as a change of several files leaves it: a file of
// the folder under its own or a new name, or a new content.
struct PlannedEntry {
  std::string name;
  std::optional<fs::path> file;  // the existing file it is
  const FileChange* content = nullptr;
  bool folder = false;
};

// The entry `name` finds: its own spelling, else the first that matches
// without regard to case (as PathOf finds a file).
std::vector<PlannedEntry>::iterator FindPlanned(std::vector<PlannedEntry>& entries, std::string_view name) {
  const auto exact =
      std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
  if (exact != entries.end()) return exact;
  return std::find_if(entries.begin(), entries.end(),
                      [&](const auto& e) { return SameNameNoCase(e.name, name); });
}

// Links `from` under `staged`, or copies it there on a file system without
// hard links; the link is made durable by the caller's sync of the folder.
// True when a link was made.
bool StageExisting(const fs::path& from, const fs::path& staged) {
  ::unlink(staged.c_str());
  if (::link(from.c_str(), staged.c_str()) == 0) return true;
  const int err = errno;
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK)
    throw IoError("无法替换文件 " + from.string() + ": " + ErrnoText(err), from.string());
  const Bytes data = WorkFolder(from.parent_path()).ReadAll(from.filename().string());
  WriteThroughTemp(staged, data);
  return false;
}

}  // namespace

void WorkFolder::WriteTogether(std::span<const FileChange> changes, std::span<const FileMove> moves,
                               std::span<const BytePatch> patches) const {
  if (changes.empty() && moves.empty() && patches.empty()) return;
  for (const auto& c : changes) CheckOwnName(c.name);
  for (const auto& m : moves) {
    CheckOwnName(m.from);
    CheckOwnName(m.to);
  }
  for (const auto& p : patches) CheckOwnName(p.name);

  // The folder as the change leaves it, built step by step as the change is
  // defined; every refusal comes before anything on disk is touched.
  std::vector<PlannedEntry> entries;
  std::vector<std::string> before;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string name = entry.path().filename().string();
    entries.push_back({name, entry.path(), nullptr, IsFolder(entry.path())});
    before.push_back(name);
  }
  if (ec) throw IoError("无法读取文件夹 " + dir_.string() + ": " + ec.message(), dir_.string());
  const auto held = [](const PlannedEntry& e, const std::string& what) {
    if (e.folder) throw IoError(what + e.file->string() + ": 是文件夹", e.file->string());
  };
  // Each content keeps the spelling its file has now.
  std::vector<std::string> spellings;
  for (const auto& c : changes) {
    spellings.push_back(PathOf(c.name).filename().string());
    std::erase_if(entries, [&](const PlannedEntry& e) {
      if (!SameNameNoCase(e.name, c.name)) return false;
      if (e.folder)
        throw IoError((c.data ? "无法替换文件 " : "无法删除文件 ") + e.file->string() + ": 是文件夹",
                      e.file->string());
      return true;
    });
  }
  for (const auto& m : moves) {
    const auto from = FindPlanned(entries, m.from);
    if (from == entries.end()) {
      const auto path = (dir_ / m.from).string();
      throw IoError("文件 " + path + " 不存在", path);
    }
    held(*from, "无法移动文件 ");
    PlannedEntry moved = std::move(*from);
    entries.erase(from);
    if (const auto to = FindPlanned(entries, m.to); to != entries.end()) {
      const auto path = (dir_ / to->name).string();
      throw IoError("无法移动文件 " + moved.file->string() + ": " + path + " 已存在", path);
    }
    moved.name = m.to;
    entries.push_back(std::move(moved));
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!changes[i].data) continue;
    std::string name = spellings[i];
    if (const auto it = FindPlanned(entries, changes[i].name); it != entries.end()) {
      held(*it, "无法替换文件 ");
      name = it->name;
      entries.erase(it);
    }
    entries.push_back({name, std::nullopt, &changes[i], false});
  }
  std::vector<IntentStep> patchSteps;
  for (const auto& p : patches) {
    const auto it = FindPlanned(entries, p.name);
    const auto path = (dir_ / (it == entries.end() ? p.name : it->name)).string();
    if (it == entries.end()) throw IoError("文件 " + path + " 不存在", path);
    held(*it, "无法写文件 ");
    const std::uint64_t size = it->content ? it->content->data->size() : fs::file_size(*it->file, ec);
    if (ec || p.offset >= size) throw IoError("文件 " + path + " 太短", path);
    patchSteps.push_back({IntentStep::Patch, it->name, p.offset, p.value});
  }

  // The steps: every entry not already in place is staged and renamed over
  // its name, then every file of the folder no entry keeps is erased.
  std::vector<IntentStep> steps;
  std::vector<const PlannedEntry*> toStage;
  for (const auto& e : entries) {
    if (e.content || e.file->filename() != e.name) {
      steps.push_back({IntentStep::Write, e.name});
      toStage.push_back(&e);
    }
  }
  for (const auto& name : before)
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; }))
      steps.push_back({IntentStep::EraseExact, name});
  steps.insert(steps.end(), patchSteps.begin(), patchSteps.end());
  if (steps.empty()) return;

  // A torn patch's undo file belongs to the old file under its old name: it
  // is applied before that file is moved, replaced or patched, and would
  // otherwise be applied at the next start to whatever then has the name.
  for (const auto& name : before) {
    const bool untouched =
        std::any_of(
            entries.begin(), entries.end(),
            [&](const auto& e) { return !e.content && e.name == name && e.file->filename() == name; }) &&
        std::none_of(patchSteps.begin(), patchSteps.end(), [&](const auto& p) { return p.name == name; });
    if (!untouched) ApplyLeftoverUndo(dir_ / name);
  }

  const std::string first = !changes.empty() ? spellings.front()
                            : !moves.empty() ? moves.front().to
                                             : patchSteps.front().name;
  const fs::path intent = IntentPathOf(dir_ / first);
  std::vector<fs::path> staged;
  try {
    // The moved files are linked first: the sync of the folder after each
    // staged content makes the links durable too.
    bool linked = false, written = false;
    for (const bool contents : {false, true}) {
      for (const PlannedEntry* e : toStage) {
        if ((e->content != nullptr) != contents) continue;
        const fs::path target = dir_ / e->name;
        staged.push_back(StagedPathOf(target));
        try {
          if (e->content)
            WriteThroughTemp(staged.back(), *e->content->data);
          else
            linked = StageExisting(*e->file, staged.back()) || linked;
        } catch (const IoError& err) {
          // Named by the file it was to replace, as a whole write's error is.
          throw IoError(err.what(), target.string());
        }
        written = written || contents;
      }
    }
    // A link a power cut loses while the intent file is kept would leave
    // its file erased under the old name and missing under the new one.
    if (linked && !written) SyncFolder(dir_);
    const std::string text = IntentText(steps);
    WriteThroughTemp(intent, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (...) {
    // The intent file may be in place already (only the folder's sync after
    // its rename failed): without its staged files it would still erase at
    // the next start, so it goes too.
    for (const auto& p : staged) ::unlink(p.c_str());
    ::unlink(intent.c_str());
    throw;
  }
  // From here on the change is made: a step that fails leaves the intent
  // file, so the next start completes it.
  ApplyIntent(*this, steps, false);
  DropIntent(intent);
}

namespace {

// The hidden files the writers leave beside a file <name>: ".<name>.undo",
// ".<name>.intent", ".<name>.staged" and ".<name>.tmp<pid>-<n>".
struct Leftover {
  enum Kind { Undo, Intent, Staged, Temp } kind;
  std::string base;  // <name>
};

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

// Whether the leftover belongs to a file of the program: one of its names,
// or (for the temporary file of an undo, intent or staged file) a leftover
// of one.
bool OfOwnFile(const Leftover& l, const WorkFolder::NameFilter& ours) {
  if (!ours || ours(l.base)) return true;
  const auto inner = ParseLeftover(l.base);
  return l.kind == Leftover::Temp && inner && inner->kind != Leftover::Temp && OfOwnFile(*inner, ours);
}

bool WriterEnded(std::string_view file) {
  const auto pid = TempWriterPid(file);
  return pid && ::kill(*pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::vector<fs::path> WorkFolder::FinishInterruptedWrites(const NameFilter& ours,
                                                          std::span<const std::string> subfolders) const {
  std::vector<fs::path> undos, intents, staged, dropped, stuck;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string file = entry.path().filename().string();
    const auto leftover = ParseLeftover(file);
    if (!leftover || !OfOwnFile(*leftover, ours)) continue;
    // A running writer (the other program saving into the same folder)
    // keeps its temporary file.
    if (leftover->kind == Leftover::Temp && !WriterEnded(file)) continue;
    const auto status = fs::symlink_status(entry.path(), ec);
    // The writers make no links: one under such a name is not theirs.
    if (fs::is_symlink(status)) continue;
    if (!fs::is_regular_file(status)) {
      stuck.push_back(entry.path());
      continue;
    }
    const auto size = fs::file_size(entry.path(), ec);
    const bool tooLarge = (leftover->kind == Leftover::Undo && size > kMostUndoBytes) ||
                          (leftover->kind == Leftover::Intent && size > kMostIntentBytes);
    if (tooLarge || leftover->kind == Leftover::Temp)
      dropped.push_back(entry.path());
    else if (leftover->kind == Leftover::Undo)
      undos.push_back(entry.path());
    else if (leftover->kind == Leftover::Intent)
      intents.push_back(entry.path());
    else
      staged.push_back(entry.path());
  }
  for (const auto& undo : undos) RollBack(undo);
  // An undo file a power cut brought back would be applied at the next
  // start to the file a later whole save put in place before it synced the
  // folder.
  if (!undos.empty()) SyncFolder(dir_);
  for (const auto& intent : intents) FinishIntent(*this, intent, ours);
  // The removals below need no sync of the folder: a staged or temporary
  // file a power cut brings back is removed again at the next start, and a
  // later change stages its own files (renaming over any such name) and
  // syncs the folder before its intent file names them.
  // What is still staged belongs to a change killed before its intent file
  // was written: the old files stand.
  dropped.insert(dropped.end(), staged.begin(), staged.end());
  for (const auto& path : dropped)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) stuck.push_back(path);
  // The whole writes into the program's own folders leave their temporary
  // files there.
  for (const auto& sub : subfolders) {
    const fs::path dir = PathOf(sub);
    if (!fs::is_directory(fs::symlink_status(dir, ec))) continue;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string file = entry.path().filename().string();
      const auto leftover = ParseLeftover(file);
      if (!leftover || leftover->kind != Leftover::Temp || !WriterEnded(file) ||
          !fs::is_regular_file(fs::symlink_status(entry.path(), ec)))
        continue;
      if (::unlink(entry.path().c_str()) != 0) stuck.push_back(entry.path());
    }
  }
  return stuck;
}

void WorkFolder::Erase(std::string_view name) const {
  const auto spellings = AllSpellings(name);
  for (const auto& path : spellings) {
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
