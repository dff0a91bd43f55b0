#pragma once
// The program folder: every work file lives there and is opened by a name
// relative to it. Paths are always built from the folder, never by changing
// the current directory, because transfer threads write files while dialogs
// may have moved the process's current directory elsewhere.
//
// Names are matched without regard to ASCII case, component by component
// ("ping1.imf" finds "Ping1.imf", "bmp units/a.bmp" finds "Bmp Units/A.bmp"):
// the files were written by different routines that each kept their own
// spelling, and a reader must find what any of them wrote.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/io_error.h"

// One file of WorkFolder::WriteTogether: its new content, or none to erase
// it (every spelling).
struct FileChange {
  std::string name;
  std::optional<std::span<const std::uint8_t>> data;
};

// A file of the folder that takes another name, as one step of
// WorkFolder::WriteTogether.
struct FileMove {
  std::string from;  // the existing file (any spelling matches, as elsewhere)
  std::string to;    // its new name, spelled as the caller wants it on disk;
                     // empty: that very file goes (a second spelling)
};

// What the start's recovery could not put right.
struct InterruptedWrites {
  // Leftovers in the program folder or its subfolders it could not remove
  // (a folder under such a name); they stay. Nothing outside the folder is
  // ever named here: the program did not make it.
  std::vector<std::filesystem::path> stuck;
  // Patches it could not undo and changes it could not complete, each named
  // by its file with the reason; their files are kept for the next start.
  std::vector<IoError> unfinished;
  // The names the changes kept for the next start would still write or
  // erase.
  std::vector<std::string> pending;
  // The hidden files of one change kept for the next start, which giving it
  // up removes: its intent file, and the staged files its steps name
  // (beside the file each link pointed to when the change began, and beside
  // the file it points to now).
  struct Kept {
    std::filesystem::path record;
    std::vector<std::filesystem::path> staged;
    // The work files (by name) a change made part way already holds new:
    // until it is completed they stand beside old ones of the same change.
    std::vector<std::string> madeNew{};
    // An intent file that cannot be read as one (a line damaged, a step
    // naming a file that is not the program's): the work files (by name)
    // its readable lines name, which the save it recorded may have left part
    // new. Such a change is never completed; giving it up removes its intent
    // and the staged files those lines name.
    std::optional<std::vector<std::string>> damaged{};
  };
  std::vector<Kept> kept;
  // The undo and intent files it could not read or apply (another user's
  // it may not read, a disk it cannot write), each with the work file it
  // was made for, which may hold part of the new bytes of a torn write or
  // be one of a change's files made new part way. Each stays for a start
  // that can read and apply it; no give-up removes it.
  struct Held {
    std::filesystem::path record, file;
    bool change = false;  // an intent, whose other files are not known
  };
  std::vector<Held> held;
  // The intent files of changes the user gave up whose staged files could
  // not all be removed yet (a disk that cannot be written): no step of them
  // is made, and the next start that can remove those files finishes the
  // give-up without asking.
  std::vector<std::filesystem::path> givingUp;
};

// What a give-up left for a later start: the changes it could not mark as
// given up, which the next start asks about again, and those marked whose
// staged files could not all go, which the next start finishes giving up.
struct GiveUpLeft {
  std::size_t askedAgain = 0, finishedLater = 0;
};

// One byte of a file set in place, as one step of WorkFolder::WriteTogether;
// `name` is the file's name after the moves.
struct BytePatch {
  std::string name;
  std::uint64_t offset;
  std::uint8_t value;
};

// The program folder is one of these, made in main (OfExecutable) and handed
// by reference to everything that reads or writes work files; tests make
// their own. It never changes once made, so threads may read it.
class WorkFolder {
 public:
  WorkFolder() = default;
  explicit WorkFolder(std::filesystem::path dir);

  // The folder of the running executable (/proc/self/exe).
  static WorkFolder OfExecutable();

  const std::filesystem::path& Dir() const { return dir_; }

  // The existing file or folder whose name matches `name` without regard to
  // case; when none exists, the path spelled as given (existing folders along
  // the way keep their spelling).
  std::filesystem::path PathOf(std::string_view name) const;
  // Every existing spelling of `name` in its folder (a case-sensitive file
  // system can hold "ping1.imf" and "Ping1.imf" side by side).
  std::vector<std::filesystem::path> AllSpellings(std::string_view name) const;

  bool Exists(std::string_view name) const;
  std::optional<std::uintmax_t> SizeOf(std::string_view name) const;

  // Whole-file read. Throws IoError when the file is missing or unreadable,
  // when it is no regular file (see OpenForReading), or when it holds more
  // than `mostBytes`: a reader passes the largest size its format allows, so
  // that a file of another kind in a work file's place (a link to a device
  // that never ends) is refused rather than filling the memory.
  Bytes ReadAll(std::string_view name, std::uintmax_t mostBytes = kMostWorkFileBytes) const;
  // Read when present: nullopt for a missing file, IoError as ReadAll.
  std::optional<Bytes> ReadIfExists(std::string_view name,
                                    std::uintmax_t mostBytes = kMostWorkFileBytes) const;
  // The first `maxBytes` bytes (fewer when the file is shorter), for readers
  // that need only a file's head; nullopt for a missing file.
  std::optional<Bytes> ReadHeadIfExists(std::string_view name, std::size_t maxBytes) const;

  // Far more than any work file holds (the page file of the largest screen
  // with all its pages is under 100 MiB): the bound of a read whose caller
  // names none.
  static constexpr std::uintmax_t kMostWorkFileBytes = std::uintmax_t{256} << 20;

  // Whole-file write: the bytes go to a temporary file in the same folder,
  // are synced, the temporary file is renamed over the existing spelling
  // (or `name` when none exists), and the folder is synced. An interrupted
  // write, a kill or a power cut leaves the old file or the new one; at most
  // a hidden temporary file is left over, which FinishInterruptedWrites
  // removes. Once it returns, the new file survives a power cut. A work file
  // that is a symbolic link stays one, in this and every other write: the
  // bytes go to the file it points to (a link to a link, to the last), and
  // the hidden files of the save go beside that file, whose folder is the
  // one synced. The new file keeps all the user set on the old one (mode,
  // owner, group, ACL, extended attributes); where it could not (a user
  // other than root, a file not of the user's own owner and groups), the
  // bytes go into the file in place through an undo file, as a patch's do,
  // and a file the user may not write is refused. Errors name the work file
  // as the folder has it.
  void WriteWhole(std::string_view name, std::span<const std::uint8_t> data) const;
  void WriteWhole(std::string_view name, std::string_view data) const;

  // In-place patch of an existing file (one record, one entry). The kernel
  // may stop a killed process in the middle of one large write (a page of a
  // big screen is hundreds of KB), so the bytes about to be replaced are
  // first kept whole in a hidden undo file beside the target; it goes once
  // the patch is on disk. A patch that fails half way is undone at once, and
  // one cut short by a kill is undone by FinishInterruptedWrites, so the file
  // is always the old or the new one; an undo file an earlier patch left is
  // applied first, never written over. One writer per file (the UI thread).
  // Throws IoError when the file is missing or shorter than offset.
  void PatchAt(std::string_view name, std::uint64_t offset, std::span<const std::uint8_t> data) const;

  // Which names of the folder are the program's own ("SysSetup", "Ping1.imf").
  using NameFilter = std::function<bool(std::string_view name)>;

  // Puts right what a killed run left in the folder, before anything reads
  // it: a patch cut short is undone from its undo file, a change of several
  // files that got as far as its intent file is completed (and one that did
  // not loses its staged files), and the temporary files of whole writes
  // whose process has ended are removed (a running process, such as the
  // other program saving into the same folder, keeps its own), in the folder
  // and in each of `subfolders`, and beside the files the folder's links
  // point to. It acts only on the hidden leftovers of files `ours` accepts
  // (every name when empty), and through no link it did not find there: an
  // intent file that cannot be read as one, or whose steps name any other
  // file, changes nothing and is named and kept (Kept::damaged); an undo or
  // intent file it may not read is kept (`held`); a change is completed
  // through a link only when the link still
  // points to the file it did when the change began; a leftover that is a
  // link is left alone, but for the copy of a linked work file a change
  // moved; an undo or intent file larger than any the writers make is
  // dropped unread. Whatever it cannot put right (a file it cannot write, a
  // link changed since) it names in the result and keeps for the next start,
  // and it goes on with the rest.
  InterruptedWrites FinishInterruptedWrites(const NameFilter& ours = {},
                                            std::span<const std::string> subfolders = {}) const;

  // Gives up the changes FinishInterruptedWrites kept: each intent file is
  // marked as given up first, then its staged files go, then the intent
  // file, so that no start completes a change whose staged files are gone;
  // the files they were for stay as they are now. Only plain files go, and
  // only those `kept` names; an undo file never does (`held`). Returns what
  // could not be done, each named with the reason, and tells in `left` what
  // a later start is to do with it; the rest is given up all the same.
  std::vector<IoError> GiveUpInterruptedWrites(const InterruptedWrites& kept,
                                               GiveUpLeft* left = nullptr) const;

  // Removes every spelling, durably (the folder is synced). A missing file
  // is not an error; a file that exists and cannot be removed throws IoError.
  void Erase(std::string_view name) const;

  // Replaces, erases, renames and patches several files of the program
  // folder itself as one change, for files that are only valid as a set (a
  // page list and its pages, the files of the screens after a removal). The
  // folder ends as if, in this order, (1) every name of `changes` were erased
  // (every spelling), but a file a move names as its source, which moves
  // instead, (2) the moves were made in the order given (a later
  // move may take a name an earlier one or (1) freed; a move to no name drops
  // its file), (3) the new contents were put in place (in the spelling the
  // file had), (4) the patches were made. A work file that is a link stays
  // one: its new content and its bytes go to the file it points to, a move
  // moves the link, an erase removes the link alone. Each file that ends
  // under a new name or with a new content is first staged under a hidden
  // name, beside it or beside the file its link points to (a new content
  // written whole, a moved file hard-linked, or copied where the file system
  // has no links, a moved link made anew; a new content that a new file
  // could not give the old one's owner and group is copied into that file in
  // place once the intent file is written, and refused when the user may not
  // write it or it also moves); then a small intent file names
  // every step, with the links and the files they point to, and only then
  // are the staged files renamed over their names, the files no longer kept
  // removed and the bytes set. A kill or a power cut before the intent file
  // exists leaves the old files (the staged ones are removed at the next
  // start); one after it is finished by FinishInterruptedWrites, and every
  // step is safe to run again. Throws IoError, changing nothing, when a
  // content cannot be staged, a move's source is missing or its target would
  // still exist at its turn, a patch lies beyond its file's end, a name is
  // held by a folder, or a link of the folder that shows another file of it
  // would be broken (that file moved or erased, the link moved while written
  // through, the file written through two names, one a new content); errors
  // name the work file, never a hidden one. A failure once the intent file
  // is written removes it before the staged files.
  void WriteTogether(std::span<const FileChange> changes, std::span<const FileMove> moves = {},
                     std::span<const BytePatch> patches = {}) const;

  // Copies a file; the target is written whole through a temporary file.
  void Copy(std::string_view from, std::string_view to) const;

  // Creates the folder (and its parents) when missing.
  std::filesystem::path EnsureFolder(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

// Every change a whole write or a patch makes to the folder, in order. A
// test helper stops its own process at the n-th step to show that a kill at
// any point leaves the old or the new file.
enum class WriteStep {
  TempWritten,
  TempSynced,
  Renamed,
  FolderSynced,
  UndoKept,
  Patched,
  PatchSynced,
  UndoRemoved,
  Erased,
  IntentRemoved
};
// Defined only by that helper (a weak symbol): the program itself has no
// definition, so the writers call nothing and keep no hook state.
[[gnu::weak]] void OnWriteStep(WriteStep step);
// Tells the observer, when there is one, of a step made outside WorkFolder
// (a work file moved aside by a rename of its own).
void NoteWriteStep(WriteStep step);

// Opens a file for reading as every reader of work files must: without
// blocking (a FIFO in a work file's place would hang the program in the
// open until some other process wrote to it), and only a regular file, by
// itself or at the end of its links. A device, FIFO, socket or folder is
// refused with an IoError naming `shown` (the path when empty) and saying
// what it is. Returns the descriptor, blocking again; the caller closes it.
int OpenRegularForReading(const std::filesystem::path& path, const std::filesystem::path& shown = {});
// What a file of `mode` is, for a message ("是命名管道 (FIFO)"); empty for a
// regular file and a link.
std::string NotRegularText(unsigned mode);

// Makes the folder's entries durable: the files created, renamed and removed
// in it so far survive a power cut (a file's own fsync does not cover its
// name). Throws IoError when the folder cannot be synced.
void SyncFolder(const std::filesystem::path& dir);

// ASCII-only case folding, as file names are compared; GBK bytes are kept.
bool SameNameNoCase(std::string_view a, std::string_view b);
