#pragma once
// The saves of the program's work files that the kill and power-cut tests
// interrupt. Each kind first has its files written as they stand before the
// save (an older whole write), then the save under test runs on top of them.
// Kinds: SysSetup, SysSetupRecord, SysSetupOverUndo (the whole save over a
// record patch left undone, its undo file waiting for the next start), Imf, ImfPage, ImfEntries, Lis, Bls,
// SignTime, SetPIng (one file each); AreaChange (a clock added: the
// main-area files go), CleanUp (the parameter dialog's close after a
// screen's hardware changed), Import (screen parameters imported),
// ParameterChange (a new width typed into the parameter dialog), Pair and
// PairErase (a page list and its pages saved, or erased, together),
// MovesTogether (the files of a removal of screen 2 of 4 as one change:
// erases, moves down one number, contents and byte patches), MovesOnly (moves
// and a patch, no new content), SubtitleCleared (the subtitle's files
// erased one by one), LastMainFileDeleted (the main area's last file
// deleted: its list and pages erased together, then SysSetup rewritten),
// StartOverUndo and StartOverAside (the start's recovery of an undone record
// patch, of files set aside for a change SysSetup holds), SysSetupRewrite
// (a second save for any kind: SysSetup rewritten with new brightnesses),
// Remove (screen 1 of three removed, through the function the dialog calls)
// and RemoveInDialog (its files as for Remove; the save is the dialog's own,
// dialog_saves.h).
// Linked kinds: a user may keep a work file elsewhere and leave a link in the
// program folder. Each is the kind without "Linked" with some of its files
// kept in the folder "outside" beside the program folder, reached by
// relative links ("../outside/<name>"), so that a copy of both folders side
// by side keeps its links: PairLinked and ImfPageLinked (Ping1.imf linked),
// ImportLinked (SysSetup), RemoveLinked and RemoveInDialogLinked (SysSetup,
// Ping3.imf, which the removal moves to Ping2.imf and patches, SetLight3.ini,
// which it moves to SetLight2.ini with its section renamed, and
// SetLight1.ini, whose link it erases),
// MovesTogetherLinked (SysSetup, Ping3.imf, moved to Ping2.imf and
// patched, and SetLight4.ini, moved to SetLight3.ini with a new content);
// PairOnDisk is PairLinked with Ping1.imf kept in "media/usb", a folder
// standing for a disk mounted there. The program folder must then be a
// folder of its own, since its parent holds the outside folder.
#include <map>
#include <string>
#include <string_view>

class WorkFolder;

// The work files of the kind that are links, each with the link's text,
// before the save or once it is made (a moved file's link under its new
// name); empty for a kind without links.
std::map<std::string, std::string> LinksOf(std::string_view kind, bool saved);

// Both throw std::invalid_argument for an unknown kind, IoError when a
// write fails.
void WriteFilesBeforeSave(std::string_view kind, const WorkFolder& folder);
void PerformSave(std::string_view kind, const WorkFolder& folder);
