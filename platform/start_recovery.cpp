// The start's recovery of what a killed run left in the program folder
// (WorkFolder::FinishInterruptedWrites), and beside the files its links
// point to. It runs in three steps: find the leftovers, decide for each what
// to do, act.
//
// Where it looks, and which leftovers it takes for the program's:
//  - the folder itself: the hidden files named for one of the program's
//    names (`ours`), or for a file of the folder that one of its links
//    points to;
//  - each of `subfolders`, or the folder it ends at when it is a link: the
//    temporary files of whole writes;
//  - beside each file a link of the folder (with one of the program's names)
//    or of a subfolder points to now: only plain files named exactly for
//    that file (a change's staged file beside the file its intent records
//    is the change's to finish or keep, never found this way). Outside the
//    folder a file so named may be the user's, so the start deletes there
//    only what the program's own links name (a temporary file of an ended
//    writer, a staged file no kept change needs), applies only an undo file
//    of the program's format made for that very file, leaves any other file
//    so named alone, and never names anything there as a leftover it cannot
//    remove.
// How paths are compared:
//  - names of the folder's files, in the intent file and in the leftovers'
//    names: as written, spelling and all;
//  - the files links point to and the files an intent records: after
//    resolving them (every link followed, "." and ".." gone), so two paths
//    that reach the same file are one;
//  - an undo file and the file it undoes: by the file's identity (device and
//    inode) and size; a first-format undo file, by size alone.
// A change it cannot complete is kept whole: its intent file, and every
// staged file it may still finish with (beside the file its link pointed to
// when it began, and beside the file it points to now).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "platform/hidden_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

using namespace hidden_files;

// Whether the leftover belongs to a file of the program: one of its names,
// or (for the temporary file of an undo, intent or staged file) a leftover
// of one.
bool OfOwnFile(const Leftover& l, const WorkFolder::NameFilter& ours) {
  if (!ours || ours(l.base)) return true;
  const auto inner = ParseLeftover(l.base);
  return l.kind == Leftover::Temp && inner && inner->kind != Leftover::Temp && OfOwnFile(*inner, ours);
}

// A path with its folder resolved: the same file reached another way
// compares equal, and a leftover that is itself a link stays that link.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(path.parent_path(), ec);
  return ec ? path : dir / path.filename();
}

IoError AsIoError(const std::exception& e) {
  if (const auto* io = dynamic_cast<const IoError*>(&e)) return *io;
  return IoError(e.what());
}

// ---------------------------------------------------------------- find

// One hidden file of the writers' kinds the start found.
struct Found {
  fs::path path;
  Leftover leftover;
  // Beside a linked file outside the folder: the user's files may be named
  // like it.
  bool outside = false;
  // In the folder itself: what cannot be removed is named to the user.
  bool told = true;
};

// The files the links in `dir` point to, split into those in `home` (by
// name) and the others.
void LinkedFiles(const fs::path& dir, const fs::path& home, const WorkFolder::NameFilter& ours,
                 std::set<std::string>& here, std::set<fs::path>& elsewhere) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string file = entry.path().filename().string();
    if (ParseLeftover(file) || (ours && !ours(file)) || !IsLink(entry.path())) continue;
    const auto target = ResolvedLink(entry.path());
    if (!target) continue;
    if (target->parent_path() == home)
      here.insert(target->filename().string());
    else
      elsewhere.insert(*target);
  }
}

// The hidden files a killed run may have left: in the folder, in its
// subfolders, and beside the files its links point to.
std::vector<Found> FindLeftovers(const WorkFolder& folder, const WorkFolder::NameFilter& ours,
                                 std::span<const std::string> subfolders) {
  std::vector<Found> found;
  std::error_code ec;
  const fs::path home = fs::weakly_canonical(folder.Dir(), ec);
  std::set<std::string> linkedHere;
  std::set<fs::path> linkedElsewhere, linkedFromSubfolders;
  LinkedFiles(folder.Dir(), home, ours, linkedHere, linkedElsewhere);
  for (const auto& entry : fs::directory_iterator(folder.Dir(), ec)) {
    const auto leftover = ParseLeftover(entry.path().filename().string());
    // The folder's own intent files name only the program's files.
    if (leftover && (OfOwnFile(*leftover, ours) ||
                     (leftover->kind != Leftover::Intent && linkedHere.count(InnermostBase(*leftover)))))
      found.push_back({entry.path(), *leftover});
  }
  for (const auto& sub : subfolders) {
    const fs::path dir = folder.PathOf(sub);
    // A subfolder kept on another disk through a link holds the temporary
    // files of the saves into it as a plain one does; one that leads back to
    // the folder itself leaves its files to the folder's own rules above.
    if (!fs::is_directory(fs::status(dir, ec)) || fs::weakly_canonical(dir, ec) == home) continue;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const auto leftover = ParseLeftover(entry.path().filename().string());
      if (leftover && leftover->kind == Leftover::Temp) found.push_back({entry.path(), *leftover});
    }
    // The texts kept elsewhere through a link are saved whole beside the
    // file the link points to.
    std::set<std::string> unused;
    LinkedFiles(dir, fs::weakly_canonical(dir, ec), {}, unused, linkedFromSubfolders);
  }
  const auto beside = [&](const fs::path& target, bool withStaged) {
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), listed)) {
      const auto leftover = ParseLeftover(entry.path().filename().string());
      // The program makes no intent file there.
      if (!leftover || leftover->kind == Leftover::Intent || InnermostBase(*leftover) != target.filename())
        continue;
      if (leftover->kind == Leftover::Staged && !withStaged) continue;
      found.push_back({entry.path(), *leftover, true, false});
    }
  };
  for (const auto& target : linkedElsewhere) beside(target, true);
  for (const auto& target : linkedFromSubfolders)
    if (!linkedElsewhere.count(target)) beside(target, false);
  // The same file found twice (a subfolder's link to a linked work file) is
  // one leftover.
  std::set<fs::path> seen;
  std::erase_if(found, [&](const Found& f) { return !seen.insert(Resolved(f.path)).second; });
  return found;
}

// ---------------------------------------------------------------- decide

// What the start does with the leftovers it found.
struct Plan {
  std::vector<Found> undos;           // applied (or dropped) by RollBack
  std::vector<fs::path> intents;      // completed, or kept whole
  std::vector<fs::path> staged;       // removed unless a kept change needs them
  std::vector<fs::path> stagedLinks;  // the same, when a folder link moved
  std::vector<fs::path> dropped;      // removed
  std::set<fs::path> untold;          // those not to be named when they stay
};

bool LooksTooLarge(const fs::path& path, const Leftover& l) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return (l.kind == Leftover::Undo && size > kMostUndoBytes) ||
         (l.kind == Leftover::Intent && size > kMostIntentBytes);
}

Plan Decide(const std::vector<Found>& found, InterruptedWrites& result) {
  Plan plan;
  for (const auto& f : found) {
    // A running writer (the other program saving into the same folder)
    // keeps its temporary file.
    if (f.leftover.kind == Leftover::Temp && !WriterEnded(f.path.filename().string())) continue;
    std::error_code ec;
    const auto status = fs::symlink_status(f.path, ec);
    // Only plain files are the writers', but for the staged link of a
    // linked work file a change moved, which lies in the folder.
    if (fs::is_symlink(status)) {
      if (f.leftover.kind == Leftover::Staged && !f.outside) plan.stagedLinks.push_back(f.path);
      continue;
    }
    if (!fs::is_regular_file(status)) {
      if (f.told) result.stuck.push_back(f.path);
      continue;
    }
    if (!f.told) plan.untold.insert(f.path);
    if (f.leftover.kind == Leftover::Undo && !f.outside && LooksTooLarge(f.path, f.leftover)) {
      plan.dropped.push_back(f.path);
      continue;
    }
    switch (f.leftover.kind) {
      case Leftover::Undo: plan.undos.push_back(f); break;
      case Leftover::Intent:
        if (LooksTooLarge(f.path, f.leftover))
          plan.dropped.push_back(f.path);
        else
          plan.intents.push_back(f.path);
        break;
      case Leftover::Staged: plan.staged.push_back(f.path); break;
      case Leftover::Temp: plan.dropped.push_back(f.path); break;
    }
  }
  return plan;
}

// ---------------------------------------------------------------- act

// The work file an intent file is named for.
fs::path WorkFileOf(const fs::path& intent) {
  const std::string name = intent.filename().string();
  return intent.parent_path() / name.substr(1, name.size() - 1 - std::string_view(".intent").size());
}

// The texts of the folder's work files that are links.
std::set<std::string> LinkTexts(const fs::path& dir, const WorkFolder::NameFilter& ours) {
  std::set<std::string> texts;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (ParseLeftover(name) || (ours && !ours(name)) || !IsLink(entry.path())) continue;
    std::error_code read;
    const fs::path text = fs::read_symlink(entry.path(), read);
    if (!read) texts.insert(text.string());
  }
  return texts;
}

// Every staged file a kept change may still finish with: those its steps
// name (beside the file each link pointed to when it began), and beside the
// file each link points to now, where the user may have moved that file's
// disk; a later start completes the change from either once the link is
// put back.
std::vector<fs::path> StagedOfKept(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<fs::path> staged = StagedFilesOf(folder, steps);
  for (const auto& s : steps) {
    if (s.through.empty()) continue;
    const fs::path target = folder.Dir() / s.name;
    const fs::path link = s.linkText && IsLink(StagedPathOf(target)) ? StagedPathOf(target) : target;
    if (!IsLink(link)) continue;
    if (const auto now = ResolvedLink(link)) staged.push_back(StagedPathOf(*now));
  }
  std::set<fs::path> seen;
  std::erase_if(staged, [&](const fs::path& p) { return !seen.insert(Resolved(p)).second; });
  return staged;
}

// The staged files giving a change up removes: only what the start's own
// recovery would touch. Those in the folder; beside the file a link of the
// folder names now; and beside the file the intent says a link named when
// the change began, while the folder still has a link under that name (it
// may have been pointed elsewhere since), or while the staged file there
// holds the content the change staged. A step of a name that is no link at
// all names no file outside for it: a user's file so named stays.
std::vector<fs::path> GivenUpStagedFiles(const WorkFolder& folder, const std::vector<IntentStep>& steps) {
  std::vector<fs::path> staged;
  for (const auto& s : steps) {
    const StepStagedFiles files = StagedFilesOfStep(folder, s);
    if (files.own) staged.push_back(*files.own);
    if (!files.beside) continue;
    const fs::path target = folder.Dir() / s.name;
    const fs::path link = s.linkText && IsLink(StagedPathOf(target)) ? StagedPathOf(target) : target;
    const bool linked = IsLink(link);
    const auto now = linked ? ResolvedLink(link) : std::nullopt;
    if (now) staged.push_back(StagedPathOf(*now));
    if (linked || (s.content && HoldsContent(*files.beside, *s.content, PatchedBytesOf(steps, s.name))))
      staged.push_back(*files.beside);
  }
  std::set<fs::path> seen;
  std::erase_if(staged, [&](const fs::path& p) { return !seen.insert(Resolved(p)).second; });
  return staged;
}

// Removes what giving a change up removes, if it is what the program makes:
// a plain file, or the staged copy of a linked work file in the folder
// itself; what cannot go is added to `failed`. True when a file went, and
// its folder is to be synced.
bool RemoveGivenUp(const fs::path& home, const fs::path& path, std::vector<IoError>& failed) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  const bool ours =
      fs::is_regular_file(status) || (fs::is_symlink(status) && Resolved(path).parent_path() == home);
  if (!ours) return false;
  if (::unlink(path.c_str()) != 0) {
    if (errno != ENOENT)
      failed.emplace_back("无法删除文件 " + path.string() + ": " + ErrnoText(errno), path.string());
    return false;
  }
  return true;
}

// Gives a change up once its intent file is marked so: its staged files go
// (their folders synced), then the intent file. What cannot go is named in
// `failed`, and the marked intent file stays for the next start to finish.
void FinishGivingUp(const WorkFolder& folder, const fs::path& intent, const std::vector<IntentStep>& steps,
                    std::vector<IoError>& failed) {
  std::error_code ec;
  const fs::path home = fs::weakly_canonical(folder.Dir(), ec);
  const std::size_t before = failed.size();
  std::set<fs::path> dirs;
  for (const auto& staged : GivenUpStagedFiles(folder, steps))
    if (RemoveGivenUp(home, staged, failed)) dirs.insert(staged.parent_path());
  for (const auto& dir : dirs) {
    try {
      SyncFolder(dir);
    } catch (const IoError& e) {
      failed.push_back(e);
    }
  }
  if (failed.size() != before) return;
  try {
    DropIntent(intent, WorkFileOf(intent));
  } catch (const IoError& e) {
    failed.push_back(e);
  }
}

// The steps of a damaged intent's readable lines that name the program's
// files: all a give-up of it may act on.
std::vector<IntentStep> ReadableOwnSteps(const IntentReading& read, const WorkFolder::NameFilter& ours) {
  std::vector<IntentStep> steps;
  for (const auto& s : read.steps)
    if (!ours || ours(s.name)) steps.push_back(s);
  return steps;
}

// An intent file that cannot be read as one: no step of it is made, since
// what it leaves out is not known, and none is taken as made; it is named
// with the files its readable lines name, which its save may have left part
// new, and kept, with the staged files those lines name, until the user
// gives it up.
void KeepDamaged(const WorkFolder& folder, const WorkFolder::NameFilter& ours, const fs::path& intent,
                 const IntentReading& read, std::set<fs::path>& keep, InterruptedWrites& result) {
  std::string why;
  if (read.firstBadLine) {
    why = "第 " + std::to_string(*read.firstBadLine) + " 行无法读懂";
  } else {
    for (std::size_t i = 0; i < read.steps.size() && why.empty(); ++i)
      if (ours && !ours(read.steps[i].name))
        why = "第 " + std::to_string(read.lines[i]) + " 行记的 " + read.steps[i].name + " 不是程序的文件";
  }
  const std::vector<IntentStep> steps = ReadableOwnSteps(read, ours);
  std::vector<std::string> names;
  for (const auto& s : steps)
    if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  result.unfinished.emplace_back("无法完成上次运行中断时的一次保存: 它的记录 " + intent.string() +
                                     " 已损坏 (" + why + "), 程序不按它改动任何文件",
                                 WorkFileOf(intent).string());
  InterruptedWrites::Kept kept{intent, StagedOfKept(folder, steps), {}, names};
  for (const auto& p : kept.staged) keep.insert(Resolved(p));
  result.kept.push_back(std::move(kept));
}

// Refuses a step that writes into a file in place (a copy, a byte) while
// that file keeps an undo file the start could not apply: the file is torn,
// and the copy would put its own undo file in that one's place.
void RefuseOverHeldUndo(const WorkFolder& folder, const std::vector<IntentStep>& steps,
                        const std::set<fs::path>& heldUndos) {
  if (heldUndos.empty()) return;
  for (const auto& s : steps) {
    if (s.kind != IntentStep::Copy && s.kind != IntentStep::Patch) continue;
    const fs::path target = folder.Dir() / s.name;
    const fs::path file = s.through.empty() ? target : ThroughOf(folder, s);
    if (heldUndos.count(Resolved(UndoPathOf(file))))
      throw IoError("无法完成对文件 " + target.string() + " 的修改: 它上一次被中断的写入还未能恢复 (见上)",
                    target.string());
  }
}

// Completes each change whose intent file is there, then drops its intent
// file. One that cannot be read as an intent file, or with a step naming a
// file that is not the program's, is kept and named (KeepDamaged); one the
// start may not read is kept for a start that may. A change that cannot be
// completed is kept whole for a later start; the staged files it keeps are
// added to `keep`. False when an intent file could not be read as a whole:
// no staged file may go then, as it may be that change's.
bool CompleteChanges(const WorkFolder& folder, const WorkFolder::NameFilter& ours,
                     const std::vector<fs::path>& intents, const std::set<fs::path>& heldUndos,
                     std::set<fs::path>& keep, InterruptedWrites& result) {
  bool known = true;
  for (const auto& intent : intents) {
    std::optional<Bytes> data;
    try {
      data = folder.ReadIfExists(intent.filename().string(), kMostIntentBytes);
    } catch (const std::exception& e) {
      result.unfinished.emplace_back("无法完成上次运行中断时对文件 " + WorkFileOf(intent).string() +
                                         " 的保存: " + e.what() + OtherUsersFileText(intent),
                                     WorkFileOf(intent).string());
      result.held.push_back({intent, WorkFileOf(intent), true});
      known = false;
      continue;
    }
    if (!data) continue;
    bool givenUp = false;
    std::optional<std::vector<IntentStep>> steps = ParseIntent(*data, &givenUp);
    if (steps &&
        std::any_of(steps->begin(), steps->end(), [&](const auto& s) { return ours && !ours(s.name); }))
      steps.reset();
    if (!steps) {
      KeepDamaged(folder, ours, intent, ReadIntent(*data), keep, result);
      known = false;
      continue;
    }
    try {
      if (givenUp) {
        // A give-up cut short: finished as the user chose, or kept to be
        // finished by a later start.
        std::vector<IoError> failed;
        FinishGivingUp(folder, intent, *steps, failed);
        if (!failed.empty())
          throw IoError("未能放弃上次运行中断时未完成的保存 (" + WorkFileOf(intent).string() +
                            "): " + failed.front().what(),
                        WorkFileOf(intent).string());
        continue;
      }
      RefuseOverHeldUndo(folder, *steps, heldUndos);
      CheckIntent(folder, *steps);
      ApplyIntent(folder, *steps);
      DropIntent(intent, WorkFileOf(intent));
    } catch (const std::exception& e) {
      result.unfinished.push_back(AsIoError(e));
      const std::vector<fs::path> staged = StagedOfKept(folder, *steps);
      for (const auto& p : staged) keep.insert(Resolved(p));
      if (givenUp) {
        result.givingUp.push_back(intent);
        continue;
      }
      for (const auto& s : *steps) result.pending.push_back(s.name);
      result.kept.push_back({intent, staged, MadeAlready(folder, *steps)});
    }
  }
  return known;
}

void Act(const WorkFolder& folder, const WorkFolder::NameFilter& ours, Plan& plan,
         InterruptedWrites& result) {
  // What cannot be put right now stays as it is for the next start, and the
  // rest goes on: one file the start cannot write must not keep the program
  // from every later start.
  std::set<fs::path> undoFolders, heldUndos;
  for (const auto& undo : plan.undos) {
    try {
      RollBack(undo.path, {}, undo.outside);
      undoFolders.insert(undo.path.parent_path());
    } catch (const std::exception& e) {
      // It holds the only copy of the torn file's old bytes: it stays,
      // whoever starts next.
      result.unfinished.push_back(AsIoError(e));
      result.held.push_back({undo.path, undo.path.parent_path() / undo.leftover.base});
      heldUndos.insert(Resolved(undo.path));
    }
  }
  // An undo file a power cut brought back would be applied at the next
  // start to the file a later whole save put in place before it synced the
  // folder.
  for (const auto& dir : undoFolders) {
    try {
      SyncFolder(dir);
    } catch (const std::exception& e) {
      result.unfinished.push_back(AsIoError(e));
    }
  }
  std::set<fs::path> keep;
  // What is still staged belongs to a change killed before its intent file
  // was written: the old files stand. A staged link goes when it is the copy
  // of a link the folder holds; any other link is not the program's.
  if (CompleteChanges(folder, ours, plan.intents, heldUndos, keep, result)) {
    const auto texts = LinkTexts(folder.Dir(), ours);
    for (const auto& link : plan.stagedLinks) {
      std::error_code read;
      const fs::path text = fs::read_symlink(link, read);
      if (!read && texts.count(text.string()) && !keep.count(Resolved(link))) plan.dropped.push_back(link);
    }
    for (const auto& path : plan.staged)
      if (!keep.count(Resolved(path))) plan.dropped.push_back(path);
  }
  // The removals below need no sync of the folder: a staged or temporary
  // file a power cut brings back is removed again at the next start, and a
  // later change stages its own files (renaming over any such name) and
  // syncs the folder before its intent file names them.
  for (const auto& path : plan.dropped)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && !plan.untold.count(path))
      result.stuck.push_back(path);
}

}  // namespace

InterruptedWrites WorkFolder::FinishInterruptedWrites(const NameFilter& ours,
                                                      std::span<const std::string> subfolders) const {
  InterruptedWrites result;
  const auto found = FindLeftovers(*this, ours, subfolders);
  Plan plan = Decide(found, result);
  Act(*this, ours, plan, result);
  return result;
}

std::vector<IoError> WorkFolder::GiveUpInterruptedWrites(const InterruptedWrites& kept,
                                                         GiveUpLeft* left) const {
  std::vector<IoError> failed;
  GiveUpLeft counted;
  std::error_code ec;
  const fs::path home = fs::weakly_canonical(dir_, ec);
  for (const auto& change : kept.kept) {
    const auto leftover = ParseLeftover(change.record.filename().string());
    // Only a change's intent file: an undo file holds the only copy of its
    // file's old bytes.
    if (!leftover || leftover->kind != Leftover::Intent) continue;
    // The intent file is read again, as the start reads it: what it names
    // is all a give-up may remove. Of a damaged one, only the readable
    // lines that name the files the start named.
    std::optional<Bytes> data;
    try {
      data = ReadIfExists(change.record.filename().string(), kMostIntentBytes);
    } catch (const IoError& e) {
      failed.push_back(e);
      ++counted.askedAgain;
      continue;
    }
    if (!data) continue;
    std::optional<std::vector<IntentStep>> steps = ParseIntent(*data);
    if (change.damaged) {
      steps.emplace();
      for (auto& s : ReadIntent(*data).steps)
        if (std::find(change.damaged->begin(), change.damaged->end(), s.name) != change.damaged->end())
          steps->push_back(std::move(s));
    } else if (!steps) {
      // Not what the start read: the next start names it again.
      failed.emplace_back("未能放弃上次运行中断时未完成的保存 (" + WorkFileOf(change.record).string() +
                              "): 它的记录 " + change.record.string() + " 已改变",
                          WorkFileOf(change.record).string());
      ++counted.askedAgain;
      continue;
    }
    if (steps->empty()) {
      // Names nothing to give up: the record alone goes.
      const std::size_t before = failed.size();
      if (RemoveGivenUp(home, change.record, failed)) {
        try {
          SyncFolder(change.record.parent_path());
        } catch (const IoError& e) {
          failed.push_back(e);
        }
      }
      if (failed.size() != before) ++counted.askedAgain;
      continue;
    }
    // Marked as given up before anything goes: a start that found the
    // intent file without its staged files would erase what it names and
    // put nothing in its place, and one that found the staged files without
    // the intent file could not tell which were the change's.
    try {
      const std::string text = IntentText(*steps, true);
      WriteThroughTemp(change.record,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                       WorkFileOf(change.record));
    } catch (const IoError& e) {
      failed.push_back(e);
      ++counted.askedAgain;
      continue;
    }
    const std::size_t before = failed.size();
    FinishGivingUp(*this, change.record, *steps, failed);
    if (failed.size() != before) ++counted.finishedLater;
  }
  if (left) *left = counted;
  return failed;
}
