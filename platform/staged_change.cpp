// A change of several files of the program folder as one
// (WorkFolder::WriteTogether), and the steps of its intent file, which the
// change itself and the next start's recovery make alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "platform/hidden_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace hidden_files {

namespace {

constexpr std::string_view kIntentMagic = "TVINTENT1\n";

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

// The file a step of a linked work file writes: the one its link pointed to
// when the change began. The link is the staged one while a move of it is
// still to be made. Throws IoError when the link points elsewhere now, or
// the folder of that file is gone (a disk not there).
fs::path LinkedFileOf(const WorkFolder& folder, const IntentStep& step,
                      const std::vector<IntentStep>& steps) {
  const fs::path target = folder.Dir() / step.name;
  const fs::path through = ThroughOf(folder, step);
  fs::path link = target;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Write && s.linkText && s.name == step.name && Exists(StagedPathOf(target)))
      link = StagedPathOf(target);
  if (!IsLink(link) || ResolvedLink(link) != through)
    throw IoError("文件 " + target.string() + " 已不是指向 " + through.string() + " 的链接", target.string());
  std::error_code ec;
  if (!fs::is_directory(through.parent_path(), ec))
    throw IoError("文件 " + target.string() + " 是指向 " + through.string() + " 的链接, 但文件夹 " +
                      through.parent_path().string() + " 不存在",
                  target.string());
  return through;
}

// The byte patches of a committed change, file by file: each file is synced
// once its bytes are in, before the intent file may go. A file that is no
// link is opened as one: a link put there since is not written through.
void ApplyPatches(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<const IntentStep*> firsts;
  for (const auto& s : steps)
    if (s.kind == IntentStep::Patch &&
        std::none_of(firsts.begin(), firsts.end(), [&](const IntentStep* f) { return f->name == s.name; }))
      firsts.push_back(&s);
  for (const IntentStep* first : firsts) {
    const fs::path shown = folder.Dir() / first->name;
    const fs::path path = first->through.empty() ? shown : LinkedFileOf(folder, *first, steps);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw IoError("无法打开文件 " + shown.string() + ": " + ErrnoText(errno), shown.string());
    try {
      struct stat st {};
      if (::fstat(fd, &st) != 0) throw IoError("无法打开文件 " + shown.string(), shown.string());
      for (const auto& s : steps) {
        if (s.kind != IntentStep::Patch || s.name != first->name) continue;
        if (s.offset >= static_cast<std::uint64_t>(st.st_size))
          throw IoError("文件 " + shown.string() + " 太短", shown.string());
        WriteFdAt(fd, std::span<const std::uint8_t>(&s.value, 1), s.offset, shown);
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

// One step of a committed change. Each is safe to run again: a staged file
// already renamed is gone, an erased file is missing, a byte set is set
// again to the same value. The folders of linked files it renamed in are
// added to `renamedIn`.
void ApplyIntentStep(const WorkFolder& folder, const IntentStep& step, const std::vector<IntentStep>& steps,
                     std::set<fs::path>& renamedIn) {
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
  // The folder's own staged file: a content, a moved file, or a moved link.
  // A linked work file's new content is staged beside the file it points
  // to, and nothing in the folder takes the link's place.
  if (step.linkText || step.through.empty()) {
    const fs::path staged = StagedPathOf(target);
    if (Exists(staged)) RenameOver(staged, target, target);
  }
  if (!step.through.empty()) {
    const fs::path file = LinkedFileOf(folder, step, steps);
    const fs::path staged = StagedPathOf(file);
    if (Exists(staged)) {
      std::error_code ec;
      if (!fs::is_regular_file(fs::symlink_status(staged, ec))) throw NotAsStaged(target);
      RenameOver(staged, file, target);
    }
    // Synced also when a run killed before its sync made the rename: the
    // intent file must not go before the rename is there for good.
    renamedIn.insert(file.parent_path());
  }
}

}  // namespace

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
  const fs::path through(step.through);
  if (through.is_absolute()) return through;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(folder.Dir() / through, ec);
  return ec ? folder.Dir() / through : resolved;
}

std::string IntentText(const std::vector<IntentStep>& steps) {
  std::string text(kIntentMagic);
  for (const auto& s : steps) {
    text += static_cast<char>(s.kind);
    text += ' ';
    if (s.kind == IntentStep::Patch) text += std::to_string(s.offset) + " " + std::to_string(s.value) + " ";
    text += s.name + "\n";
    if (!s.through.empty()) text += "T " + s.through + "\n";
    if (s.linkText) text += "S " + *s.linkText + "\n";
  }
  return text;
}

std::optional<std::vector<IntentStep>> ParseIntent(const Bytes& data) {
  const std::string text(data.begin(), data.end());
  if (!text.starts_with(kIntentMagic) || !text.ends_with('\n')) return std::nullopt;
  std::vector<IntentStep> steps;
  for (std::size_t at = kIntentMagic.size(); at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 3 || line[1] != ' ') return std::nullopt;
    std::string_view rest = std::string_view(line).substr(2);
    // The lines that qualify the step before them.
    if (line[0] == 'T') {
      if (steps.empty() ||
          (steps.back().kind != IntentStep::Write && steps.back().kind != IntentStep::Patch) ||
          !steps.back().through.empty())
        return std::nullopt;
      steps.back().through = std::string(rest);
      continue;
    }
    if (line[0] == 'S') {
      if (steps.empty() || steps.back().kind != IntentStep::Write || steps.back().linkText)
        return std::nullopt;
      steps.back().linkText = std::string(rest);
      continue;
    }
    IntentStep step{static_cast<IntentStep::Kind>(line[0]), {}};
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

void CheckIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::error_code ec;
  for (const auto& s : steps) {
    const fs::path target = folder.Dir() / s.name;
    if (s.kind == IntentStep::Write && (s.linkText || s.through.empty())) {
      // The writers stage plain files, and a link only as the copy of a
      // linked work file they move, with the text the intent records.
      const fs::path staged = StagedPathOf(target);
      const auto status = fs::symlink_status(staged, ec);
      if (fs::exists(status)) {
        const bool asStaged =
            s.linkText ? fs::is_symlink(status) && fs::read_symlink(staged, ec).string() == *s.linkText && !ec
                       : fs::is_regular_file(status);
        if (!asStaged) throw NotAsStaged(target);
      }
    }
    if (!s.through.empty()) LinkedFileOf(folder, s, steps);
  }
}

void ApplyIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::set<fs::path> renamedIn;
  for (const auto& step : steps) ApplyIntentStep(folder, step, steps, renamedIn);
  ApplyPatches(folder, steps);
  // The new contents of linked files must be in place for good before the
  // intent file goes, as the folder's own are (DropIntent).
  for (const auto& dir : renamedIn) SyncFolder(dir);
}

std::vector<fs::path> StagedFilesOf(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<fs::path> staged;
  for (const auto& s : steps) {
    if (s.kind != IntentStep::Write) continue;
    if (s.linkText || s.through.empty()) staged.push_back(StagedPathOf(folder.Dir() / s.name));
    if (!s.through.empty()) staged.push_back(StagedPathOf(ThroughOf(folder, s)));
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

}  // namespace

void WorkFolder::WriteTogether(std::span<const FileChange> changes, std::span<const FileMove> moves,
                               std::span<const BytePatch> patches) const {
  if (changes.empty() && moves.empty() && patches.empty()) return;
  for (const auto& c : changes) CheckOwnName(c.name);
  for (const auto& m : moves) {
    CheckOwnName(m.from);
    if (!m.to.empty()) CheckOwnName(m.to);
  }
  for (const auto& p : patches) CheckOwnName(p.name);

  // The folder as the change leaves it, built step by step as the change is
  // defined; every refusal comes before anything on disk is touched.
  std::vector<PlannedEntry> entries;
  std::vector<std::string> before;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string name = entry.path().filename().string();
    const bool link = IsLink(entry.path());
    std::error_code followed;
    const bool folder = fs::is_directory(fs::symlink_status(entry.path(), followed)) ||
                        (link && fs::is_directory(entry.path(), followed));
    const auto through = link ? ResolvedLink(entry.path()) : std::nullopt;
    entries.push_back({name, entry.path(), nullptr, folder, through, link && !through});
    before.push_back(name);
  }
  if (ec) throw IoError("无法读取文件夹 " + dir_.string() + ": " + ec.message(), dir_.string());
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
    spellings.push_back(PathOf(c.name).filename().string());
    std::erase_if(entries, [&](const PlannedEntry& e) {
      if (!SameNameNoCase(e.name, c.name)) return false;
      held(e, c.data ? "无法替换文件 " : "无法删除文件 ");
      if (c.data && e.name == spellings[i] && (e.through || e.broken)) linked[i] = e;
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
    // A move to no name drops that very file (a second spelling).
    if (m.to.empty()) continue;
    if (const auto to = FindPlanned(entries, m.to); to != entries.end()) {
      const auto path = (dir_ / to->name).string();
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
    const auto path = (dir_ / (it == entries.end() ? p.name : it->name)).string();
    if (it == entries.end()) throw IoError("文件 " + path + " 不存在", path);
    writable(*it, "无法写文件 ");
    const std::uint64_t size = it->content ? it->content->data->size() : fs::file_size(*it->file, ec);
    if (ec || p.offset >= size) throw IoError("文件 " + path + " 太短", path);
    patchSteps.push_back({IntentStep::Patch, it->name, p.offset, p.value,
                          it->through ? RecordedThrough(dir_, *it->file, *it->through) : std::string()});
  }

  // The steps: every entry not already in place is staged and renamed over
  // its name (a linked file's content over the file its link points to),
  // then every file of the folder no entry keeps is erased.
  std::vector<IntentStep> steps;
  std::vector<const PlannedEntry*> toStage;
  for (const auto& e : entries) {
    const bool moved = e.file && e.file->filename() != e.name;
    if (!e.content && !moved) continue;
    IntentStep step{IntentStep::Write, e.name};
    if ((e.through || e.broken) && moved) {
      step.linkText = fs::read_symlink(*e.file, ec).string();
      if (ec) throw IoError("无法移动文件 " + e.file->string() + ": " + ec.message(), e.file->string());
    }
    if (e.through && e.content) step.through = RecordedThrough(dir_, *e.file, *e.through);
    steps.push_back(std::move(step));
    toStage.push_back(&e);
  }
  for (const auto& name : before)
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; }))
      steps.push_back({IntentStep::EraseExact, name});
  steps.insert(steps.end(), patchSteps.begin(), patchSteps.end());
  if (steps.empty()) return;
  // The intent file holds a step a line.
  for (const auto& s : steps)
    if (s.through.find('\n') != std::string::npos ||
        (s.linkText && s.linkText->find('\n') != std::string::npos))
      throw IoError("无法保存文件 " + (dir_ / s.name).string() + ": 它的链接含有换行符",
                    (dir_ / s.name).string());

  std::string first = !changes.empty() ? spellings.front()
                      : !moves.empty() ? moves.front().to
                                       : patchSteps.front().name;
  if (first.empty()) first = moves.front().from;
  const fs::path intent = IntentPathOf(dir_ / first);
  // A change an earlier start could not complete keeps its intent and
  // staged files for a later start: this one must not take their names,
  // which would lose it.
  std::vector<std::pair<fs::path, fs::path>> hidden{{intent, dir_ / first}};
  for (const PlannedEntry* e : toStage) {
    const bool moved = e->file && e->file->filename() != e->name;
    if (!e->content || !e->through || moved)
      hidden.emplace_back(StagedPathOf(dir_ / e->name), dir_ / e->name);
    if (e->content && e->through) hidden.emplace_back(StagedPathOf(*e->through), dir_ / e->name);
  }
  for (const auto& [path, shown] : hidden)
    if (hidden_files::Exists(path))
      throw IoError("无法保存文件 " + shown.string() +
                        ": 它的一次中断的保存还未完成, 请按程序启动时的提示处理后重新启动程序",
                    shown.string());

  // A torn patch's undo file belongs to the old file under its old name: it
  // is applied before that file is moved, replaced or patched, and would
  // otherwise be applied at the next start to whatever then has the name.
  for (const auto& name : before) {
    const bool untouched =
        std::any_of(
            entries.begin(), entries.end(),
            [&](const auto& e) { return !e.content && e.name == name && e.file->filename() == name; }) &&
        std::none_of(patchSteps.begin(), patchSteps.end(), [&](const auto& p) { return p.name == name; });
    if (!untouched) ApplyLeftoverUndo(ResolvedLink(dir_ / name).value_or(dir_ / name), dir_ / name);
  }

  std::vector<fs::path> staged;
  try {
    // The moved files are linked first: the sync of the folder after each
    // content staged in it makes the links durable too.
    bool unsynced = false;
    for (const bool contents : {false, true}) {
      for (const PlannedEntry* e : toStage) {
        if ((e->content != nullptr) != contents) continue;
        const fs::path target = dir_ / e->name;
        if ((e->through || e->broken) && e->file->filename() != e->name) {
          staged.push_back(StagedPathOf(target));
          StageLink(fs::read_symlink(*e->file, ec).string(), staged.back(), target);
          unsynced = true;
        }
        if (!e->content) {
          if (e->through || e->broken) continue;
          staged.push_back(StagedPathOf(target));
          unsynced = StageExisting(*e->file, staged.back(), target);
        } else if (e->through) {
          if (!fs::is_directory(e->through->parent_path(), ec))
            throw IoError("文件夹 " + e->through->parent_path().string() + " 不存在", target.string());
          staged.push_back(StagedPathOf(*e->through));
          WriteThroughTemp(staged.back(), *e->content->data, target, *e->through);
        } else {
          staged.push_back(StagedPathOf(target));
          WriteThroughTemp(staged.back(), *e->content->data, target, e->file.value_or(target));
          unsynced = false;
        }
      }
    }
    // A link a power cut loses while the intent file is kept would leave
    // its file erased under the old name and missing under the new one.
    if (unsynced) SyncFolder(dir_);
    CheckIntent(*this, steps);
    const std::string text = IntentText(steps);
    WriteThroughTemp(intent, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     dir_ / first);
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
  ApplyIntent(*this, steps);
  DropIntent(intent, dir_ / first);
}
