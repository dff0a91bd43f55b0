// The start's recovery of what a killed run left in the program folder
// (WorkFolder::FinishInterruptedWrites), and beside the files its links
// point to.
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

// What the recovery found to put right, by kind.
struct Found {
  std::vector<fs::path> undos, intents, staged, dropped, stagedLinks;
};

// Sorts one leftover of the writers. Only plain files are theirs, but for
// the staged link of a linked work file a change moved.
void Sort(const fs::path& path, const Leftover& leftover, Found& found, std::vector<fs::path>& stuck) {
  // A running writer (the other program saving into the same folder) keeps
  // its temporary file.
  const std::string file = path.filename().string();
  if (leftover.kind == Leftover::Temp && !WriterEnded(file)) return;
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (fs::is_symlink(status)) {
    if (leftover.kind == Leftover::Staged) found.stagedLinks.push_back(path);
    return;
  }
  if (!fs::is_regular_file(status)) {
    stuck.push_back(path);
    return;
  }
  const auto size = fs::file_size(path, ec);
  const bool tooLarge = (leftover.kind == Leftover::Undo && size > kMostUndoBytes) ||
                        (leftover.kind == Leftover::Intent && size > kMostIntentBytes);
  if (tooLarge || leftover.kind == Leftover::Temp)
    found.dropped.push_back(path);
  else if (leftover.kind == Leftover::Undo)
    found.undos.push_back(path);
  else if (leftover.kind == Leftover::Intent)
    found.intents.push_back(path);
  else
    found.staged.push_back(path);
}

// The work file an intent file is named for.
fs::path WorkFileOf(const fs::path& intent) {
  const std::string name = intent.filename().string();
  return intent.parent_path() / name.substr(1, name.size() - 1 - std::string_view(".intent").size());
}

IoError AsIoError(const std::exception& e) {
  if (const auto* io = dynamic_cast<const IoError*>(&e)) return *io;
  return IoError(e.what());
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

}  // namespace

InterruptedWrites WorkFolder::FinishInterruptedWrites(const NameFilter& ours,
                                                      std::span<const std::string> subfolders) const {
  InterruptedWrites result;
  Found found;
  std::error_code ec;
  // A linked work file's saves leave their files beside the file it points
  // to: its undo, staged and temporary files, named for that file, which
  // may also lie in the folder itself under a name of the user's.
  const fs::path home = fs::weakly_canonical(dir_, ec);
  std::set<fs::path> targets;
  std::set<std::string> targetsHere;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const std::string file = entry.path().filename().string();
    if (ParseLeftover(file) || (ours && !ours(file)) || !IsLink(entry.path())) continue;
    const auto target = ResolvedLink(entry.path());
    if (!target) continue;
    if (target->parent_path() == home)
      targetsHere.insert(target->filename().string());
    else
      targets.insert(*target);
  }
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const auto leftover = ParseLeftover(entry.path().filename().string());
    if (leftover && (OfOwnFile(*leftover, ours) ||
                     (leftover->kind != Leftover::Intent && targetsHere.count(InnermostBase(*leftover)))))
      Sort(entry.path(), *leftover, found, result.stuck);
  }
  for (const auto& target : targets) {
    std::error_code listed;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), listed)) {
      const auto leftover = ParseLeftover(entry.path().filename().string());
      // The program makes no intent file and no link there.
      if (leftover && leftover->kind != Leftover::Intent && InnermostBase(*leftover) == target.filename() &&
          !IsLink(entry.path()))
        Sort(entry.path(), *leftover, found, result.stuck);
    }
  }

  // What cannot be put right now stays as it is for the next start, and the
  // rest goes on: one file the start cannot write must not keep the program
  // from every later start.
  std::set<fs::path> undoFolders;
  for (const auto& undo : found.undos) {
    try {
      RollBack(undo);
      undoFolders.insert(undo.parent_path());
    } catch (const std::exception& e) {
      result.unfinished.push_back(AsIoError(e));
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
  // A change whose intent file exists is completed, then its intent file
  // goes. A file that is no intent file is dropped, and its change with it;
  // so is one with a step naming a file that is not the program's: it
  // erases and moves nothing. A change that cannot be completed keeps its
  // intent and staged files for a later start.
  std::set<fs::path> kept;
  bool keepAllStaged = false;
  for (const auto& intent : found.intents) {
    std::optional<std::vector<IntentStep>> steps;
    try {
      const auto data = ReadIfExists(intent.filename().string());
      if (data) steps = ParseIntent(*data);
      if (steps &&
          std::any_of(steps->begin(), steps->end(), [&](const auto& s) { return ours && !ours(s.name); }))
        steps.reset();
      if (steps) {
        CheckIntent(*this, *steps);
        ApplyIntent(*this, *steps);
      }
      DropIntent(intent, WorkFileOf(intent));
    } catch (const std::exception& e) {
      result.unfinished.push_back(AsIoError(e));
      if (steps) {
        for (const auto& p : StagedFilesOf(*this, *steps)) kept.insert(p);
        for (const auto& s : *steps) result.pending.push_back(s.name);
      } else {
        keepAllStaged = true;
      }
    }
  }
  // What is still staged belongs to a change killed before its intent file
  // was written: the old files stand. A staged link goes when it is the copy
  // of a link the folder holds; any other link is not the program's.
  if (!keepAllStaged) {
    const auto texts = LinkTexts(dir_, ours);
    for (const auto& link : found.stagedLinks) {
      std::error_code read;
      const fs::path text = fs::read_symlink(link, read);
      if (!read && texts.count(text.string()) && !kept.count(link)) found.dropped.push_back(link);
    }
    for (const auto& path : found.staged)
      if (!kept.count(path)) found.dropped.push_back(path);
  }
  // The removals below need no sync of the folder: a staged or temporary
  // file a power cut brings back is removed again at the next start, and a
  // later change stages its own files (renaming over any such name) and
  // syncs the folder before its intent file names them.
  for (const auto& path : found.dropped)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) result.stuck.push_back(path);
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
      if (::unlink(entry.path().c_str()) != 0) result.stuck.push_back(entry.path());
    }
  }
  return result;
}
