#pragma once
// Adding and removing screens, and the clean-up when the screen-parameter
// dialog closes. Each operation works on the screen table and its two
// indexes as handed in, and on the work files of the given program folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/area_layout.h"
#include "editor/screen_table.h"
#include "platform/bytes.h"
#include "platform/work_folder.h"

class Prompter;

// The parts of the screen document the list operations change.
struct ScreenListRefs {
  TScreenTable& table;
  std::int32_t& lastIndex;
  std::int32_t& currentIndex;
};

// The record a new screen starts from behind `previous`: zeros, then the
// defaults of a new screen (a slot vacated by a removal keeps nothing of
// the screen it held).
TScreenRecord NewScreenRecord(const TScreenRecord& previous);

enum class AddScreenResult { Added, Full, PreviousWithoutSize };
// Appends a screen behind the last one, selects it and writes its SetPIng<N>
// and SysSetup. At 64 screens nothing happens; behind a screen without a
// width or height the user is told to set it, through the prompter.
AddScreenResult AddScreen(ScreenListRefs screens, const WorkFolder& folder, Prompter& prompter);

// The per-screen work files, each as prefix and extension. Every file of a
// screen that has one carries the screen's number.
enum class ScreenMark {
  None,
  AddressByte,  // byte 0 is the card address, which is the screen number
  IndexSection  // an INI file whose section is named by the 0-based index
};
struct NumberedFile {
  const char* prefix;
  const char* ext;
  ScreenMark mark;
};
const std::vector<NumberedFile>& PerScreenFiles();

// The files a removal of screen `index` of `count` changes, SysSetup aside,
// as the steps of one WorkFolder::WriteTogether: the removed screen's files
// erased; every later screen's files moved down one number by one rule,
// each keeping the spelling its writer gave it (a link moves as the link,
// its file stays where it is); the address bytes of the moved files patched
// to the new number, and the section of a moved SetLight<N>.ini renamed to
// the new index, both after the moves, so they go through a moved link to
// the file of the screen it belongs to. A file found in two spellings (a
// folder that tells case apart) goes on in the one its writer's name finds;
// the others go (a move to no name). Reading a file may throw IoError;
// nothing is changed here.
struct ScreenRemovalPlan {
  struct Change {
    std::string name;
    std::optional<Bytes> data;  // nullopt: erased
  };
  std::vector<Change> changes;
  std::vector<FileMove> moves;
  std::vector<BytePatch> patches;
};
ScreenRemovalPlan PlanScreenRemoval(const WorkFolder& folder, int index, int count);

// Removes screen `index` (there must be another) as one change of the
// folder (PlanScreenRemoval, with SysSetup's shortened table), so each
// screen keeps its own parameters and pages through a kill or a power cut:
// the next start completes the change or the old screens keep every file.
// The selection moves to the screen that took the removed one's place (the
// new last one when the last went). A change that cannot be made throws
// IoError and leaves the table and every file as they were.
void RemoveScreen(ScreenListRefs screens, const WorkFolder& folder, int index);

// The work files the close of the dialog deletes for a screen whose hardware
// settings changed (its areas are gone), and for a number no screen uses.
std::vector<std::string> FilesOfChangedScreen(int number);
std::vector<std::string> FilesOfUnusedNumber(int number);

// The clean-up of the dialog's close: screens whose hardware changed lose
// their areas and area files (clearTimeAreas empties the main window's
// time-area slots, whose file goes with them), the files of unused numbers
// up to 65 are deleted, and SysSetup is written. A file that cannot be
// deleted does not stop the rest: its message is returned, and its screen
// stays marked so the next close tries again. The files of changed screens
// wait aside until SysSetup is written, so a kill leaves each such screen
// as it was with its files or cleaned without them (see set_aside.h). A
// SysSetup that cannot be written throws IoError, with the table and those
// files as they were.
std::vector<std::string> CleanUpOnClose(ScreenListRefs screens, const WorkFolder& folder,
                                        const std::function<void()>& clearTimeAreas = {});

// One baud rate for all serial screens of an installation.
void ApplyBaudRateToAll(ScreenListRefs screens, std::int32_t rate);

// "<N>号显示屏", a line of the screen list.
std::string ScreenListLine(int number);

inline constexpr char kAddScreenTitle[] = "注意：";
