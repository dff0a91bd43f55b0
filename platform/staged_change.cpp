// A change of several files of the program folder as one
// (WorkFolder::WriteTogether), and the steps of its intent file, which the
// change itself and the next start's recovery make alike.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "platform/hidden_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace hidden_files {

namespace {

constexpr std::string_view kIntentMagic = "TVINTENT1\n", kGivenUpMagic = "TVGIVENUP1\n";

std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::size_t maxLength) {
  if (digits.empty() || digits.size() > maxLength) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

constexpr char kHexDigits[] = "0123456789abcdef";

std::string HexOf(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += kHexDigits[b >> 4];
    hex += kHexDigits[b & 0xF];
  }
  return hex;
}

std::optional<ContentDigest> ParseContentDigest(std::string_view rest) {
  const auto space = rest.find(' ');
  if (space == std::string_view::npos || rest.size() - space - 1 != 64) return std::nullopt;
  const std::optional<std::uint64_t> size = ParseDecimal(rest.substr(0, space), 19);
  if (!size) return std::nullopt;
  ContentDigest content{*size, {}};
  for (std::size_t i = 0; i < content.digest.size(); ++i) {
    int byte = 0;
    for (const char c : rest.substr(space + 1 + 2 * i, 2)) {
      const char* at = std::find(kHexDigits, kHexDigits + 16, c);
      if (at == kHexDigits + 16) return std::nullopt;
      byte = byte * 16 + static_cast<int>(at - kHexDigits);
    }
    content.digest[i] = static_cast<std::uint8_t>(byte);
  }
  return content;
}

// Cuts the leading field up to the next space off `rest`.
std::optional<std::string_view> SpaceField(std::string_view& rest) {
  const auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view f = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return f;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Removes `path` and its undo file, without syncing the folder; a missing
// file is no error. A link goes itself: the file it points to stays.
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

IoError NotAsStaged(const fs::path& shown) {
  return IoError("无法完成对文件 " + shown.string() + " 的修改: 它的暂存文件不是程序写的", shown.string());
}

// Why a folder cannot take a change's renames and erases, or a file its
// bytes; empty when it can. Asked as the program itself (root writes where
// the mode says no, but not on a read-only disk or into an immutable
// folder).
std::string NotWritableText(const fs::path& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
  const int err = errno;
  if (err == EROFS) return "它所在的磁盘是只读的 (是否因出错而以只读方式接上?): " + ErrnoText(err);
  if (err == ENOENT) return "它不存在 (它所在的磁盘是否未接上?)";
  return "不能写: " + ErrnoText(err);
}

// The bytes the patches of a change set in each name that takes a new
// content, in the order they are made (a later one wins).
std::map<std::string, BytesSetAfter> PatchedAfter(const std::vector<IntentStep>& steps) {
  std::map<std::string, BytesSetAfter> after;
  for (const auto& s : steps)
    if ((s.kind == IntentStep::Write || s.kind == IntentStep::Copy) && s.content)
      after.emplace(s.name, BytesSetAfter());
  if (after.empty()) return after;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Patch)
      if (const auto it = after.find(s.name); it != after.end()) it->second[s.offset] = s.value;
  return after;
}

const BytesSetAfter& AfterOf(const std::map<std::string, BytesSetAfter>& after, const std::string& name) {
  static const BytesSetAfter none;
  const auto it = after.find(name);
  return it == after.end() ? none : it->second;
}

// The content a step's staged file in the folder itself holds: a new
// content of a file that is no link. A moved file or link records none.
std::optional<ContentDigest> OwnContent(const IntentStep& step) {
  return step.through.empty() ? step.content : std::nullopt;
}

IoError StagedLost(const fs::path& shown, const fs::path& staged, const fs::path& target) {
  return IoError("无法完成对文件 " + shown.string() + " 的修改: 它的暂存文件 " + staged.string() +
                     " 不在了, 而 " + target.string() +
                     " 也不是要写入的新内容 (它所在的磁盘是否未接上, 或换了另一个?)",
                 shown.string());
}

// Whether a link that ends at `resolved` still ends at the file a step
// recorded as `through` (both with the links along them followed): the same
// path, or the same name in the same folder reached another way (a second
// mount of it). A file of the same identity elsewhere (a hard link) is not
// the same: a rename over the recorded path would not reach it.
bool SameLinkedFile(const std::optional<fs::path>& resolved, const fs::path& through) {
  if (!resolved) return false;
  if (*resolved == through) return true;
  std::error_code ec;
  return resolved->filename() == through.filename() &&
         fs::equivalent(resolved->parent_path(), through.parent_path(), ec) && !ec;
}

// The names whose W step moves a linked work file (an "S" line): until that
// step is made, the link is the staged one.
std::set<std::string> MovedLinks(const std::vector<IntentStep>& steps) {
  std::set<std::string> names;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Write && s.linkText) names.insert(s.name);
  return names;
}

// The file a step of a linked work file writes: the one its link pointed to
// when the change began. The link is the staged one while a move of it is
// still to be made. Throws IoError when the link points elsewhere now, or
// the folder of that file is gone (a disk not there).
fs::path LinkedFileOf(const WorkFolder& folder, const IntentStep& step,
                      const std::set<std::string>& movedLinks) {
  const fs::path target = folder.Dir() / step.name;
  const fs::path through = ThroughOf(folder, step);
  fs::path link = target;
  if (movedLinks.count(step.name) && Exists(StagedPathOf(target))) link = StagedPathOf(target);
  if (!IsLink(link) || !SameLinkedFile(ResolvedLink(link), through))
    throw IoError("文件 " + target.string() + " 已不是指向 " + through.string() + " 的链接", target.string());
  std::error_code ec;
  if (!fs::is_directory(through.parent_path(), ec))
    throw IoError("文件 " + target.string() + " 是指向 " + through.string() + " 的链接, 但文件夹 " +
                      through.parent_path().string() + " 不存在",
                  target.string());
  return through;
}

// LinkedFileOf once for each work file and recorded file: an intent may
// hold a patch step a byte, each naming the same link.
class LinkedFiles {
 public:
  LinkedFiles(const WorkFolder& folder, const std::vector<IntentStep>& steps)
      : folder_(folder), moved_(MovedLinks(steps)) {}
  const fs::path& Of(const IntentStep& step) {
    const auto key = std::make_pair(step.name, step.through);
    auto it = found_.find(key);
    if (it == found_.end()) it = found_.emplace(key, LinkedFileOf(folder_, step, moved_)).first;
    return it->second;
  }

 private:
  const WorkFolder& folder_;
  std::set<std::string> moved_;
  std::map<std::pair<std::string, std::string>, fs::path> found_;
};

// The byte patches of a committed change, file by file in the order the
// steps first name them: each file is synced once its bytes are in, before
// the intent file may go. A file that is no link is opened as one: a link
// put there since is not written through.
void ApplyPatches(const WorkFolder& folder, const std::vector<IntentStep>& steps, LinkedFiles& linked) {
  std::vector<std::vector<const IntentStep*>> files;
  std::map<std::string_view, std::size_t> fileOf;
  for (const auto& s : steps) {
    if (s.kind != IntentStep::Patch) continue;
    const auto [it, added] = fileOf.emplace(s.name, files.size());
    if (added) files.emplace_back();
    files[it->second].push_back(&s);
  }
  for (const auto& patches : files) {
    const IntentStep& first = *patches.front();
    const fs::path shown = folder.Dir() / first.name;
    const fs::path path = first.through.empty() ? shown : linked.Of(first);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(errno), shown.string());
    try {
      struct stat st {};
      if (::fstat(fd, &st) != 0) throw IoError("无法打开文件 " + shown.string(), shown.string());
      for (const IntentStep* s : patches) {
        if (s->offset >= static_cast<std::uint64_t>(st.st_size))
          throw IoError("文件 " + shown.string() + " 太短", shown.string());
        WriteFdAt(fd, std::span<const std::uint8_t>(&s->value, 1), s->offset, shown);
        Step(WriteStep::Patched);
      }
      SyncFd(fd, shown);
      Step(WriteStep::PatchSynced);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
}

void RenameOver(const fs::path& staged, const fs::path& target, const fs::path& shown) {
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int err = errno;
    throw IoError("无法替换文件 " + shown.string() + ": " + ErrnoText(err), shown.string());
  }
  Step(WriteStep::Renamed);
  RemoveUndo(target);
}

// A C step whose staged file is there: the staged bytes go into the file
// itself, which keeps its owner, group and all else the user set on it.
// Safe to run again while the staged file is there: the file is written
// whole again; the staged file goes only once the bytes are synced. A file
// gone since takes the staged file in its place, as a W step would.
void CopyInPlace(const fs::path& staged, const fs::path& file, const fs::path& shown) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(staged, ec))) throw NotAsStaged(shown);
  const Bytes data = WorkFolder(staged.parent_path()).ReadAll(staged.filename().string());
  // A link put in the file's place since is not written through.
  const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    RenameOver(staged, file, shown);
    return;
  }
  if (fd < 0) throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(errno), shown.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoError("无法写文件 " + shown.string() + ": " + NotRegularText(st.st_mode), shown.string());
  }
  // Through an undo file: a copy cut short part way (a full disk, a kill
  // inside the write) would leave the file neither old nor new, and a
  // give-up of the change then without either content.
  WriteWholeInPlace(fd, file, shown, data);
  RemoveFile(staged);
}

// One step of a committed change. Each is safe to run again: a staged file
// already renamed is gone, an erased file is missing, a byte set is set
// again to the same value. The folders of linked files it renamed in are
// added to `renamedIn`.
void ApplyIntentStep(const WorkFolder& folder, const IntentStep& step, LinkedFiles& linked,
                     std::set<fs::path>& renamedIn, const std::map<std::string, BytesSetAfter>& after) {
  const fs::path target = folder.Dir() / step.name;
  switch (step.kind) {
    case IntentStep::EraseAll:
      for (const auto& path : folder.AllSpellings(step.name)) RemoveFile(path);
      return;
    case IntentStep::EraseExact:
      if (ListedExactly(folder.Dir(), step.name)) RemoveFile(target);
      return;
    case IntentStep::Patch: return;
    case IntentStep::Copy: {
      const StepStagedFiles staged = StagedFilesOfStep(folder, step);
      const fs::path& from = staged.beside ? *staged.beside : *staged.own;
      const fs::path& file = staged.beside ? linked.Of(step) : target;
      switch (JudgeStagedStep(from, file, step.content, AfterOf(after, step.name))) {
        case StagedStepState::Staged: CopyInPlace(from, file, target); break;
        case StagedStepState::Done: break;
        case StagedStepState::Lost: throw StagedLost(target, from, file);
      }
      if (staged.beside) renamedIn.insert(file.parent_path());
      return;
    }
    case IntentStep::Write: break;
  }
  const StepStagedFiles staged = StagedFilesOfStep(folder, step);
  // The folder's own staged file: a content, a moved file, or a moved link.
  // Judged again here, not only by CheckIntent: a disk that goes away
  // between two steps must stop the change, not have its step skipped.
  if (staged.own) {
    switch (JudgeStagedStep(*staged.own, target, OwnContent(step), AfterOf(after, step.name))) {
      case StagedStepState::Staged: RenameOver(*staged.own, target, target); break;
      case StagedStepState::Done: break;
      case StagedStepState::Lost: throw StagedLost(target, *staged.own, target);
    }
  }
  // A linked work file's new content, beside the file it points to: nothing
  // in the folder takes the link's place.
  if (staged.beside) {
    const fs::path& file = linked.Of(step);
    switch (JudgeStagedStep(*staged.beside, file, step.content, AfterOf(after, step.name))) {
      case StagedStepState::Staged: {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(*staged.beside, ec))) throw NotAsStaged(target);
        RenameOver(*staged.beside, file, target);
        break;
      }
      case StagedStepState::Done: break;
      case StagedStepState::Lost: throw StagedLost(target, *staged.beside, file);
    }
    // Synced also when a run killed before its sync made the rename: the
    // intent file must not go before the rename is there for good.
    renamedIn.insert(file.parent_path());
  }
}

}  // namespace

namespace {

// Hashes `size` bytes that start at `base` in their file, the bytes `after`
// sets taken as set.
void HashPart(crypto_generichash_state& state, const std::uint8_t* data, std::size_t size, std::uint64_t base,
              const BytesSetAfter& after) {
  std::size_t done = 0;
  for (auto it = after.lower_bound(base); it != after.end() && it->first < base + size; ++it) {
    const auto at = static_cast<std::size_t>(it->first - base);
    crypto_generichash_update(&state, data + done, at - done);
    crypto_generichash_update(&state, &it->second, 1);
    done = at + 1;
  }
  crypto_generichash_update(&state, data + done, size - done);
}

}  // namespace

BytesSetAfter PatchedBytesOf(const std::vector<IntentStep>& steps, const std::string& name) {
  BytesSetAfter after;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Patch && s.name == name) after[s.offset] = s.value;
  return after;
}

ContentDigest DigestOf(std::span<const std::uint8_t> data, const BytesSetAfter& after) {
  ContentDigest content{data.size(), {}};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, content.digest.size());
  HashPart(state, data.data(), data.size(), 0, after);
  crypto_generichash_final(&state, content.digest.data(), content.digest.size());
  return content;
}

bool HoldsContent(const fs::path& path, const ContentDigest& content, const BytesSetAfter& after) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == content.size;
  if (same) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, content.digest.size());
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(content.size, 1 << 20) + 1);
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        same = n == 0;
        break;
      }
      HashPart(state, buffer.data(), static_cast<std::size_t>(n), total, after);
      total += static_cast<std::uint64_t>(n);
    }
    std::array<std::uint8_t, 32> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    same = same && total == content.size && digest == content.digest;
  }
  ::close(fd);
  return same;
}

StagedStepState JudgeStagedStep(const fs::path& staged, const fs::path& target,
                                const std::optional<ContentDigest>& content, const BytesSetAfter& after) {
  if (Exists(staged)) return StagedStepState::Staged;
  if (!content) return StagedStepState::Done;
  return HoldsContent(target, *content, after) ? StagedStepState::Done : StagedStepState::Lost;
}

std::string RecordedThrough(const fs::path& dir, const fs::path& link, const fs::path& target) {
  std::error_code ec;
  fs::path cur = link;
  for (int hops = 0; hops < 40 && IsLink(cur); ++hops) {
    const fs::path to = fs::read_symlink(cur, ec);
    if (ec || to.is_absolute()) return target.string();
    cur = cur.parent_path() / to;
  }
  const fs::path relative = target.lexically_relative(fs::weakly_canonical(dir, ec));
  return ec || relative.empty() ? target.string() : relative.string();
}

fs::path ThroughOf(const WorkFolder& folder, const IntentStep& step) {
  const fs::path through =
      fs::path(step.through).is_absolute() ? fs::path(step.through) : folder.Dir() / step.through;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(through, ec);
  return ec ? through : resolved;
}

StepStagedFiles StagedFilesOfStep(const WorkFolder& folder, const IntentStep& step) {
  StepStagedFiles staged;
  if (step.kind != IntentStep::Write && step.kind != IntentStep::Copy) return staged;
  if (step.linkText || step.through.empty()) staged.own = StagedPathOf(folder.Dir() / step.name);
  if (!step.through.empty()) staged.beside = StagedPathOf(ThroughOf(folder, step));
  return staged;
}

std::string IntentText(const std::vector<IntentStep>& steps, bool givenUp) {
  std::string text(givenUp ? kGivenUpMagic : kIntentMagic);
  for (const auto& s : steps) {
    text += static_cast<char>(s.kind);
    text += ' ';
    if (s.kind == IntentStep::Patch) text += std::to_string(s.offset) + " " + std::to_string(s.value) + " ";
    text += s.name + "\n";
    if (!s.through.empty()) text += "T " + s.through + "\n";
    if (s.linkText) text += "S " + *s.linkText + "\n";
    if (s.content) text += "D " + std::to_string(s.content->size) + " " + HexOf(s.content->digest) + "\n";
  }
  return text;
}

IntentReading ReadIntent(const Bytes& data) {
  IntentReading read;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  read.givenUp = text.starts_with(kGivenUpMagic);
  if (!read.givenUp && !text.starts_with(kIntentMagic)) {
    read.firstBadLine = 1;
    return read;
  }
  std::size_t lineNumber = 1;
  // After a step line that cannot be read, the lines that qualify it are
  // passed over with it: they must not qualify the step before.
  bool skipping = false;
  const auto bad = [&] {
    if (!read.firstBadLine) read.firstBadLine = lineNumber;
  };
  for (std::size_t at = (read.givenUp ? kGivenUpMagic : kIntentMagic).size(); at < text.size();) {
    ++lineNumber;
    const std::size_t end = text.find('\n', at);
    // A last line without its end: the file was cut short in it.
    if (end == std::string_view::npos) {
      bad();
      break;
    }
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 3 || line[1] != ' ') {
      // Maybe a step line cut short: what qualifies it goes with it.
      bad();
      skipping = true;
      continue;
    }
    std::string_view rest = line.substr(2);
    // The lines that qualify the step before them.
    if (line[0] == 'T' || line[0] == 'D' || line[0] == 'S') {
      if (skipping) {
        bad();
        continue;
      }
      IntentStep* const last = read.steps.empty() ? nullptr : &read.steps.back();
      const bool content = last && (last->kind == IntentStep::Write || last->kind == IntentStep::Copy);
      if (line[0] == 'T') {
        if (!last || (!content && last->kind != IntentStep::Patch) || !last->through.empty())
          bad();
        else
          last->through = std::string(rest);
      } else if (line[0] == 'D') {
        std::optional<ContentDigest> digest =
            content && !last->content ? ParseContentDigest(rest) : std::nullopt;
        if (!digest)
          bad();
        else
          last->content = digest;
      } else {
        if (!last || last->kind != IntentStep::Write || last->linkText)
          bad();
        else
          last->linkText = std::string(rest);
      }
      continue;
    }
    skipping = true;
    IntentStep step{static_cast<IntentStep::Kind>(line[0]), {}};
    switch (line[0]) {
      case IntentStep::Write:
      case IntentStep::Copy:
      case IntentStep::EraseAll:
      case IntentStep::EraseExact: break;
      case IntentStep::Patch: {
        const auto offset = SpaceField(rest);
        const auto value = SpaceField(rest);
        const auto o = offset ? ParseDecimal(*offset, 19) : std::nullopt;
        const auto v = value ? ParseDecimal(*value, 3) : std::nullopt;
        if (!o || !v || *v > 255) {
          bad();
          continue;
        }
        step.offset = *o;
        step.value = static_cast<std::uint8_t>(*v);
        break;
      }
      default: bad(); continue;
    }
    // Only names of the folder itself: a damaged file must not move or
    // erase anything elsewhere.
    step.name = std::string(rest);
    if (step.name.empty() || step.name.find_first_of("/\\") != std::string::npos || step.name == "." ||
        step.name == "..") {
      bad();
      continue;
    }
    skipping = false;
    read.steps.push_back(std::move(step));
    read.lines.push_back(lineNumber);
  }
  return read;
}

std::optional<std::vector<IntentStep>> ParseIntent(const Bytes& data, bool* givenUp) {
  IntentReading read = ReadIntent(data);
  if (read.firstBadLine) return std::nullopt;
  if (givenUp) *givenUp = read.givenUp;
  return std::move(read.steps);
}

void CheckIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  LinkedFiles linked(folder, steps);
  const auto after = PatchedAfter(steps);
  std::error_code ec;
  // A file a step replaces, erases or patches must be a regular file (or,
  // for a rename or an erase in the folder, a link, which goes itself):
  // a rename over a FIFO or device that took a work file's place would
  // make it a plain file.
  const auto refuseSpecial = [](const fs::path& file, const fs::path& shown, const std::string& what) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return;
    const std::string where = file == shown ? std::string() : " (" + file.string() + ")";
    throw IoError(what + shown.string() + where + ": " + NotRegularText(st.st_mode) + ", 不是普通文件",
                  shown.string());
  };
  std::map<fs::path, std::string> dirs;  // each folder a step renames into, with a work file it holds
  bool inFolder = false;
  StepNeeds needs;
  // The file each patched name will be once the renames are made: its
  // staged file while that is still to be renamed.
  std::map<std::pair<std::string, std::string>, fs::path> patchedFile;
  for (const auto& s : steps) {
    const fs::path target = folder.Dir() / s.name;
    switch (s.kind) {
      case IntentStep::EraseAll:
        inFolder = true;
        for (const auto& path : folder.AllSpellings(s.name)) {
          refuseSpecial(path, path, "无法删除文件 ");
          needs.replaced.push_back({path, path, "无法删除文件 "});
        }
        continue;
      case IntentStep::EraseExact:
        inFolder = true;
        if (ListedExactly(folder.Dir(), s.name)) {
          refuseSpecial(target, target, "无法删除文件 ");
          needs.replaced.push_back({target, target, "无法删除文件 "});
        }
        continue;
      case IntentStep::Patch: continue;
      case IntentStep::Write:
      case IntentStep::Copy: break;
    }
    const StepStagedFiles files = StagedFilesOfStep(folder, s);
    // A C step writes into the file itself, which must let the program in.
    const auto refuseUnwritable = [&](const fs::path& file) {
      if (s.kind != IntentStep::Copy || !Exists(file)) return;
      if (const std::string why = NotWritableText(file); !why.empty())
        throw IoError("无法写文件 " + target.string() + ": " + why, target.string());
    };
    // A W step renames its staged file over the file, a C step copies it in.
    const auto need = [&](const fs::path& file, const fs::path& staged) {
      if (s.kind != IntentStep::Copy) return needs.replaced.push_back({file, target, "无法替换文件 "});
      std::error_code sized;
      const std::uint64_t size = s.content ? s.content->size : fs::file_size(staged, sized);
      needs.copied.push_back({file, target, "无法写文件 ", sized ? 0 : size});
    };
    // The writers stage plain files, and a link only as the copy of a
    // linked work file they move, with the text the intent records.
    if (files.own) {
      inFolder = true;
      const auto status = fs::symlink_status(*files.own, ec);
      if (fs::exists(status)) {
        const bool asStaged = s.linkText ? fs::is_symlink(status) &&
                                               fs::read_symlink(*files.own, ec).string() == *s.linkText && !ec
                                         : fs::is_regular_file(status);
        if (!asStaged) throw NotAsStaged(target);
      }
      switch (JudgeStagedStep(*files.own, target, OwnContent(s), AfterOf(after, s.name))) {
        case StagedStepState::Staged:
          refuseSpecial(target, target, "无法替换文件 ");
          refuseUnwritable(target);
          need(target, *files.own);
          if (s.through.empty()) patchedFile[{s.name, {}}] = *files.own;
          break;
        case StagedStepState::Done: break;
        case StagedStepState::Lost: throw StagedLost(target, *files.own, target);
      }
    }
    if (!files.beside) continue;
    const fs::path& file = linked.Of(s);
    const auto status = fs::symlink_status(*files.beside, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) throw NotAsStaged(target);
    switch (JudgeStagedStep(*files.beside, file, s.content, AfterOf(after, s.name))) {
      case StagedStepState::Staged:
        refuseSpecial(file, target, "无法替换文件 ");
        refuseUnwritable(file);
        need(file, *files.beside);
        dirs.emplace(file.parent_path(), s.name);
        patchedFile[{s.name, s.through}] = *files.beside;
        break;
      case StagedStepState::Done: break;
      case StagedStepState::Lost: throw StagedLost(target, *files.beside, file);
    }
  }
  // The patches, once for each file with the farthest byte it takes.
  std::map<std::pair<std::string, std::string>, std::uint64_t> farthest;
  for (const auto& s : steps) {
    if (s.kind != IntentStep::Patch) continue;
    auto [it, added] = farthest.emplace(std::make_pair(s.name, s.through), s.offset);
    if (!added) it->second = std::max(it->second, s.offset);
  }
  for (const auto& [key, offset] : farthest) {
    const fs::path shown = folder.Dir() / key.first;
    const IntentStep step{IntentStep::Patch, key.first, 0, 0, key.second};
    const auto pending = patchedFile.find(key);
    const fs::path file = pending != patchedFile.end() ? pending->second
                          : key.second.empty()         ? shown
                                                       : linked.Of(step);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
      throw IoError("无法写文件 " + shown.string() + ": 文件不存在", shown.string());
    if (!S_ISREG(st.st_mode)) {
      const std::string kind = NotRegularText(st.st_mode);
      throw IoError(
          "无法写文件 " + shown.string() + ": " + (kind.empty() ? "它是链接" : kind) + ", 不是普通文件",
          shown.string());
    }
    if (offset >= static_cast<std::uint64_t>(st.st_size))
      throw IoError("文件 " + shown.string() + " 太短", shown.string());
    if (const std::string why = NotWritableText(file); !why.empty())
      throw IoError("无法写文件 " + shown.string() + ": " + why, shown.string());
    needs.patched.push_back({file, shown, "无法写文件 "});
  }
  if (inFolder) dirs.emplace(folder.Dir(), std::string());
  for (const auto& [dir, name] : dirs) needs.folders.emplace(dir, name.empty() ? dir : folder.Dir() / name);
  CheckStepNeeds(needs);
  for (const auto& [dir, name] : dirs)
    if (const std::string why = NotWritableText(dir); !why.empty()) {
      const fs::path shown = name.empty() ? dir : folder.Dir() / name;
      throw IoError("无法修改文件 " + shown.string() + ": 文件夹 " + dir.string() + " " + why,
                    shown.string());
    }
}

std::vector<std::string> MadeAlready(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<std::string> made;
  LinkedFiles linked(folder, steps);
  const auto after = PatchedAfter(steps);
  for (const auto& s : steps) {
    if (s.kind != IntentStep::Write && s.kind != IntentStep::Copy) continue;
    try {
      const StepStagedFiles files = StagedFilesOfStep(folder, s);
      const fs::path target = folder.Dir() / s.name;
      // A moved link with a new content is new once its content is in.
      const fs::path& file = files.beside ? linked.Of(s) : target;
      const bool done = files.beside
                            ? JudgeStagedStep(*files.beside, file, s.content, AfterOf(after, s.name)) ==
                                  StagedStepState::Done
                            : JudgeStagedStep(*files.own, target, OwnContent(s), AfterOf(after, s.name)) ==
                                  StagedStepState::Done;
      // A copy into the file is in before its staged file goes: a kill
      // between the two leaves the file new while its staged file is there.
      const bool copied =
          s.kind == IntentStep::Copy && s.content && HoldsContent(file, *s.content, AfterOf(after, s.name));
      if (done || copied) made.push_back(s.name);
    } catch (const std::exception&) {
    }
  }
  return made;
}

void ApplyIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  LinkedFiles linked(folder, steps);
  std::set<fs::path> renamedIn;
  const auto after = PatchedAfter(steps);
  for (const auto& step : steps) ApplyIntentStep(folder, step, linked, renamedIn, after);
  ApplyPatches(folder, steps, linked);
  // The new contents of linked files must be in place for good before the
  // intent file goes, as the folder's own are (DropIntent).
  for (const auto& dir : renamedIn) SyncFolder(dir);
}

std::vector<fs::path> StagedFilesOf(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<fs::path> staged;
  for (const auto& s : steps) {
    const StepStagedFiles files = StagedFilesOfStep(folder, s);
    if (files.own) staged.push_back(*files.own);
    if (files.beside) staged.push_back(*files.beside);
  }
  return staged;
}

// Before the intent file goes, the steps must be on disk for good: a power
// cut that kept its removal and lost a rename would leave that file old and
// the others new. And its removal must be too: completed again at a later
// start, after a whole save put a file's new name in place and before that
// save synced the folder, an erase step would erase the file the later save
// wrote and a patch would set its old byte in it.
void DropIntent(const fs::path& intentPath, const fs::path& shown) {
  SyncFolder(intentPath.parent_path());
  // One left behind would be made again at a later start, over what the
  // folder holds by then.
  if (::unlink(intentPath.c_str()) != 0 && errno != ENOENT)
    throw IoError("写文件 " + shown.string() + " 失败: " + ErrnoText(errno), shown.string());
  Step(WriteStep::IntentRemoved);
  SyncFolder(intentPath.parent_path());
}

}  // namespace hidden_files

namespace {

using namespace hidden_files;

// A name WriteTogether takes: one of the folder itself.
void CheckOwnName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\\n") != std::string::npos)
    throw IoError("文件名 " + name + " 不在程序文件夹中", name);
}

// An entry of the folder as a change of several files leaves it: a file of
// the folder under its own or a new name, or a new content.
struct PlannedEntry {
  std::string name;
  std::optional<fs::path> file;  // the existing file it is; for a link, the link
  const FileChange* content = nullptr;
  bool folder = false;
  // A link: the file its bytes are, where its new content goes.
  std::optional<fs::path> through{};
  // A link that ends nowhere (a loop): it may move or go, but takes no
  // bytes, which would turn it into a plain file.
  bool broken = false;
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
bool StageExisting(const fs::path& from, const fs::path& staged, const fs::path& shown) {
  ::unlink(staged.c_str());
  if (::link(from.c_str(), staged.c_str()) == 0) return true;
  const int err = errno;
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK)
    throw IoError("无法在文件夹 " + staged.parent_path().string() + " 中创建文件 (保存 " + shown.string() +
                      "): " + ErrnoText(err),
                  shown.string());
  // A copy in place of the moved file must keep what the user set on it.
  struct stat st {};
  if (::stat(from.c_str(), &st) == 0 && !ReplacementKeepsOwner(st))
    throw IoError("无法移动文件 " + from.string() + " (保存 " + shown.string() + "): 文件夹 " +
                      staged.parent_path().string() +
                      " 所在的磁盘不支持硬链接, 而程序复制的文件无法保持它的所有者 (" +
                      std::to_string(st.st_uid) + ") 和组 (" + std::to_string(st.st_gid) + ")",
                  shown.string());
  const Bytes data = WorkFolder(from.parent_path()).ReadAll(from.filename().string());
  WriteThroughTemp(staged, data, shown, from);
  return false;
}

// A linked work file moving to a new name: a new link with its text, made
// durable by the caller's sync of the folder.
void StageLink(const std::string& text, const fs::path& staged, const fs::path& shown) {
  ::unlink(staged.c_str());
  if (::symlink(text.c_str(), staged.c_str()) != 0)
    throw IoError("无法在文件夹 " + staged.parent_path().string() + " 中创建链接 (移动 " + shown.string() +
                      "): " + ErrnoText(errno),
                  shown.string());
}

// The entries of the folder that a link's chain of links reaches, in the
// order it reaches them (`home`: the folder with its links followed). The
// link shows their bytes, so a change must not take them from under it.
std::vector<std::string> FolderEntriesOnChain(const fs::path& home, const fs::path& link,
                                              const std::set<std::string>& names) {
  std::vector<std::string> reached;
  std::error_code ec;
  fs::path cur = link;
  for (int hops = 0; hops < 40 && IsLink(cur); ++hops) {
    const fs::path to = fs::read_symlink(cur, ec);
    if (ec) break;
    cur = to.is_absolute() ? to : cur.parent_path() / to;
    const std::string name = cur.filename().string();
    if (names.count(name) && fs::weakly_canonical(cur.parent_path(), ec) == home && !ec)
      reached.push_back(name);
  }
  return reached;
}

// A link of the folder that reaches other entries of it (two signs showing
// the same pages) stays right only while those entries stay where they are:
// a change that moves or erases one would leave the link showing another
// file or none (a link to itself); one that moves the link and writes
// through it would give the other screen's file the bytes meant for the
// link's own (a moved screen's address); and a new content of the file
// written through two names at once would keep one write and lose the
// other. Each is refused, naming the link and the file, before anything is
// touched. A link erased alone, or moved with nothing written through it,
// leaves every file's bytes as they were.
void RefuseInnerLinkBreaks(const fs::path& dir, const std::map<std::string, std::vector<std::string>>& inner,
                           const std::vector<PlannedEntry>& entries,
                           const std::vector<IntentStep>& patchSteps) {
  if (inner.empty()) return;
  std::set<std::string> patched;
  for (const auto& p : patchSteps) patched.insert(p.name);
  const auto refuse = [&](const std::string& link, const std::string& file) {
    throw IoError("无法修改文件 " + (dir / link).string() + ": 它是指向程序文件夹中另一文件 " +
                      (dir / file).string() + " 的链接",
                  (dir / link).string());
  };
  // Under its own name as the change leaves the folder: its own file, or a
  // new content in its place.
  const auto stays = [&](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const PlannedEntry& e) {
      return e.name == name && (!e.file || e.file->filename() == name);
    });
  };
  for (const auto& [link, reached] : inner) {
    for (const auto& name : reached)
      if (!stays(name)) refuse(link, reached.back());
    for (const auto& e : entries)
      if (e.file && e.file->filename() == link && e.name != link && (e.content || patched.count(e.name)))
        refuse(link, reached.back());
  }
  // The writes each file of the folder takes, by its name, with the names
  // they go through and whether each is a new content.
  std::map<std::string, std::vector<std::pair<std::string, bool>>> writes;
  for (const auto& e : entries) {
    if (!e.content && !patched.count(e.name)) continue;
    const auto it = e.file ? inner.find(e.file->filename().string()) : inner.end();
    writes[it == inner.end() ? e.name : it->second.back()].emplace_back(e.name, e.content != nullptr);
  }
  for (const auto& [file, through] : writes) {
    if (through.size() < 2 ||
        std::none_of(through.begin(), through.end(), [](const auto& w) { return w.second; }))
      continue;
    for (const auto& w : through)
      if (inner.count(w.first)) refuse(w.first, file);
  }
}

// The file whose owner, group and the rest a new content's file takes.
fs::path KeptFileOf(const fs::path& dir, const PlannedEntry& e) {
  return e.through ? *e.through : e.file.value_or(dir / e.name);
}

// Whether a new content may replace its file: a new file can keep what the
// user set on the old one. Else its bytes go into the file in place, which
// must then be writable, and may not be a file of the folder that also
// moves (its bytes would go under its old name). Refuses, touching nothing.
bool ContentReplacesFile(const fs::path& dir, const PlannedEntry& e, bool moved) {
  const fs::path kept = KeptFileOf(dir, e);
  struct stat st {};
  if (::stat(kept.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ReplacementKeepsOwner(st)) return true;
  const fs::path shown = dir / e.name;
  if (moved && !e.through)
    throw IoError(OwnerNotKeptText(shown, st) + "它是移动到这个名字的文件 " + e.file->string(),
                  shown.string());
  const int fd = ::open(kept.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoError(OwnerNotKeptText(shown, st) + ErrnoText(errno), shown.string());
  ::close(fd);
  RefuseLosingSetId(st, shown);
  return false;
}

// A change of several files as planned: every refusal made and every step
// known, nothing on disk touched.
struct ChangePlan {
  std::vector<PlannedEntry> entries;  // the folder as the change leaves it
  std::vector<std::string> before;    // the folder's names before it
  std::vector<IntentStep> steps;
  // Each W step (its index in `steps`) with the entry it puts in place.
  std::vector<std::pair<std::size_t, std::size_t>> staging;
  fs::path intent, shown;  // the intent file, and the work file its errors name
};

// Plan: the folder as the change leaves it, built step by step as the change
// is defined, the refusals, and the steps that get there. Touches nothing.
ChangePlan PlanChange(const WorkFolder& folder, std::span<const FileChange> changes,
                      std::span<const FileMove> moves, std::span<const BytePatch> patches) {
  const fs::path& dir = folder.Dir();
  for (const auto& c : changes) CheckOwnName(c.name);
  for (const auto& m : moves) {
    CheckOwnName(m.from);
    if (!m.to.empty()) CheckOwnName(m.to);
  }
  for (const auto& p : patches) CheckOwnName(p.name);

  ChangePlan plan;
  std::vector<PlannedEntry>& entries = plan.entries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const bool link = IsLink(entry.path());
    std::error_code followed;
    const bool isFolder = fs::is_directory(fs::symlink_status(entry.path(), followed)) ||
                          (link && fs::is_directory(entry.path(), followed));
    const auto through = link ? ResolvedLink(entry.path()) : std::nullopt;
    entries.push_back({name, entry.path(), nullptr, isFolder, through, link && !through});
    plan.before.push_back(name);
  }
  if (ec) throw IoError("无法读取文件夹 " + dir.string() + ": " + ec.message(), dir.string());
  // The links that reach other entries of the folder, each with those.
  std::map<std::string, std::vector<std::string>> inner;
  {
    const std::set<std::string> names(plan.before.begin(), plan.before.end());
    const fs::path home = fs::weakly_canonical(dir, ec);
    for (const auto& e : entries)
      if (e.through)
        if (auto reached = FolderEntriesOnChain(home, *e.file, names); !reached.empty())
          inner.emplace(e.name, std::move(reached));
  }
  // A device, FIFO or socket, or a link to one, is no file of the program's:
  // nothing may write, move or erase it.
  const auto special = [](const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? NotRegularText(st.st_mode) : std::string();
  };
  const auto held = [&](const PlannedEntry& e, const std::string& what) {
    if (e.folder) throw IoError(what + e.file->string() + ": 是文件夹", e.file->string());
    if (const std::string kind = e.file ? special(*e.file) : std::string(); !kind.empty())
      throw IoError(what + e.file->string() + ": " + kind + ", 不是普通文件", e.file->string());
  };
  const auto writable = [&](const PlannedEntry& e, const std::string& what) {
    held(e, what);
    if (e.broken)
      throw IoError(what + e.file->string() + ": 它是一个链接, 但不指向任何文件 (链接成环或无法读取)",
                    e.file->string());
  };
  // Each content keeps the spelling its file has now, and a linked file its
  // link.
  std::vector<std::string> spellings;
  std::vector<std::optional<PlannedEntry>> linked(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const FileChange& c = changes[i];
    spellings.push_back(folder.PathOf(c.name).filename().string());
    std::erase_if(entries, [&](const PlannedEntry& e) {
      if (!SameNameNoCase(e.name, c.name)) return false;
      // A file a move takes away keeps its bytes: the content is for what
      // the moves leave under the name.
      if (std::any_of(moves.begin(), moves.end(), [&](const FileMove& m) { return m.from == e.name; }))
        return false;
      held(e, c.data ? "无法替换文件 " : "无法删除文件 ");
      if (c.data && e.name == spellings[i] && (e.through || e.broken)) linked[i] = e;
      return true;
    });
  }
  for (const auto& m : moves) {
    const auto from = FindPlanned(entries, m.from);
    if (from == entries.end()) {
      const auto path = (dir / m.from).string();
      throw IoError("文件 " + path + " 不存在", path);
    }
    held(*from, "无法移动文件 ");
    PlannedEntry moved = std::move(*from);
    entries.erase(from);
    // A move to no name drops that very file (a second spelling).
    if (m.to.empty()) continue;
    if (const auto to = FindPlanned(entries, m.to); to != entries.end()) {
      const auto path = (dir / to->name).string();
      throw IoError("无法移动文件 " + moved.file->string() + ": " + path + " 已存在", path);
    }
    moved.name = m.to;
    entries.push_back(std::move(moved));
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!changes[i].data) continue;
    PlannedEntry e{spellings[i], std::nullopt, &changes[i], false, std::nullopt};
    if (const auto it = FindPlanned(entries, changes[i].name); it != entries.end()) {
      writable(*it, "无法替换文件 ");
      // A file moved to the name takes the content; when it is a link, the
      // content goes through it.
      if (it->through) {
        e = std::move(*it);
        e.content = &changes[i];
      } else {
        // Its new file keeps the moved file's mode and owner.
        e.name = it->name;
        e.file = it->file;
      }
      entries.erase(it);
    } else if (linked[i]) {
      writable(*linked[i], "无法替换文件 ");
      e = *linked[i];
      e.content = &changes[i];
    }
    entries.push_back(std::move(e));
  }
  std::vector<IntentStep> patchSteps;
  for (const auto& p : patches) {
    const auto it = FindPlanned(entries, p.name);
    const auto path = (dir / (it == entries.end() ? p.name : it->name)).string();
    if (it == entries.end()) throw IoError("文件 " + path + " 不存在", path);
    writable(*it, "无法写文件 ");
    const std::uint64_t size = it->content ? it->content->data->size() : fs::file_size(*it->file, ec);
    if (ec || p.offset >= size) throw IoError("文件 " + path + " 太短", path);
    patchSteps.push_back({IntentStep::Patch, it->name, p.offset, p.value,
                          it->through ? RecordedThrough(dir, *it->file, *it->through) : std::string()});
  }
  RefuseInnerLinkBreaks(dir, inner, entries, patchSteps);

  // The steps: every entry not already in place is staged and renamed over
  // its name (a linked file's content over the file its link points to),
  // then every file of the folder no entry keeps is erased.
  std::vector<IntentStep>& steps = plan.steps;
  std::map<std::string, BytesSetAfter> patchedAfter;
  for (const auto& p : patchSteps) patchedAfter[p.name][p.offset] = p.value;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PlannedEntry& e = entries[i];
    const bool moved = e.file && e.file->filename() != e.name;
    if (!e.content && !moved) continue;
    IntentStep step{IntentStep::Write, e.name};
    if ((e.through || e.broken) && moved) {
      step.linkText = fs::read_symlink(*e.file, ec).string();
      if (ec) throw IoError("无法移动文件 " + e.file->string() + ": " + ec.message(), e.file->string());
    }
    if (e.through && e.content) step.through = RecordedThrough(dir, *e.file, *e.through);
    if (e.content) step.content = DigestOf(*e.content->data, AfterOf(patchedAfter, e.name));
    if (e.content && !ContentReplacesFile(dir, e, moved)) {
      // The bytes go into the file itself (a C step); a linked file that
      // also moves has its link moved by a W step of its own first.
      if (step.linkText) {
        IntentStep link{IntentStep::Write, e.name};
        link.linkText = std::move(step.linkText);
        step.linkText.reset();
        plan.staging.emplace_back(steps.size(), i);
        steps.push_back(std::move(link));
      }
      step.kind = IntentStep::Copy;
    }
    plan.staging.emplace_back(steps.size(), i);
    steps.push_back(std::move(step));
  }
  for (const auto& name : plan.before)
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; }))
      steps.push_back({IntentStep::EraseExact, name});
  steps.insert(steps.end(), patchSteps.begin(), patchSteps.end());
  if (steps.empty()) return plan;
  // The intent file holds a step a line.
  for (const auto& s : steps)
    if (s.through.find('\n') != std::string::npos ||
        (s.linkText && s.linkText->find('\n') != std::string::npos))
      throw IoError("无法保存文件 " + (dir / s.name).string() + ": 它的链接含有换行符",
                    (dir / s.name).string());

  std::string first = !changes.empty() ? spellings.front()
                      : !moves.empty() ? moves.front().to
                                       : patchSteps.front().name;
  if (first.empty()) first = moves.front().from;
  plan.shown = dir / first;
  plan.intent = IntentPathOf(plan.shown);
  // A change an earlier start could not complete keeps its intent and
  // staged files for a later start: this one must not take their names,
  // which would lose it.
  std::vector<std::pair<fs::path, fs::path>> hidden{{plan.intent, plan.shown}};
  for (const auto& [step, entry] : plan.staging) {
    const StepStagedFiles files = StagedFilesOfStep(folder, steps[step]);
    for (const auto& path : {files.own, files.beside})
      if (path) hidden.emplace_back(*path, dir / entries[entry].name);
  }
  // The start asks about a change it kept (its intent file in the folder);
  // anything else under such a name no start asks about, and it stays until
  // the user moves it (a folder, FIFO or link, or a file on a disk the start
  // could not write).
  const bool keptChange = std::any_of(plan.before.begin(), plan.before.end(), [](const std::string& name) {
    const auto leftover = ParseLeftover(name);
    return leftover && leftover->kind == Leftover::Intent;
  });
  for (const auto& [path, shown] : hidden) {
    if (!hidden_files::Exists(path)) continue;
    if (keptChange)
      throw IoError("无法保存文件 " + shown.string() +
                        ": 它的一次中断的保存还未完成, 请按程序启动时的提示处理后重新启动程序",
                    shown.string());
    throw IoError("无法保存文件 " + shown.string() + ": 保存要用的名字 " + path.string() +
                      " 已被占用, 它不属于任何未完成的保存。请移走或删除它, 然后再保存",
                  shown.string());
  }
  return plan;
}

// Undoes the staging of a change that failed before it was made. The intent
// file may be in place already (only the folder's sync after its rename
// failed), and the next start would make its erase steps with or without
// the staged files: they go only once it is gone for good. When it cannot
// be removed, or its removal not synced, they stay, for the start to
// complete the change, or to drop them when no intent is found. False when
// the intent file is still there: the next start completes the change.
bool AbandonStaged(const fs::path& dir, const fs::path& intent, const std::vector<fs::path>& staged) {
  if (hidden_files::Exists(intent)) {
    if (::unlink(intent.c_str()) != 0 && errno != ENOENT) return false;
    Step(WriteStep::IntentRemoved);
    try {
      SyncFolder(dir);
    } catch (const std::exception&) {
      return true;
    }
  }
  for (const auto& p : staged)
    if (::unlink(p.c_str()) == 0) Step(WriteStep::Erased);
  return true;
}

// What a save says that failed once its intent file was on disk: the
// failure, and what the folder holds now, judged by the content on disk as
// the start judges it. Its files already new stand beside old ones of the
// same save until the next start completes it, which it does while the
// intent file is there; a save whose every file is new failed only in what
// came after (a sync), and says so rather than that it failed. `applied`:
// every step was made.
IoError CutShort(const WorkFolder& folder, const ChangePlan& plan, const std::exception& failure,
                 bool applied) {
  const std::vector<std::string> made = MadeAlready(folder, plan.steps);
  std::set<std::string> written;
  for (const auto& s : plan.steps)
    if (s.kind == IntentStep::Write || s.kind == IntentStep::Copy) written.insert(s.name);
  const bool allNew =
      applied || (!written.empty() && std::set<std::string>(made.begin(), made.end()) == written);
  std::string names;
  for (const auto& name : made) names += "\n" + (folder.Dir() / name).string();
  const std::string why = failure.what();
  std::string text = allNew && !made.empty()
                         ? "下面这些文件已是新的内容:" + names + "\n但保存随后出错: " + why
                     : allNew        ? "这次保存的每一步都已做完, 但随后出错: " + why
                     : !made.empty() ? "保存只完成了一部分: 下面这些文件已是新的内容, "
                                       "同一次保存的其他文件还是旧的:" +
                                           names + "\n未能完成的原因: " + why
                                     : why;
  if (hidden_files::Exists(plan.intent))
    text += allNew
                ? "\n程序会在下次启动时把这次保存做完。"
                : "\n改正以上问题后重新启动程序, 程序会在启动时把这次保存做完; 在此之前请不要修改这些文件, "
                  "否则所做的修改会被这次保存覆盖。";
  const auto* io = dynamic_cast<const IoError*>(&failure);
  return IoError(text, io ? io->Path() : plan.shown.string());
}

// A C step's staged file is never renamed in: it need only keep its bytes
// from those who may not read the file.
Keeping KeepingOf(const IntentStep& step) {
  return step.kind == IntentStep::Copy ? Keeping::Access : Keeping::Everything;
}

// Stage: every file that ends under a new name or with a new content under
// its hidden staged name, then the intent file naming every step. Failing,
// it leaves the old files and no intent.
void StageChange(const WorkFolder& folder, const ChangePlan& plan) {
  const fs::path& dir = folder.Dir();
  std::error_code ec;
  // A torn patch's undo file belongs to the old file under its old name: it
  // is applied before that file is moved, replaced or patched, and would
  // otherwise be applied at the next start to whatever then has the name.
  std::set<std::string_view> patched;
  for (const auto& s : plan.steps)
    if (s.kind == IntentStep::Patch) patched.insert(s.name);
  for (const auto& name : plan.before) {
    const bool untouched = std::any_of(plan.entries.begin(), plan.entries.end(),
                                       [&](const auto& e) {
                                         return !e.content && e.name == name && e.file->filename() == name;
                                       }) &&
                           !patched.count(name);
    if (!untouched) ApplyLeftoverUndo(ResolvedLink(dir / name).value_or(dir / name), dir / name);
  }

  std::vector<fs::path> staged;
  try {
    // The moved files are linked first: the sync of the folder after each
    // content staged in it makes the links durable too.
    bool unsynced = false;
    for (const bool contents : {false, true}) {
      for (const auto& [step, entry] : plan.staging) {
        const PlannedEntry& e = plan.entries[entry];
        if ((e.content != nullptr) != contents) continue;
        const fs::path target = dir / e.name;
        const StepStagedFiles files = StagedFilesOfStep(folder, plan.steps[step]);
        if (const auto& text = plan.steps[step].linkText) {
          staged.push_back(*files.own);
          StageLink(*text, staged.back(), target);
          unsynced = true;
        }
        if (!e.content) {
          if (e.through || e.broken) continue;
          staged.push_back(*files.own);
          unsynced = StageExisting(*e.file, staged.back(), target);
        } else if (files.beside) {
          if (!fs::is_directory(files.beside->parent_path(), ec))
            throw IoError("文件夹 " + files.beside->parent_path().string() + " 不存在", target.string());
          staged.push_back(*files.beside);
          WriteThroughTemp(staged.back(), *e.content->data, target, *e.through, KeepingOf(plan.steps[step]));
        } else if (!plan.steps[step].linkText) {
          staged.push_back(*files.own);
          WriteThroughTemp(staged.back(), *e.content->data, target, KeptFileOf(dir, e),
                           KeepingOf(plan.steps[step]));
          unsynced = false;
        }
      }
    }
    // A link a power cut loses while the intent file is kept would leave
    // its file erased under the old name and missing under the new one.
    if (unsynced) SyncFolder(dir);
    CheckIntent(folder, plan.steps);
    const std::string text = IntentText(plan.steps);
    WriteThroughTemp(plan.intent, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     plan.shown);
  } catch (const std::exception& e) {
    if (AbandonStaged(dir, plan.intent, staged)) throw;
    throw CutShort(folder, plan, e, false);
  } catch (...) {
    AbandonStaged(dir, plan.intent, staged);
    throw;
  }
}

// Commit: from here on the change is made. A step that fails leaves the
// intent file, so the next start completes it, and the failure says which
// files are new already.
void CommitChange(const WorkFolder& folder, const ChangePlan& plan) {
  // What was checked before the intent file may have changed since (a disk
  // gone away, remounted read-only): no step is made that cannot be made
  // whole, and the change is then abandoned as one that failed to stage.
  try {
    CheckIntent(folder, plan.steps);
  } catch (const std::exception& e) {
    if (AbandonStaged(folder.Dir(), plan.intent, StagedFilesOf(folder, plan.steps))) throw;
    throw CutShort(folder, plan, e, false);
  }
  bool applied = false;
  try {
    ApplyIntent(folder, plan.steps);
    applied = true;
    DropIntent(plan.intent, plan.shown);
  } catch (const std::exception& e) {
    throw CutShort(folder, plan, e, applied);
  }
}

}  // namespace

void WorkFolder::WriteTogether(std::span<const FileChange> changes, std::span<const FileMove> moves,
                               std::span<const BytePatch> patches) const {
  if (changes.empty() && moves.empty() && patches.empty()) return;
  const ChangePlan plan = PlanChange(*this, changes, moves, patches);
  if (plan.steps.empty()) return;
  StageChange(*this, plan);
  CommitChange(*this, plan);
}
