#pragma once
// Work files that a change of a screen's layout erases. They are not removed
// at once: they are moved aside, SysSetup is written, and only then are they
// deleted, so a change that fails half way puts them back. The names they
// are moved to carry the screen's number and a fingerprint of the record
// SysSetup holds once the change is saved; a start after a kill compares
// that with SysSetup and either puts the files back (the change never
// reached SysSetup) or deletes them (it did). Either way the screen and its
// files agree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_table.h"
#include "platform/work_folder.h"

// Renames a file; throws on failure. Tests replace it to make an erase fail.
using FileRenamer = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

class SetAsideFiles {
 public:
  explicit SetAsideFiles(const WorkFolder& folder, FileRenamer rename = RenameFile);

  // Moves every spelling of `name` aside for screen `index`, whose record
  // SysSetup is to hold once the change is saved is `after`. A folder under
  // that name cannot be erased as a file: IoError, and no spelling of `name`
  // is moved. A rename that fails throws; what moved before stays moved.
  void MoveAside(int index, const TScreenRecord& after, std::string_view name);

  // How many files are aside, as a mark for PutBack.
  std::size_t Mark() const { return moved_.size(); }
  // The change did not reach SysSetup: the files moved since `mark` go back
  // to their names, the last first. Best effort: a rename back within the
  // folder where the rename aside just succeeded does not fail.
  void PutBack(std::size_t mark = 0);
  // SysSetup holds the change: the files aside are deleted. One that cannot
  // be deleted carries no work-file name any more and is dealt with again at
  // the next start.
  void Drop();

 private:
  struct Moved {
    std::filesystem::path original, aside;
  };
  void SyncBestEffort(bool any) const;

  const WorkFolder& folder_;
  FileRenamer rename_;
  std::vector<Moved> moved_;
};

// Whether SysSetup holds records 0..maxIndex of `table`. A save of SysSetup
// that throws may still have put it in place (only the folder's sync after
// the rename failed); the files set aside for it then belong to the old
// layout and go, and the table stays as saved.
bool SysSetupHolds(const WorkFolder& folder, const TScreenTable& table, std::int32_t maxIndex);

// The fingerprint a set-aside name carries for a record.
std::uint64_t RecordFingerprint(const TScreenRecord& record);

// What a start does with the files a killed change left aside: each goes back
// to its name when SysSetup (missing or unreadable counts as not holding
// anything) does not hold the record it was tagged with, and is deleted when
// it does. A file that cannot go back because its name is taken again stays
// aside.
void ResolveSetAsideFiles(const WorkFolder& folder);

// Whether `name` is one the program writes in its folder (SysSetup, the
// numbered files of each screen, ...), without regard to case. The start's
// clean-up acts only on the leftovers of these.
bool IsProgramFileName(std::string_view name);

// What a start could not put right, in the user's words.
struct StartFindings {
  // The saves it could not complete, whose files it keeps for the next
  // start; when there is a change to give up (AsksToGiveUp), it ends with
  // the question whether to give them up (是: GiveUpInterruptedChanges).
  std::string unfinished;
  // Leftovers of the folder it could not remove: told, nothing to answer.
  std::string stuck;
  // What a give-up removes.
  InterruptedWrites left;

  bool AsksToGiveUp() const { return !left.kept.empty(); }
  // All of it as one text, empty when there is nothing.
  std::string Text() const;
};

// Everything a start puts right before anything reads the folder: the
// folder's interrupted writes (WorkFolder::FinishInterruptedWrites, for the
// program's own names, the temporary files of "Documents" and "Bmp Units"
// and of the texts their links point to included), then the files set
// aside, unless a change kept for a later start may still replace SysSetup.
// The start goes on either way.
StartFindings FinishInterruptedChangesFound(const WorkFolder& folder);
// The same, for a start that only tells what it found: the text, empty when
// there is nothing.
std::string FinishInterruptedChanges(const WorkFolder& folder);

// The user gave up the saves the start kept (StartFindings::left): their
// hidden files go, their files stay as they are now, and the files set
// aside are settled by the SysSetup there is now. Returns what could not be
// done, in the user's words; empty when all went.
std::string GiveUpInterruptedChanges(const WorkFolder& folder, const InterruptedWrites& left);

// Every link of the folder's own files (IsProgramFileName, of every screen)
// and of "Documents" and "Bmp Units" (the folders themselves, and what they
// hold, hidden names aside) whose file is missing, each named with the file
// it points to, and every such link that ends nowhere (a loop); sorted, the
// first ones named and the rest counted; empty when there is none. A disk
// that is not mounted leaves such links, and the program would write new
// files through them into the empty mount point, where the disk hides them
// once it is back.
std::string MissingLinkedFiles(const WorkFolder& folder);
