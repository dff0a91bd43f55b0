#include "editor/set_aside.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "editor/work_files.h"
#include "platform/bytes.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

// "~erasing-<screen number>-<16 hex digits>-<attempt>-<file name>". The
// leading "~" keeps it apart from every work-file name.
constexpr std::string_view kAsidePrefix = "~erasing-";

std::string Hex16(std::uint64_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
  return s;
}

fs::path AsideName(const fs::path& file, int index, std::uint64_t fingerprint) {
  for (int attempt = 0;; ++attempt) {
    fs::path p = file.parent_path() /
                 (std::string(kAsidePrefix) + std::to_string(ScreenNumber(index)) + "-" + Hex16(fingerprint) +
                  "-" + std::to_string(attempt) + "-" + file.filename().string());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

struct AsideFile {
  int screenNumber = 0;
  std::uint64_t fingerprint = 0;
  std::string original;
};

// Cuts the leading field up to the next '-' off `rest`.
std::optional<std::string_view> Field(std::string_view& rest) {
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view f = rest.substr(0, dash);
  rest.remove_prefix(dash + 1);
  return f;
}

std::optional<std::uint64_t> ParseNumber(std::string_view digits, int base, std::size_t maxLength) {
  if (digits.empty() || digits.size() > maxLength) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return v;
}

// The parts of a set-aside name, read without regard to case (a folder
// copied through a system that changes case keeps its meaning); nullopt for
// any other name.
std::optional<AsideFile> ParseAsideName(std::string_view name) {
  if (name.size() <= kAsidePrefix.size() ||
      !SameNameNoCase(name.substr(0, kAsidePrefix.size()), kAsidePrefix))
    return std::nullopt;
  std::string_view rest = name.substr(kAsidePrefix.size());
  const auto number = Field(rest);
  const auto fingerprint = Field(rest);
  const auto attempt = Field(rest);
  if (!number || !fingerprint || !attempt || rest.empty()) return std::nullopt;
  const auto n = ParseNumber(*number, 10, 3);
  const auto fp = fingerprint->size() == 16 ? ParseNumber(*fingerprint, 16, 16) : std::nullopt;
  if (!n || *n < 1 || !fp || !ParseNumber(*attempt, 10, 9)) return std::nullopt;
  return AsideFile{static_cast<int>(*n), *fp, std::string(rest)};
}

// The records SysSetup holds, or nothing when it is missing or damaged.
std::optional<std::vector<TScreenRecord>> StoredRecords(const WorkFolder& folder) {
  try {
    const auto data = folder.ReadIfExists(kSysSetupName);
    if (!data) return std::nullopt;
    const std::int32_t max = CheckScreenSetup(*data, folder.PathOf(kSysSetupName).string());
    std::vector<TScreenRecord> records(static_cast<std::size_t>(max) + 1);
    for (std::size_t i = 0; i < records.size(); ++i)
      std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(kSysSetupHeaderSize + i * kScreenRecordSize),
                  kScreenRecordSize, records[i].bytes.begin());
    return records;
  } catch (const IoError&) {
    return std::nullopt;
  }
}

// The names the program writes in its folder; '#' stands for a number.
constexpr std::string_view kProgramFilePatterns[] = {
    "SysSetup",   "Config.ini",    "DataFlyTo.ini", "Ping#.imf",      "ping#.lis",
    "Title#.imf", "Title#.Txt",    "SetPIng#",      "SetTime#",       "Temperature#",
    "SignTime#",  "SendSignTime#", "TimeONOFF#",    "TimeONOFF#.tme", "SetLight#.ini",
    "SetON#",     "SetOFF#",       "Code-#",        "表格#-#.bls"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `name` is `pattern`, without regard to ASCII case.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  while (!pattern.empty()) {
    if (pattern.front() == '#') {
      if (name.empty() || !IsDigit(name.front())) return false;
      while (!name.empty() && IsDigit(name.front())) name.remove_prefix(1);
      pattern.remove_prefix(1);
      continue;
    }
    const std::size_t literal = std::min(pattern.find('#'), pattern.size());
    if (name.size() < literal || !SameNameNoCase(name.substr(0, literal), pattern.substr(0, literal)))
      return false;
    name.remove_prefix(literal);
    pattern.remove_prefix(literal);
  }
  return name.empty();
}

}  // namespace

bool IsProgramFileName(std::string_view name) {
  return std::any_of(std::begin(kProgramFilePatterns), std::end(kProgramFilePatterns),
                     [&](std::string_view pattern) { return MatchesPattern(name, pattern); });
}

bool SysSetupHolds(const WorkFolder& folder, const TScreenTable& table, std::int32_t maxIndex) {
  const auto stored = StoredRecords(folder);
  if (!stored || maxIndex < 0 || stored->size() != static_cast<std::size_t>(maxIndex) + 1 ||
      stored->size() > table.size())
    return false;
  return std::equal(stored->begin(), stored->end(), table.begin());
}

void RenameFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw IoError("无法删除文件 " + from.string() + ": " + ec.message(), from.string());
}

std::uint64_t RecordFingerprint(const TScreenRecord& record) {
  // FNV-1a: any change of any byte changes it, which is all it is for.
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : record.bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

SetAsideFiles::SetAsideFiles(const WorkFolder& folder, FileRenamer rename)
    : folder_(folder), rename_(std::move(rename)) {}

void SetAsideFiles::MoveAside(int index, const TScreenRecord& after, std::string_view name) {
  const auto spellings = folder_.AllSpellings(name);
  for (const auto& path : spellings) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
      throw IoError("无法删除文件 " + path.string() + ": 是文件夹", path.string());
  }
  const std::uint64_t fingerprint = RecordFingerprint(after);
  for (const auto& path : spellings) {
    Moved m{path, AsideName(path, index, fingerprint)};
    rename_(m.original, m.aside);
    NoteWriteStep(WriteStep::Renamed);
    moved_.push_back(std::move(m));
  }
  // The files must be aside for good before SysSetup changes: a power cut
  // that kept the new SysSetup and lost a rename would leave a file of the
  // old layout under its own name.
  if (!spellings.empty()) SyncFolder(folder_.Dir());
}

void SetAsideFiles::PutBack(std::size_t mark) {
  const bool any = moved_.size() > mark;
  while (moved_.size() > mark) {
    std::error_code ec;
    fs::rename(moved_.back().aside, moved_.back().original, ec);
    moved_.pop_back();
  }
  SyncBestEffort(any);
}

// Syncs the folder after files were put back or deleted. Best effort: a
// change a power cut undoes here is resolved again at the next start.
void SetAsideFiles::SyncBestEffort(bool any) const {
  if (!any) return;
  try {
    SyncFolder(folder_.Dir());
  } catch (const IoError&) {
  }
}

void SetAsideFiles::Drop() {
  for (const auto& m : moved_) {
    std::error_code ec;
    if (fs::remove(m.aside, ec)) NoteWriteStep(WriteStep::Erased);
  }
  SyncBestEffort(!moved_.empty());
  moved_.clear();
}

void ResolveSetAsideFiles(const WorkFolder& folder) {
  std::vector<std::pair<fs::path, AsideFile>> asides;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.Dir(), ec)) {
    // Only files of the program's own names are set aside, and never as a
    // folder or a link to one.
    auto a = ParseAsideName(entry.path().filename().string());
    if (a && IsProgramFileName(a->original) && !fs::is_directory(fs::symlink_status(entry.path(), ec)))
      asides.emplace_back(entry.path(), *a);
  }
  if (asides.empty()) return;
  const auto records = StoredRecords(folder);
  for (const auto& [path, a] : asides) {
    const auto index = static_cast<std::size_t>(a.screenNumber - 1);
    const bool saved =
        records && index < records->size() && RecordFingerprint((*records)[index]) == a.fingerprint;
    if (saved) {
      fs::remove(path, ec);
      continue;
    }
    const fs::path original = path.parent_path() / a.original;
    if (!fs::exists(fs::symlink_status(original, ec))) fs::rename(path, original, ec);
  }
  // Before the program writes anything: a file put back that a power cut
  // returns aside could no longer go back once a new file took its name.
  SyncFolder(folder.Dir());
}

std::string StartFindings::Text() const {
  if (unfinished.empty() || stuck.empty()) return unfinished + stuck;
  return unfinished + "\n\n" + stuck;
}

namespace {

// What a start could not put right, and what each answer does, in the
// user's words. A file that may hold part of a save's new bytes, or be new
// while the others of its save are old, is never said to be as it was.
std::string UnfinishedText(const WorkFolder& folder, const InterruptedWrites& left) {
  // A change made part way (its disk gone in the middle) has files that are
  // new already: saying they are unchanged would hide the mix.
  std::vector<std::string> made;
  bool damaged = false, pending = false;
  for (const auto& kept : left.kept) {
    for (const auto& name : kept.madeNew) made.push_back(folder.PathOf(name).string());
    if (kept.damaged)
      damaged = true;
    else
      pending = true;
  }
  std::string torn, unread, broken, givingUp;
  for (const auto& held : left.held) {
    if (held.change)
      unread += "\n" + held.record.string();
    else
      torn += "\n" + held.file.string() + " (恢复文件 " + held.record.string() + ")";
  }
  for (const auto& kept : left.kept) {
    if (!kept.damaged) continue;
    broken += "\n" + kept.record.string();
    for (std::size_t i = 0; i < kept.damaged->size(); ++i)
      broken += (i == 0 ? ": " : ", ") + folder.PathOf((*kept.damaged)[i]).string();
  }
  for (const auto& intent : left.givingUp) givingUp += "\n" + intent.string();

  std::string text;
  if (!made.empty()) {
    text = "上次运行中断时有保存只完成了一部分: 下面这些文件已是新的内容, 同一次保存的其他文件还是旧的:";
    for (const auto& path : made) text += "\n" + path;
  } else if (torn.empty() && unread.empty() && broken.empty() && givingUp.empty()) {
    text = "上次运行中断时有保存未能完成, 有关的文件暂时保持原样:";
  } else {
    text = "上次运行中断时有保存未能完成:";
  }
  if (!torn.empty())
    text +=
        "\n下面这些文件的一次写入被中断, 它们现在可能一部分是新的内容、一部分是旧的, 程序未能用写入前留下的"
        "恢复文件把它们恢复成原来的内容:" +
        torn;
  if (!unread.empty())
    text += "\n下面这些保存的记录程序未能读取, 它们涉及的文件可能一部分已是新的内容:" + unread;
  if (!broken.empty())
    text +=
        "\n下面这些保存的记录已损坏, 程序无法按它们把保存做完; 记录中能读懂的部分涉及的文件 (列在记录后) "
        "可能一部分已是新的内容:" +
        broken;
  if (!givingUp.empty()) text += "\n下面这些保存已经放弃, 但它们的隐藏文件还未能全部删除:" + givingUp;
  if (!made.empty() || !torn.empty() || !unread.empty() || !broken.empty() || !givingUp.empty())
    text += "\n未能完成的原因:";
  for (const auto& e : left.unfinished) text += "\n" + std::string(e.what());
  text += "\n请检查这些文件: 它们所在的磁盘是否已满、只读或未接上, 链接是否仍指向原来的文件";
  text += left.held.empty() ? "。" : ", 恢复文件和记录是否属于程序的用户无权读写的另一个用户。";
  if (!left.held.empty())
    text +=
        "\n程序不会删除它未能读取或使用的恢复文件和记录: 请用能读写有关文件的用户 (例如上次保存它们的用户) "
        "启动程序, 或改正以上问题后重新启动程序, 程序会在启动时用它们恢复这些文件或把保存做完; 在此之前请不要"
        "修改这些文件。";
  if (!left.givingUp.empty())
    text +=
        "\n已经放弃的保存不会再改动任何文件, 有关的文件保持现在的样子; 程序会在下一次启动时 (磁盘可写时) "
        "删除剩下的隐藏文件, 把放弃做完。";
  if (!left.kept.empty()) {
    if (pending)
      text +=
          "\n选“否”则保留这些保存: 改正以上问题后重新启动程序, 程序会在启动时把它们做完; 在此之前请不要"
          "修改这些文件, 否则所做的修改会被这些保存覆盖。";
    if (damaged)
      text += pending ? "已损坏的记录程序做不完, 也保留着, 程序下次启动时会再次询问。"
                      : "\n选“否”则保留这些已损坏的记录, 程序下次启动时会再次询问。";
    if (!made.empty())
      text +=
          "\n选“是”则放弃这些保存: 已是新内容的文件保持新的内容, 其他文件保持旧的内容, 它们不再相配, "
          "请检查后重新保存。";
    else if (damaged)
      text += "\n选“是”则放弃这些保存: 有关的文件保持现在的样子, 它们可能不再相配, 请检查后重新保存。";
    else
      text += "\n选“是”则放弃这些保存: 有关的文件保持现在的样子, 以后可以照常保存它们。";
    text += "\n\n是否放弃这些未完成的保存？";
  } else if (left.held.empty() && left.givingUp.empty()) {
    text +=
        "然后重新启动程序, 程序会在启动时把这些保存做完; 在此之前请不要修改这些文件, "
        "否则所做的修改会被这些保存覆盖。";
  }
  return text;
}

}  // namespace

StartFindings FinishInterruptedChangesFound(const WorkFolder& folder) {
  const std::string subfolders[] = {WorkFiles::kDocumentsFolder, WorkFiles::kBmpUnitsFolder};
  StartFindings found;
  InterruptedWrites& left = found.left;
  // Whatever cannot be put right is named, and the start goes on: the
  // window opens on what the folder holds.
  try {
    left = folder.FinishInterruptedWrites(IsProgramFileName, subfolders);
  } catch (const std::exception& e) {
    left.unfinished.push_back(IoError(e.what()));
  }
  // Files set aside are settled by what SysSetup holds, which a change kept
  // for a later start may still replace (one whose record the start could
  // not read may be such a change): they wait for that start.
  const bool setupPending =
      std::any_of(left.pending.begin(), left.pending.end(),
                  [](const std::string& name) { return SameNameNoCase(name, kSysSetupName); }) ||
      std::any_of(left.held.begin(), left.held.end(), [](const auto& held) { return held.change; });
  try {
    if (!setupPending) ResolveSetAsideFiles(folder);
  } catch (const std::exception& e) {
    left.unfinished.push_back(IoError(e.what()));
  }
  if (!left.unfinished.empty()) found.unfinished = UnfinishedText(folder, left);
  if (!left.stuck.empty()) {
    found.stuck = "程序文件夹中有无法删除的残留文件, 请手工删除:";
    for (const auto& path : left.stuck) found.stuck += "\n" + path.string();
  }
  return found;
}

std::string FinishInterruptedChanges(const WorkFolder& folder) {
  return FinishInterruptedChangesFound(folder).Text();
}

std::string GiveUpInterruptedChanges(const WorkFolder& folder, const InterruptedWrites& left) {
  GiveUpLeft later;
  std::vector<IoError> failed = folder.GiveUpInterruptedWrites(left, &later);
  // SysSetup stays as it is now: the files set aside for a change of it
  // are settled by it, put back where it does not hold that change.
  try {
    ResolveSetAsideFiles(folder);
  } catch (const IoError& e) {
    failed.push_back(e);
  }
  if (failed.empty()) return {};
  std::string text = "未能完全放弃上次运行中断时未完成的保存:";
  for (const auto& e : failed) text += "\n" + std::string(e.what());
  // The next start asks again only about a record it finds unmarked; one
  // marked as given up it finishes giving up, once it can remove the rest.
  if (later.askedAgain > 0) text += "\n程序会在下次启动时再次询问。";
  if (later.finishedLater > 0)
    text +=
        "\n这些保存已经放弃, 不会再改动任何文件, 有关的文件保持现在的样子; 程序会在下一次启动时 (磁盘可写时) "
        "删除剩下的隐藏文件, 把放弃做完。";
  if (later.askedAgain == 0 && later.finishedLater == 0)
    text += "\n请在这些文件所在的磁盘可以写时手工删除它们。";
  return text;
}

namespace {

// A link whose file cannot be reached: `file` is the missing file its chain
// of links ends at; empty for a chain that ends nowhere (a loop).
struct BrokenLink {
  fs::path link;
  fs::path file;
  bool folder = false;
};

// How `link` is broken; nullopt when it is no link, or when it ends at
// something that is there (or that cannot be looked at: reading it tells the
// user why).
std::optional<BrokenLink> BrokenLinkAt(const fs::path& link, bool folder) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return std::nullopt;
  fs::path file = link;
  for (int hops = 0; fs::is_symlink(fs::symlink_status(file, ec)); ++hops) {
    // The kernel gives up after 40 links: a longer chain is a loop to
    // every program.
    if (hops == 40) return BrokenLink{link, {}, folder};
    std::error_code read;
    const fs::path to = fs::read_symlink(file, read);
    if (read) return std::nullopt;
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return std::nullopt;
  return BrokenLink{link, file.lexically_normal(), folder};
}

}  // namespace

std::string MissingLinkedFiles(const WorkFolder& folder) {
  std::vector<BrokenLink> broken;
  std::error_code ec;
  const auto check = [&](const fs::path& path, bool isFolder) {
    if (auto b = BrokenLinkAt(path, isFolder)) broken.push_back(std::move(*b));
  };
  for (const auto& entry : fs::directory_iterator(folder.Dir(), ec))
    if (IsProgramFileName(entry.path().filename().string())) check(entry.path(), false);
  // The texts and pictures a user keeps may lie, one by one or the whole
  // folder, on another disk.
  for (const char* sub : {WorkFiles::kDocumentsFolder, WorkFiles::kBmpUnitsFolder}) {
    const fs::path dir = folder.PathOf(sub);
    const std::size_t before = broken.size();
    check(dir, true);
    if (broken.size() != before) continue;
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(dir, listed))
      // Hidden names are the writers' own files or none the user opens.
      if (!entry.path().filename().string().starts_with(".")) check(entry.path(), false);
  }
  std::sort(broken.begin(), broken.end(),
            [](const BrokenLink& a, const BrokenLink& b) { return a.link < b.link; });

  // A disk with the files of every screen on it leaves hundreds of links:
  // the first ones tell what is wrong, the count how much.
  constexpr std::size_t kMostNamed = 20;
  std::string text;
  for (std::size_t i = 0; i < broken.size() && i < kMostNamed; ++i) {
    const BrokenLink& b = broken[i];
    const std::string kind = b.folder ? "文件夹 " : "文件 ";
    if (!text.empty()) text += "\n";
    if (b.file.empty()) {
      text += kind + b.link.string() + " 是一个链接, 但它不指向任何文件 (链接成环)";
      continue;
    }
    const std::string shown = b.file.string();
    text += kind + b.link.string() + " 是指向 " + shown + " 的链接, 但 " + shown +
            " 不存在 (它所在的磁盘是否未接上?)";
  }
  if (broken.size() > kMostNamed)
    text += "\n……另有 " + std::to_string(broken.size() - kMostNamed) + " 个这样的链接";
  return text;
}
