#pragma once
// Saving the page canvas back into Ping<N>.imf, and settling pending edits
// before anything else changes the shown page. Qt-free.
//
// A save encodes the edited page with the settings of the screen it was
// edited on and patches exactly its S bytes, at 5 + 4C + S·(k − 1), of that
// screen's file (WriteImfPage, editor/page_file.h). Before writing, the file
// is checked against the page: the page must be one of the file's C pages and
// the file must be as long as C pages of this screen's page size make it, or
// the bytes would land inside another page. A save that cannot be made says
// why and keeps the page's modified flag, so the edits are not lost unseen.
//
// How the main window maps onto this file:
//   TFrm_Main::TlBtn_SaveClick           SaveCanvasEdits, then the refusal text
//   TFrm_Main::SaveEditedPage(Screen, ScreenIndex, Page)
//                                        SaveEditedPage
//   TFrm_Main::ConfirmSaveImageEdits     ConfirmSaveImageEdits
#include <functional>
#include <optional>
#include <string>

#include "editor/page_canvas.h"
#include "editor/page_pixels.h"

class Prompter;
class TScreenRecord;
class WorkFolder;

inline constexpr char kSaveEditsTitle[] = "保存";
inline constexpr char kSaveEditsQuestion[] = "是否保存对文件修改?";

enum class PageSaveStatus {
  Written,        // the page's bytes are in the file
  NotModified,    // nothing to save
  NoPage,         // the edits belong to no page of a file
  NoFile,         // Ping<N>.imf does not exist (or is empty)
  PageNotInFile,  // the file has no page k
  SizeMismatch,   // the file or the picture does not fit the screen's page size
};

struct PageSaveResult {
  PageSaveStatus status = PageSaveStatus::NotModified;
  int screenIndex = -1;
  int page = 0;
  bool Saved() const { return status == PageSaveStatus::Written; }
};

// Encodes `picture` with `screen`'s settings and writes it as page `page`
// of Ping<screenIndex + 1>.imf in place, after checking the file. Writes
// nothing unless `modified`. IoError from the file layer passes through.
PageSaveResult SaveEditedPage(const WorkFolder& folder, const TScreenRecord& screen, int screenIndex,
                              int page, const PagePixels& picture, bool modified);

// The message for a save that was not made (title "提示"); empty when there
// is nothing to say.
std::string SaveRefusalText(const PageSaveResult& result);
inline constexpr char kSaveRefusalTitle[] = "提示";

// TlBtn_SaveClick: drops a floating selection with paste and saves the page
// the edits belong to; the modified flag is cleared only when the page was
// written or nothing was modified. `screenOf(index)` gives the record of a
// screen, or null for an index outside the table.
using ScreenLookup = std::function<const TScreenRecord*(int screenIndex)>;
PageSaveResult SaveCanvasEdits(PageCanvasModel& canvas, const WorkFolder& folder,
                               const ScreenLookup& screenOf);

// ConfirmSaveImageEdits: with pending edits, asks "是否保存对文件修改?"; OK
// saves (a refusal is shown), Cancel drops the selection unpasted; either way
// the edited page is shown again from its file (`redecode`) and the flag
// cleared. Without edits it only drops a selection, unpasted.
void ConfirmSaveImageEdits(PageCanvasModel& canvas, const WorkFolder& folder, const ScreenLookup& screenOf,
                           Prompter& prompter, const std::function<void(const CanvasPageRef&)>& redecode);

// Page `page` of Ping<screenIndex + 1>.imf as a picture of the screen's main
// area; nullopt when the file or the page is not there.
std::optional<PagePixels> ReadPagePicture(const WorkFolder& folder, const TScreenRecord& screen,
                                          int screenIndex, int page);
