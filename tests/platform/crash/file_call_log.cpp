/*
 * Interposes the C library's file calls so that changes a program makes to one folder become an
 * ordered FileCallLog. Each wrapper calls the real function, found with dlsym(RTLD_NEXT), and then
 * reports what happened to a single process-wide Recorder, under its mutex. The Recorder keeps a
 * model of the folder: names mapped to stable file numbers, link texts, subfolders, and open
 * descriptors with their positions. With that model, every write, sync or rename can name the file
 * it touches. StartFileCallLog must run first: it snapshots the folder and turns recording on.
 * StopFileCallLog turns recording off and hands the log over, and any change the model cannot
 * express goes into `unrecorded`.
 */
#include "file_call_log.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

// What the recorder knows of one open descriptor: its file number, the resolved name it was opened
// under, and the position that plain write and writev record at.
struct OpenFile {
  int file = -1;  // -1: a folder
  std::string name;
  std::uint64_t pos = 0;
};

// The one shared state of the recorder. Every field is read and written only while `mu` is held,
// through WhenRecording or the Start, Stop and fault functions.
struct Recorder {
  std::mutex mu;
  bool on = false;
  // The recorded folder as given, and with the links along it followed (the
  // writers name a linked file's folder by its real path).
  fs::path root, realRoot;
  // Several names can map to the same number after link(), and rename moves an entry to its new
  // name.
  std::map<std::string, int> files;      // name -> file, as the folder stands now
  std::map<int, std::string> linkTexts;  // the files that are links
  std::set<std::string> folders;
  // Keyed by descriptor number; close drops the entry, so a number reused by a later open starts a
  // fresh entry.
  std::map<int, OpenFile> fds;
  // File numbers are handed out in order: first the sorted files found at start, so that number i
  // is before[i], then each create and symlink.
  int nextFile = 0;
  FileCallLog log;
  // A queue of fault letters, consumed front first by FaultFor, for pwrites into the file named
  // `faultName`.
  std::string faultName, faults;
};

// A function-local static is built on its first use, so any interposed call can reach it whatever
// the order of static initialization.
Recorder& Rec() {
  static Recorder r;
  return r;
}

// The recorder's own work (reading the folder, building paths) must not be
// recorded, nor recurse into it.
thread_local bool t_inside = false;

// Sets t_inside for its scope and restores the previous value, so nested guards unwind correctly.
// The recorder's own file calls (fstat, current_path, the folder scan) reenter the wrappers.
// There, WhenRecording returns at once instead of locking the non-recursive mutex a second time.
struct Inside {
  Inside() : was(t_inside) { t_inside = true; }
  ~Inside() { t_inside = was; }
  bool was;
};

// RTLD_NEXT finds the next definition after this program's, which is the C library's. Callers keep
// the pointer in a function-local static, so each lookup happens once.
template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The name of an absolute path under `root` ("" the folder itself);
// nullopt for a path outside it.
std::optional<std::string> NameUnder(const fs::path& root, const fs::path& p) {
  // Purely lexical, with no file system access. With root /t/d: /t/d/a/../b gives "b", /t/d gives
  // "." and so "", and /t/x gives "../x" and so nullopt. An empty rel, where lexically_relative
  // finds no relation, is also outside.
  const fs::path rel = p.lexically_normal().lexically_relative(root);
  if (rel.empty()) return std::nullopt;
  const std::string s = rel.generic_string();
  if (s == "..") return std::nullopt;
  if (s.starts_with("../")) return std::nullopt;
  return s == "." ? std::string() : s;
}

// A path spelled under either form of the root gets the same name.
std::optional<std::string> NameOfAbsolute(const Recorder& r, const fs::path& p) {
  if (auto name = NameUnder(r.root, p)) return name;
  return NameUnder(r.realRoot, p);
}

// The name under the recorded folder of a path as the caller gave it, no
// link followed; nullopt for a path outside it.
std::optional<std::string> LiteralNameOf(const Recorder& r, const char* path) {
  // A null path names nothing. If the current directory cannot be read, the path stays relative,
  // lexically_relative against the absolute root gives an empty path, and the result is nullopt.
  if (!path) return std::nullopt;
  fs::path p(path);
  std::error_code ec;
  if (p.is_relative()) p = fs::current_path(ec) / p;
  return NameOfAbsolute(r, p);
}

// "a/b/c" gives "a/b", and a name without a slash gives "", the recorded folder itself.
std::string FolderOfName(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The name a path of the recorded folder reaches once the links along it
// that the model holds are followed, as the kernel follows them: every
// component before the last, and the last too when `followLast` (an open;
// not a rename, link or unlink, which act on the link itself). nullopt when
// the links lead out of the recorded folder, or round in circles.
std::optional<std::string> Resolve(const Recorder& r, std::string name, bool followLast) {
  // The outer loop bounds link hops at 40; running out is taken as a circle. Each pass scans
  // prefixes left to right. At the first prefix the model holds as a link, the pass substitutes
  // the link's target, keeps the rest of the name, and rescans. Example: "prog/kept" linking to
  // "../outside/page", with followLast true, gives root/prog/../outside/page, so "outside/page",
  // and the next pass finds no link.
  for (int hops = 0; hops < 40; ++hops) {
    bool followed = false;
    for (std::size_t from = 0; !followed && !name.empty();) {
      const std::size_t end = name.find('/', from);
      const bool last = end == std::string::npos;
      // Rename, link and unlink stop here, leaving the last component itself.
      if (last && !followLast) break;
      const std::string prefix = name.substr(0, last ? name.size() : end);
      const auto file = r.files.find(prefix);
      // Links are stored by file number, so a name reaches its text through `files` first.
      const auto text = file == r.files.end() ? r.linkTexts.end() : r.linkTexts.find(file->second);
      if (text != r.linkTexts.end()) {
        const fs::path to(text->second);
        // A relative target is taken from the link's own folder. NameUnder's lexical normalizing
        // resolves its "..".
        const auto reached = NameOfAbsolute(r, to.is_absolute() ? to : r.root / FolderOfName(prefix) / to);
        if (!reached) return std::nullopt;
        // The rest of the name starts with '/'. When the target is the root itself (""), that
        // leading slash is dropped on the next line.
        name = *reached + (last ? std::string() : name.substr(end));
        if (!name.empty() && name.front() == '/') name.erase(0, 1);
        followed = true;
      }
      if (last) break;
      from = end + 1;
    }
    if (!followed) return name;
  }
  return std::nullopt;
}

// The name under the recorded folder that a path names, the links along it
// followed (and the last one when `followLast`); nullopt for a path outside
// the folder. A path into the folder that a link leads out of is one the
// log cannot follow: it is reported when the call changes something.
std::optional<std::string> NameOf(Recorder& r, const char* path, bool followLast, bool changes) {
  // A path literally outside the folder is ignored silently. Only a path that starts inside and
  // leads out through a link is reported, and only for calls that change something, so read-only
  // opens through such links are dropped.
  const auto literal = LiteralNameOf(r, path);
  if (!literal) return std::nullopt;
  auto name = Resolve(r, *literal, followLast);
  if (!name && changes) r.log.unrecorded.push_back("a change through a link out of the folder: " + *literal);
  return name;
}

// Runs `body` under the lock when a recording runs and this is not the
// recorder's own call.
template <typename Body>
void WhenRecording(Body&& body) {
  // Checked before the lock and before Rec(), so the recorder's own calls cost nothing. The guard
  // is set before locking, so calls made inside `body` come back here and return.
  if (t_inside) return;
  Recorder& r = Rec();
  Inside in;
  std::lock_guard lock(r.mu);
  if (r.on) body(r);
}

// The caller must hold `mu`. Calls keep the order in which the wrappers saw them.
void Push(Recorder& r, FileCall call) {
  r.log.calls.push_back(std::move(call));
}

// The extended attributes of an open file; none where the file system has
// none.
std::map<std::string, Bytes> XattrsOf(int fd) {
  // The names arrive NUL-separated in one buffer. If flistxattr fails (no support, or a list too
  // long for 4096 bytes), n is negative and the map stays empty. A value too long for its buffer
  // makes fgetxattr fail, and that attribute is skipped.
  std::map<std::string, Bytes> xattrs;
  char names[4096];
  const ssize_t n = ::flistxattr(fd, names, sizeof names);
  // Steps past each name and its terminating NUL.
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    std::uint8_t value[4096];
    const ssize_t got = ::fgetxattr(fd, names + at, value, sizeof value);
    if (got >= 0) xattrs[names + at] = Bytes(value, value + got);
  }
  return xattrs;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
// The owner packs uid and gid: uid 1000 and gid 100 give 0x000003E800000064.
FileMeta MetaOf(const struct stat& st, int fd) {
  return {static_cast<std::uint32_t>(st.st_mode & 07777),
          (static_cast<std::uint64_t>(st.st_uid) << 32) | static_cast<std::uint64_t>(st.st_gid),
          XattrsOf(fd)};
}

// A failed open is ignored. The call counts as a change when it opens for writing or may create,
// and only then is an outward link reported.
void Opened(int fd, const char* path, int flags) {
  if (fd < 0) return;
  WhenRecording([&](Recorder& r) {
    const auto name = NameOf(r, path, true, (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT));
    if (!name) return;
    struct stat st {};
    // A folder is kept with file -1, so a later fsync of it becomes SyncFolder and writes into it
    // are ignored.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      r.fds[fd] = {-1, *name, 0};
      return;
    }
    // Writes are recorded at the tracked position, which an appending descriptor does not write
    // at.
    if (flags & O_APPEND) r.log.unrecorded.push_back("open for appending: " + *name);
    auto it = r.files.find(*name);
    if (it == r.files.end()) {
      // An unknown name opened without O_CREAT was made by something the log never saw, so its
      // bytes cannot be modelled.
      if (!(flags & O_CREAT)) {
        r.log.unrecorded.push_back("a file made outside the log: " + *name);
        return;
      }
      // A new file gets the next number, and its meta is read from the new descriptor, so the mode
      // and owner are as the open made them.
      it = r.files.emplace(*name, r.nextFile++).first;
      struct stat made {};
      ::fstat(fd, &made);
      r.log.meta[it->second] = MetaOf(made, fd);
      Push(r, {FileCall::Create, it->second, *name});
    } else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
      Push(r, {FileCall::Truncate, it->second, {}, {}, 0});
    }
    // The position starts at 0, as a new descriptor's does in the kernel.
    r.fds[fd] = {it->second, *name, 0};
  });
}

// Failed and empty writes are ignored. With `at` (pwrite), the offset is explicit and the tracked
// position stays, as pwrite leaves the file offset. Otherwise the write lands at the position,
// which then advances. Example: write 5 gives offset 0 and position 5; write 3 gives offset 5 and
// position 8; pwrite 2 at 100 gives offset 100 and position still 8.
void Wrote(int fd, const void* data, ssize_t n, std::optional<std::uint64_t> at) {
  if (n <= 0) return;
  WhenRecording([&](Recorder& r) {
    const auto it = r.fds.find(fd);
    if (it == r.fds.end() || it->second.file < 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    FileCall call{FileCall::Write, it->second.file, it->second.name};
    call.offset = at ? *at : it->second.pos;
    call.data.assign(p, p + n);
    if (!at) it->second.pos += static_cast<std::uint64_t>(n);
    Push(r, std::move(call));
  });
}

// Only successful syncs count. A folder descriptor becomes SyncFolder by name, and a file becomes
// SyncData or SyncFile by `dataOnly`.
void Synced(int fd, int rc, bool dataOnly) {
  if (rc != 0) return;
  WhenRecording([&](Recorder& r) {
    const auto it = r.fds.find(fd);
    if (it == r.fds.end()) return;
    if (it->second.file < 0)
      Push(r, {FileCall::SyncFolder, -1, it->second.name});
    else
      Push(r, {dataOnly ? FileCall::SyncData : FileCall::SyncFile, it->second.file, it->second.name});
  });
}

// A mode or owner set on an open file of the folder.
void MetaSet(int fd, int rc, FileCall::Kind kind, std::uint64_t value) {
  // The mode or packed owner travels in the `offset` field.
  if (rc != 0) return;
  WhenRecording([&](Recorder& r) {
    const auto it = r.fds.find(fd);
    if (it == r.fds.end() || it->second.file < 0) return;
    Push(r, {kind, it->second.file, it->second.name, {}, value});
  });
}

// An extended attribute set or removed on an open file of the folder.
void XattrSet(int fd, int rc, FileCall::Kind kind, const char* name, const void* value, size_t size) {
  // The attribute name goes into `to`. The value is copied only when given, so RemoveXattr carries
  // no data.
  if (rc != 0) return;
  WhenRecording([&](Recorder& r) {
    const auto it = r.fds.find(fd);
    if (it == r.fds.end() || it->second.file < 0) return;
    FileCall call{kind, it->second.file, it->second.name, name};
    if (value)
      call.data.assign(static_cast<const std::uint8_t*>(value),
                       static_cast<const std::uint8_t*>(value) + size);
    Push(r, std::move(call));
  });
}

// A mode or owner set by name: no save does that, and the log would miss it.
void MetaSetByName(const char* path, int rc) {
  // The literal name is checked with no link followed, so any path spelled under the folder is
  // reported.
  if (rc != 0) return;
  WhenRecording([&](Recorder& r) {
    if (LiteralNameOf(r, path))
      r.log.unrecorded.push_back(std::string("a mode, owner or attribute set by name: ") + path);
  });
}

// The last component is not followed, so unlinking a link removes the link. The name is erased
// from both maps because remove() can delete an empty folder.
void Removed(const char* path, int rc) {
  if (rc != 0) return;
  WhenRecording([&](Recorder& r) {
    const auto name = NameOf(r, path, false, true);
    if (!name) return;
    r.files.erase(*name);
    r.folders.erase(*name);
    Push(r, {FileCall::Unlink, -1, *name});
  });
}

// A symbolic link made: a new file of the model, whose bytes are its text.
void LinkMade(const char* text, const char* path) {
  // The caller checks the return code. The new name is not followed, and a link gets no meta
  // entry.
  WhenRecording([&](Recorder& r) {
    const auto name = NameOf(r, path, false, true);
    if (!name) return;
    const int file = r.nextFile++;
    r.files[*name] = file;
    r.linkTexts[file] = text;
    r.log.links.insert(file);
    FileCall call{FileCall::Symlink, file, *name};
    call.data.assign(text, text + std::strlen(text));
    Push(r, std::move(call));
  });
}

// The mode is always passed; the real open reads it only with O_CREAT or O_TMPFILE.
int OpenWith(const char* real, const char* path, int flags, mode_t mode) {
  using OpenFn = int (*)(const char*, int, ...);
  static const auto open64Fn = Real<OpenFn>("open64");
  static const auto openFn = Real<OpenFn>("open");
  const int fd = (std::string_view(real) == "open64" ? open64Fn : openFn)(path, flags, mode);
  Opened(fd, path, flags);
  return fd;
}

// The mode argument exists only with O_CREAT or O_TMPFILE, and reading an absent variadic argument
// is undefined. mode_t arrives promoted to int.
mode_t ModeArg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

// Resets every part of the model, the log and any queued faults, then scans the folder. Recording
// starts only at the end, so the scan itself is never logged.
void StartFileCallLog(const fs::path& folder) {
  Recorder& r = Rec();
  Inside in;
  std::lock_guard lock(r.mu);
  r.root = fs::absolute(folder).lexically_normal();
  std::error_code ec;
  // weakly_canonical follows the links along the root. If it fails, both forms are the same path.
  r.realRoot = fs::weakly_canonical(r.root, ec);
  if (ec) r.realRoot = r.root;
  r.files.clear();
  r.linkTexts.clear();
  r.folders.clear();
  r.fds.clear();
  r.log = {};
  r.nextFile = 0;
  r.faultName.clear();
  r.faults.clear();
  std::vector<fs::path> found;
  // recursive_directory_iterator does not descend through links to folders by default, so such a
  // link is listed as an entry of its own.
  for (const auto& e : fs::recursive_directory_iterator(r.root)) {
    const std::string name = e.path().lexically_relative(r.root).generic_string();
    // A link is taken as itself, never as the file or folder it points to.
    if (!e.is_symlink() && e.is_directory())
      r.folders.insert(name);
    else
      found.push_back(e.path());
  }
  // Sorting makes numbering repeatable: numbers and `before` entries are appended together in this
  // order, so file i is before[i].
  std::sort(found.begin(), found.end());
  for (const auto& p : found) {
    const std::string name = p.lexically_relative(r.root).generic_string();
    const int file = r.nextFile++;
    r.files[name] = file;
    // symlink_status does not follow the link, so the link's text is kept, never its target's
    // bytes.
    if (fs::is_symlink(fs::symlink_status(p))) {
      const std::string text = fs::read_symlink(p).string();
      r.linkTexts[file] = text;
      r.log.links.insert(file);
      r.log.before.emplace_back(name, Bytes(text.begin(), text.end()));
      continue;
    }
    // Any interposed call these reads make returns early, because the Inside guard is set.
    std::ifstream in(p, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.log.before.emplace_back(name, std::move(data));
    struct stat st {};
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ::fstat(fd, &st);
    r.log.meta[file] = MetaOf(st, fd);
    ::close(fd);
  }
  r.on = true;
}

// The name is matched against the descriptor's resolved name, so a file opened through a link is
// matched by its target's name.
void FaultWritesInto(const std::string& name, const std::string& faults) {
  Recorder& r = Rec();
  Inside in;
  std::lock_guard lock(r.mu);
  r.faultName = name;
  r.faults = faults;
}

// Recording is turned off under the lock, so no wrapper is midway through appending when the log
// is moved out. Start resets the moved-from log.
FileCallLog StopFileCallLog() {
  Recorder& r = Rec();
  Inside in;
  std::lock_guard lock(r.mu);
  r.on = false;
  return std::move(r.log);
}

// The C library's calls, as this program's own definitions: each calls the
// real one and tells the recorder what it did.
extern "C" {

// The variadic mode must be read here, before the call goes on to OpenWith.
int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  return OpenWith("open64", path, flags, mode);
}

// Only AT_FDCWD or an absolute path can be named without knowing dirfd's path. A writable open
// relative to a tracked folder descriptor is reported, and a read-only one is ignored.
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  const int fd = real(dirfd, path, flags, mode);
  if (dirfd == AT_FDCWD || (path && path[0] == '/'))
    Opened(fd, path, flags);
  else if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY)
    WhenRecording([&](Recorder& r) {
      if (r.fds.count(dirfd)) r.log.unrecorded.push_back(std::string("openat in a folder: ") + path);
    });
  return fd;
}

// Uses the flags creat() is defined by.
int creat(const char* path, mode_t mode) {
  return OpenWith("open", path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// Wrote drops a failed or empty result.
ssize_t write(int fd, const void* data, size_t n) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t got = real(fd, data, n);
  Wrote(fd, data, got, std::nullopt);
  return got;
}

// The fault due for a pwrite into `fd`, or 0.
char FaultFor(int fd) {
  char fault = 0;
  WhenRecording([&](Recorder& r) {
    const auto it = r.fds.find(fd);
    if (r.faults.empty() || it == r.fds.end() || it->second.name != r.faultName) return;
    fault = r.faults.front();
    r.faults.erase(0, 1);
  });
  return fault;
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const char fault = FaultFor(fd);
  // The real pwrite is never called, so nothing reaches the file.
  if (fault == 'f') {
    errno = EIO;
    return -1;
  }
  // Halving rounds down: n = 7 writes 3. The n > 1 guard keeps a one-byte write from becoming
  // zero. Any other letter is consumed, and the write goes through whole. Wrote logs only the
  // count the real call reports.
  const ssize_t got = real(fd, data, fault == 's' && n > 1 ? n / 2 : n, at);
  Wrote(fd, data, got, static_cast<std::uint64_t>(at));
  return got;
}

ssize_t pwrite64(int fd, const void* data, size_t n, off64_t at) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const char fault = FaultFor(fd);
  if (fault == 'f') {
    errno = EIO;
    return -1;
  }
  const ssize_t got = real(fd, data, fault == 's' && n > 1 ? n / 2 : n, at);
  Wrote(fd, data, got, static_cast<std::uint64_t>(at));
  return got;
}

// Only the bytes actually written are gathered, across the buffers. With lengths 4 and 6 and got =
// 7, all 4 bytes of the first buffer and 3 of the second are kept.
ssize_t writev(int fd, const struct iovec* iov, int count) {
  static const auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t got = real(fd, iov, count);
  if (got > 0) {
    Bytes all;
    for (int i = 0; i < count && all.size() < static_cast<std::size_t>(got); ++i) {
      const auto* p = static_cast<const std::uint8_t*>(iov[i].iov_base);
      const std::size_t take = std::min(iov[i].iov_len, static_cast<std::size_t>(got) - all.size());
      all.insert(all.end(), p, p + take);
    }
    Wrote(fd, all.data(), got, std::nullopt);
  }
  return got;
}

// The kernel's resulting position is stored, so SEEK_CUR and SEEK_END need no model of file sizes.
off_t lseek(int fd, off_t at, int whence) noexcept {
  static const auto real = Real<off_t (*)(int, off_t, int)>("lseek");
  const off_t pos = real(fd, at, whence);
  if (pos >= 0)
    WhenRecording([&](Recorder& r) {
      if (const auto it = r.fds.find(fd); it != r.fds.end()) it->second.pos = static_cast<std::uint64_t>(pos);
    });
  return pos;
}

// Goes through the wrapper above, so positions are tracked in one place.
off64_t lseek64(int fd, off64_t at, int whence) noexcept {
  return lseek(fd, at, whence);
}

// The new length travels in `offset`, for files only.
int ftruncate(int fd, off_t length) noexcept {
  static const auto real = Real<int (*)(int, off_t)>("ftruncate");
  const int rc = real(fd, length);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      const auto it = r.fds.find(fd);
      if (it != r.fds.end() && it->second.file >= 0)
        Push(r,
             {FileCall::Truncate, it->second.file, it->second.name, {}, static_cast<std::uint64_t>(length)});
    });
  return rc;
}

// Goes through the ftruncate wrapper, so the truncate is logged once.
int ftruncate64(int fd, off64_t length) noexcept {
  return ftruncate(fd, length);
}

// Synced records only a zero return.
int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  const int rc = real(fd);
  Synced(fd, rc, false);
  return rc;
}

// Logged as SyncData, which by the FileCall kinds carries the bytes but not the mode or owner.
int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  const int rc = real(fd);
  Synced(fd, rc, true);
  return rc;
}

// The mode is masked with 07777 as MetaOf masks it, so compared values agree.
int fchmod(int fd, mode_t mode) noexcept {
  static const auto real = Real<int (*)(int, mode_t)>("fchmod");
  const int rc = real(fd, mode);
  MetaSet(fd, rc, FileCall::Chmod, mode & 07777);
  return rc;
}

// fstat runs after the real call, so the packed value is the owner the file ends up with. If fstat
// fails, nothing is logged.
int fchown(int fd, uid_t uid, gid_t gid) noexcept {
  static const auto real = Real<int (*)(int, uid_t, gid_t)>("fchown");
  // The owner or group left as it is (-1) is taken from the file.
  struct stat st {};
  const int rc = real(fd, uid, gid);
  if (rc == 0 && ::fstat(fd, &st) == 0)
    MetaSet(fd, rc, FileCall::Chown,
            (static_cast<std::uint64_t>(st.st_uid) << 32) | static_cast<std::uint64_t>(st.st_gid));
  return rc;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
  static const auto real = Real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  const int rc = real(fd, name, value, size, flags);
  XattrSet(fd, rc, FileCall::SetXattr, name, value, size);
  return rc;
}

int fremovexattr(int fd, const char* name) noexcept {
  static const auto real = Real<int (*)(int, const char*)>("fremovexattr");
  const int rc = real(fd, name);
  XattrSet(fd, rc, FileCall::RemoveXattr, name, nullptr, 0);
  return rc;
}

// By-path attribute calls are only reported, never modelled.
int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
  static const auto real = Real<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr");
  const int rc = real(path, name, value, size, flags);
  MetaSetByName(path, rc);
  return rc;
}

// The same report as setxattr, for the form that does not follow a last link.
int lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
  static const auto real = Real<int (*)(const char*, const char*, const void*, size_t, int)>("lsetxattr");
  const int rc = real(path, name, value, size, flags);
  MetaSetByName(path, rc);
  return rc;
}

// The same report as setxattr, for a removal by path.
int removexattr(const char* path, const char* name) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("removexattr");
  const int rc = real(path, name);
  MetaSetByName(path, rc);
  return rc;
}

// The same report as setxattr, for a removal by path that does not follow a last link.
int lremovexattr(const char* path, const char* name) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("lremovexattr");
  const int rc = real(path, name);
  MetaSetByName(path, rc);
  return rc;
}

// A mode set by path is only reported, never modelled.
int chmod(const char* path, mode_t mode) noexcept {
  static const auto real = Real<int (*)(const char*, mode_t)>("chmod");
  const int rc = real(path, mode);
  MetaSetByName(path, rc);
  return rc;
}

// An owner set by path is only reported, never modelled.
int chown(const char* path, uid_t uid, gid_t gid) noexcept {
  static const auto real = Real<int (*)(const char*, uid_t, gid_t)>("chown");
  const int rc = real(path, uid, gid);
  MetaSetByName(path, rc);
  return rc;
}

// The same report as chown, for the form that does not follow a last link.
int lchown(const char* path, uid_t uid, gid_t gid) noexcept {
  static const auto real = Real<int (*)(const char*, uid_t, gid_t)>("lchown");
  const int rc = real(path, uid, gid);
  MetaSetByName(path, rc);
  return rc;
}

// The entry is dropped before the real close. Once the descriptor closes, another thread's open
// can reuse the number, and an erase after that would remove the new entry.
int close(int fd) {
  static const auto real = Real<int (*)(int)>("close");
  WhenRecording([&](Recorder& r) { r.fds.erase(fd); });
  return real(fd);
}

// Neither name follows its last component, so renaming a link moves the link. Example: "prog/made"
// to "prog/moved" stays in folder "prog" and is logged.
int rename(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const int rc = real(from, to);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      const auto a = NameOf(r, from, false, true), b = NameOf(r, to, false, true);
      if (!a && !b) return;
      // A rename from one folder into another changes both, each made
      // durable by its own sync: one name call cannot say that.
      if (!a || !b || r.folders.count(*a) || FolderOfName(*a) != FolderOfName(*b)) {
        r.log.unrecorded.push_back(std::string("rename across folders or of a folder: ") + from);
        return;
      }
      // The number moves to the new name and replaces what that name mapped to, as rename replaces
      // its target.
      if (const auto it = r.files.find(*a); it != r.files.end()) {
        const int file = it->second;
        r.files.erase(it);
        r.files[*b] = file;
      }
      Push(r, {FileCall::Rename, -1, *a, *b});
    });
  return rc;
}

// Unlike rename, a link between two folders inside the recorded folder is modelled; only a link
// crossing its edge is reported.
int link(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("link");
  const int rc = real(from, to);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      // A link of a symbolic link is a second name of the link itself: the
      // kernel's link() follows no last component.
      const auto a = NameOf(r, from, false, true), b = NameOf(r, to, false, true);
      if (!a && !b) return;
      if (!a || !b) {
        r.log.unrecorded.push_back(std::string("link across folders: ") + from);
        return;
      }
      if (const auto it = r.files.find(*a); it != r.files.end()) r.files[*b] = it->second;
      Push(r, {FileCall::Link, -1, *a, *b});
    });
  return rc;
}

// Names relative to a descriptor cannot be resolved, so any involvement of the folder is reported
// rather than modelled.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
  static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int rc = real(fromDir, from, toDir, to, flags);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      if (LiteralNameOf(r, from) || LiteralNameOf(r, to) || r.fds.count(fromDir) || r.fds.count(toDir))
        r.log.unrecorded.push_back(std::string("linkat: ") + from);
    });
  return rc;
}

// Reported in the same way as linkat: any involvement of the folder.
int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const int rc = real(fromDir, from, toDir, to);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      if (LiteralNameOf(r, from) || LiteralNameOf(r, to) || r.fds.count(fromDir) || r.fds.count(toDir))
        r.log.unrecorded.push_back(std::string("renameat: ") + from);
    });
  return rc;
}

// Reported in the same way as linkat: any involvement of the folder.
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  const int rc = real(fromDir, from, toDir, to, flags);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      if (LiteralNameOf(r, from) || LiteralNameOf(r, to) || r.fds.count(fromDir) || r.fds.count(toDir))
        r.log.unrecorded.push_back(std::string("renameat2: ") + from);
    });
  return rc;
}

// Only a successful call enters the model.
int symlink(const char* text, const char* path) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("symlink");
  const int rc = real(text, path);
  if (rc == 0) LinkMade(text, path);
  return rc;
}

// Follows openat's rule: only AT_FDCWD or absolute paths are modelled.
int symlinkat(const char* text, int dirfd, const char* path) noexcept {
  static const auto real = Real<int (*)(const char*, int, const char*)>("symlinkat");
  const int rc = real(text, dirfd, path);
  if (rc != 0) return rc;
  if (dirfd == AT_FDCWD || (path && path[0] == '/'))
    LinkMade(text, path);
  else
    WhenRecording([&](Recorder& r) {
      if (r.fds.count(dirfd)) r.log.unrecorded.push_back(std::string("symlinkat in a folder: ") + path);
    });
  return rc;
}

// Removed checks the return code itself.
int unlink(const char* path) noexcept {
  static const auto real = Real<int (*)(const char*)>("unlink");
  const int rc = real(path);
  Removed(path, rc);
  return rc;
}

// Removed checks the return code itself, and it also drops the name from the folders set, which
// covers removing a folder.
int remove(const char* path) noexcept {
  static const auto real = Real<int (*)(const char*)>("remove");
  const int rc = real(path);
  Removed(path, rc);
  return rc;
}

// Removed checks rc itself. The AT_REMOVEDIR flag needs no branch, because Removed clears the name
// from both maps.
int unlinkat(int dirfd, const char* path, int flags) noexcept {
  static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  const int rc = real(dirfd, path, flags);
  if (dirfd == AT_FDCWD || (path && path[0] == '/'))
    Removed(path, rc);
  else if (rc == 0)
    WhenRecording([&](Recorder& r) {
      if (r.fds.count(dirfd)) r.log.unrecorded.push_back(std::string("unlinkat in a folder: ") + path);
    });
  return rc;
}

// Logged only on success. The new folder's name is not followed.
int mkdir(const char* path, mode_t mode) noexcept {
  static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
  const int rc = real(path, mode);
  if (rc == 0)
    WhenRecording([&](Recorder& r) {
      if (const auto name = NameOf(r, path, false, true)) {
        r.folders.insert(*name);
        Push(r, {FileCall::MakeFolder, -1, *name});
      }
    });
  return rc;
}

// Writes through stdio go past the calls above; a save that makes one is
// reported rather than given states that miss its bytes.
FILE* fopen(const char* path, const char* mode) {
  static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
  if (mode && std::string_view(mode) != "r" && std::string_view(mode) != "rb")
    WhenRecording([&](Recorder& r) {
      if (LiteralNameOf(r, path)) r.log.unrecorded.push_back(std::string("stdio write: ") + path);
    });
  return real(path, mode);
}

// The same check as fopen, for the 64-bit entry point.
FILE* fopen64(const char* path, const char* mode) {
  static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen64");
  if (mode && std::string_view(mode) != "r" && std::string_view(mode) != "rb")
    WhenRecording([&](Recorder& r) {
      if (LiteralNameOf(r, path)) r.log.unrecorded.push_back(std::string("stdio write: ") + path);
    });
  return real(path, mode);
}

}  // extern "C"
