#pragma once
// What the writers of WorkFolder share (work_folder.cpp, staged_change.cpp,
// start_recovery.cpp): the hidden files a save leaves beside a work file
// while it runs, and the steps of a change of several files. Nothing else of
// the program includes it (tests and fuzz programs of these readers do).
//
// A work file that is a symbolic link stays one: a save writes the file it
// points to (a link to a link, to the last), beside which its temporary,
// staged and undo files go and whose folder is synced. The start finds them
// there through the folder's links.
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/work_folder.h"

namespace hidden_files {

std::string ErrnoText(int err);
void Step(WriteStep step);

// Writes all of `data` at `offset`, and syncs a file's bytes; errors name
// `shown`.
void WriteFdAt(int fd, std::span<const std::uint8_t> data, std::uint64_t offset,
               const std::filesystem::path& shown);
void SyncFd(int fd, const std::filesystem::path& shown);

// The file a link's chain of links ends at (a link to a missing file: that
// file); nullopt for one that ends nowhere (a loop, a link that cannot be
// read).
std::optional<std::filesystem::path> ResolvedLink(const std::filesystem::path& link);
// The file a work file's bytes are: itself, or the last file of its links.
// Throws IoError naming `path` for a link that ends nowhere: writing in its
// place would turn it into a plain file.
std::filesystem::path ThroughLinks(const std::filesystem::path& path);
bool IsLink(const std::filesystem::path& path);

// Hidden names beside a file <name>, which no case-blind lookup of a work
// file can match: ".<name>.undo", ".<name>.staged", ".<name>.intent" and
// ".<name>.tmp<pid>-<random>".
std::filesystem::path UndoPathOf(const std::filesystem::path& target);
std::filesystem::path StagedPathOf(const std::filesystem::path& target);
std::filesystem::path IntentPathOf(const std::filesystem::path& target);
std::filesystem::path TempPathOf(const std::filesystem::path& target);

// The hidden files the writers leave beside a file <name>.
struct Leftover {
  enum Kind { Undo, Intent, Staged, Temp } kind;
  std::string base;  // <name>
};
std::optional<Leftover> ParseLeftover(std::string_view file);
// The name of the file a leftover was left for: ".a.staged.tmp1-2" -> "a".
std::string InnermostBase(const Leftover& leftover);
// Whether the writer of a temporary file has ended.
bool WriterEnded(std::string_view file);

// Far more than any undo or intent file the program writes (an undo file
// holds one patch, or a work file written whole in place; an intent file a
// few lines per file of a change): a larger one is no leftover of the
// program's.
constexpr std::uintmax_t kMostUndoBytes = WorkFolder::kMostWorkFileBytes + 64, kMostIntentBytes = 4 << 20;

// Whether a file this process makes can take the owner and group of `old`:
// as root, or when they are the user's own (the owner the user, the group
// one the user is a member of). Where not, a save writes the file in place.
bool ReplacementKeepsOwner(const struct stat& old);
// The head of the message that refuses a save of the file `old` that a new
// file could not keep the owner or group of, and that cannot be written in
// place either; the system's reason follows it.
std::string OwnerNotKeptText(const std::filesystem::path& shown, const struct stat& old);

// A write into a file by a user other than root makes the system clear its
// set-id bits. Before such a write: refuses (naming `shown`) a file with
// set-id bits that is not the user's, which could not get them back. After
// it: gives the file back the mode it had; true when that changed the mode,
// which only a sync of the whole file (fsync) makes durable.
void RefuseLosingSetId(const struct stat& before, const std::filesystem::path& shown);
bool KeepModeAfterWrite(int fd, const struct stat& before, const std::filesystem::path& shown);
// Syncs an open file's bytes, and its mode too when `modeChanged`.
void SyncWritten(int fd, bool modeChanged, const std::filesystem::path& shown);

// What a new file takes of the file it stands in for.
enum class Keeping {
  // All the user set on it: mode (set-id bits included), owner, group, ACL
  // and extended attributes; a file whose owner or group it cannot take
  // (ReplacementKeepsOwner) is refused.
  Everything,
  // For a hidden file holding some of its bytes (an undo or staged file):
  // all of that where it can, and else a mode that lets only the user in.
  Access,
};

// Writes `target` whole through a temporary file in its folder and syncs the
// folder. The new file takes what the user set on `keepOf` (by default
// `target`) when that is a regular file (see Keeping), the mode last, after
// the bytes; a new one has 0644 less the umask. A `target` that is no
// regular file or link is refused, before anything is written. Errors name
// `shown`, the work file the user knows, and the folder that refused a name.
void WriteThroughTemp(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                      const std::filesystem::path& shown, const std::filesystem::path& keepOf = {},
                      Keeping keeping = Keeping::Everything);

// Why a hidden file of a save that could not be read is out of reach, when
// it is another user's that the program's user may not read (" (它属于另一个
// 用户 ...)"); empty otherwise.
std::string OtherUsersFileText(const std::filesystem::path& path);

// True when there was an undo file of `target` to remove.
bool RemoveUndo(const std::filesystem::path& target);
// Undoes the patch an undo file describes when its file is still the one
// patched (for an undo file of the current format: the same file, not only
// the same size), and removes the undo file. Throws IoError naming `shown`
// (the patched file when empty) when the file cannot be written; the undo
// file then stays. With `mayBeUsers` (beside a file outside the folder,
// where a file so named may be the user's), a file that is no undo file of
// the program's formats is left alone, not dropped.
void RollBack(const std::filesystem::path& undoPath, const std::filesystem::path& shown = {},
              bool mayBeUsers = false);
// Writes `data` whole into the open regular file `path` in place, its old
// bytes first kept in an undo file beside it, so that a write cut short (a
// kill, a full disk) leaves the old file or, from the undo file, gives it
// back at the next start; the file keeps its mode. Takes the descriptor,
// which it closes. Errors name `shown`.
void WriteWholeInPlace(int fd, const std::filesystem::path& path, const std::filesystem::path& shown,
                       std::span<const std::uint8_t> data);
// Applies an undo file left beside `target` before a save replaces or
// patches it (see work_folder.cpp). Errors name `shown`.
void ApplyLeftoverUndo(const std::filesystem::path& target, const std::filesystem::path& shown);

// A content a step puts in place, as the intent records it: enough to tell
// a step already made (its target holds that content) from one whose staged
// file is not there (its disk away).
struct ContentDigest {
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> digest{};
  bool operator==(const ContentDigest&) const = default;
};
// The bytes a change's patches set in a new content once it is in place
// (offset -> value). The digest takes them as set: a file put in place and
// then patched, wholly or in part (a kill between two patches), still holds
// the content the change staged.
using BytesSetAfter = std::map<std::uint64_t, std::uint8_t>;
ContentDigest DigestOf(std::span<const std::uint8_t> data, const BytesSetAfter& after = {});
// Whether `path` is a regular file (not through a link) holding exactly
// that content. A file that cannot be read holds nothing known.
bool HoldsContent(const std::filesystem::path& path, const ContentDigest& content,
                  const BytesSetAfter& after = {});

// Where a step that has a staged file stands, judged by what is on disk.
enum class StagedStepState {
  Staged,  // its staged file is there: the step is still to be made
  Done,    // made: the staged file is gone and the target holds its content
  Lost,    // neither: the staged file is gone and the target does not hold
           // what was staged (the disk holding either not there, or
           // another one in its place); the step can be neither made nor
           // taken as made
};
// Judges a step whose staged file is `staged` and whose target is `target`
// (the file the staged one is put over, or into). A step that records no
// content (a moved file, an intent of the first format) with its staged
// file gone is taken as made, as it always was.
StagedStepState JudgeStagedStep(const std::filesystem::path& staged, const std::filesystem::path& target,
                                const std::optional<ContentDigest>& content, const BytesSetAfter& after = {});

// One line of an intent file, with the lines that qualify it.
//   "W <name>"  rename its staged file over it, the spelling kept
//   "C <name>"  copy its staged file's bytes into it in place through an
//               undo file (WriteWholeInPlace), then remove the staged file:
//               for a file a new one could not keep the owner or group of
//   "E <name>"  erase every spelling;  "X <name>": erase that very spelling
//   "P <offset> <value> <name>"  set one byte of the file
//   "T <path>"  after a W, C or P line: <name> is a link, and the content or
//               the byte goes to <path>, the file it pointed to when the
//               change began (its staged file beside <path>)
//   "S <text>"  after a W line: the staged file is a link with this text (a
//               linked work file moved to <name>)
//   "D <size> <digest>"  after a W or C line of a new content: its size and
//               its BLAKE2b-256 digest in hex, the bytes the change's P
//               lines of <name> set taken as set (intents written before it
//               have none)
struct IntentStep {
  enum Kind : char { Write = 'W', Copy = 'C', EraseAll = 'E', EraseExact = 'X', Patch = 'P' };
  Kind kind;
  std::string name;  // relative to the folder
  std::uint64_t offset = 0;
  std::uint8_t value = 0;
  std::string through{};
  std::optional<std::string> linkText{};
  std::optional<ContentDigest> content{};
};
// The bytes the P steps of `name` set, the later one of an offset winning.
BytesSetAfter PatchedBytesOf(const std::vector<IntentStep>& steps, const std::string& name);

// What a step records of the file a linked work file's link points to:
// relative to the folder when the link is, so that a folder moved together
// with the files beside it keeps its pending change; else the whole path.
std::string RecordedThrough(const std::filesystem::path& dir, const std::filesystem::path& link,
                            const std::filesystem::path& target);
// The file a step's "T" line names, with every link along its path followed
// (a folder on it replaced by a link to its new place leaves the same file).
std::filesystem::path ThroughOf(const WorkFolder& folder, const IntentStep& step);

// Where a step's hidden files live, the one rule for the change that stages
// them, the steps that rename them and the start that keeps or drops them: a
// W step stages in the folder itself (`own`: a new content, a moved file, a
// moved link) unless its work file is a link that takes a new content in
// place, and a link's new content is staged beside the file the link pointed
// to when the change began (`beside`). A C step stages as a W step of a
// content does. Other steps stage nothing.
struct StepStagedFiles {
  std::optional<std::filesystem::path> own, beside;
};
StepStagedFiles StagedFilesOfStep(const WorkFolder& folder, const IntentStep& step);

// A change the user gave up keeps its intent file, marked as given up,
// until its staged files are gone: a give-up cut short (a kill, a disk that
// cannot be written) is finished by the next start, which also finds those
// files only through the intent.
std::string IntentText(const std::vector<IntentStep>& steps, bool givenUp = false);
// The steps of an intent file; nullopt for a file that is not one.
// `givenUp`, when given, tells whether the change was given up.
std::optional<std::vector<IntentStep>> ParseIntent(const Bytes& data, bool* givenUp = nullptr);
// An intent file read line by line, as ParseIntent reads each line, for a
// damaged one that it refuses: the steps of the lines that can be read, each
// with its line number (the first line is 1), and the first line that
// cannot be read (a step line that cannot goes with the lines that qualify
// it; a file that does not begin as an intent file has line 1 bad).
struct IntentReading {
  std::vector<IntentStep> steps;
  std::vector<std::size_t> lines;
  bool givenUp = false;
  std::optional<std::size_t> firstBadLine;
};
IntentReading ReadIntent(const Bytes& data);

// Throws IoError, changing nothing, when a step cannot be made as the change
// recorded it: a staged file that is not what the change staged, or gone
// while its target does not hold its content (a disk not mounted), a link
// that no longer points where it did, the folder of a linked file gone or
// not writable (a read-only disk), a file to replace, erase or patch that
// is no regular file (a folder, FIFO, device or socket in its place) or a
// file to patch that is missing, too short or not writable. Every step is
// checked before the first is made: a change either can be made whole or
// is not begun.
void CheckIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps);

// What the steps still to be made ask of the disk, gathered by CheckIntent
// as it judges them, each file once (an intent may patch a file a byte a
// step): the files a rename goes over or an erase removes, the files a copy
// writes into in place with the size of their new content, the files patched
// in place, and the folders whose names change, each with the work file an
// error names.
struct StepNeeds {
  struct File {
    std::filesystem::path file, shown;
    std::string what;        // the head of a refusal: "无法替换文件 "
    std::uint64_t size = 0;  // a copy's new content
  };
  std::vector<File> replaced, copied, patched;
  std::map<std::filesystem::path, std::filesystem::path> folders;
};
// Throws IoError, changing nothing, when the disk would refuse a step part
// way: a file to replace or erase that is immutable, append-only or a mount
// point of its own (a file mounted over a work file), a file to write in
// place that is immutable or append-only, a folder whose names may not
// change, or a file system without room for the copies in place and their
// undo files.
void CheckStepNeeds(const StepNeeds& needs);
// The work files (by name) a change has already made new: the W steps
// whose staged file is gone and whose target holds the new content (or,
// recording none, whose staged file is gone). Errors count as not made.
std::vector<std::string> MadeAlready(const WorkFolder& folder, const std::vector<IntentStep>& steps);
// Makes every step, each safe to run again, and syncs what they changed.
void ApplyIntent(const WorkFolder& folder, const std::vector<IntentStep>& steps);
// The staged files the steps put in place (StagedFilesOfStep of each).
std::vector<std::filesystem::path> StagedFilesOf(const WorkFolder& folder,
                                                 const std::vector<IntentStep>& steps);
// Removes the intent file of a change whose steps are all made. Errors name
// `shown`.
void DropIntent(const std::filesystem::path& intentPath, const std::filesystem::path& shown);

}  // namespace hidden_files
