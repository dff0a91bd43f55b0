#pragma once
// Keeps Ping<N>.imf in step with the main area's file tree: adding a source
// file renders it into pages appended to the file, deleting one removes its
// pages and renumbers those behind it. Every operation works on copies (the
// file's head and pages, the tree, the page table) and commits them only when
// it succeeded: a refused file or a failed conversion leaves Ping<N>.imf,
// ping<N>.lis and the page table exactly as they were, and the new .imf
// replaces the old one only when it is whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "editor/main_file_list.h"
#include "editor/page_file.h"
#include "editor/page_table.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "platform/bytes.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

// The entry values a conversion gives new pages (the file list passes
// 0, 0, 0, 1).
struct EntryValues {
  std::int32_t inEffect = 0, outEffect = 0, runSpeed = 0, stayTime = 1;
};

// Bytes of one main-area page: MainWidth × MainHeight at one or two bits per
// pixel; 0 for a colour mode that has no page format.
std::size_t MainPageSize(const TScreenRecord& screen);
// Whether the screen has a main area to hold pages: the flag set and an
// area of some size.
bool HasMainAreaPages(const TScreenRecord& screen);
inline constexpr const char* kNoMainAreaText = "该显示屏没有主显示区域，请先通过“分区设置”添加主显示区域！";
// The most pages the area may hold: MaxPages, never more than the one-byte
// count of the file can say.
int MainPageLimit(const TScreenRecord& screen);

// The working copy of Ping<N>.imf: the existing file, or a new head N, the
// command code of the model, the layout, 2 with no pages. IoError with
// kNoMainAreaText for a screen without a main area.
PageDataFile LoadOrStartMainFile(const WorkFolder& folder, const TScreenRecord& screen, int screenNumber);

// Where renderers put their pages.
class MainAreaPageSink {
 public:
  virtual ~MainAreaPageSink() = default;
  virtual std::size_t PageSize() const = 0;
  // No room for another page: the renderer stops.
  virtual bool Full() const = 0;
  // Appends one encoded page; false (and nothing emitted) when full.
  virtual bool EmitPage(std::span<const std::uint8_t> page) = 0;
};

// What a renderer made of its file. A refusal carries the message to show;
// the renderer shows nothing itself.
struct RenderOutcome {
  bool refused = false;
  std::string message;  // UTF-8
};
using PageRenderer = std::function<RenderOutcome(MainAreaPageSink&)>;

// The state a conversion reads and changes: the current screen's record (a
// slot of the document's screen table), its index, the tree, the page table,
// and the document SysSetup is written from.
struct MainAreaState {
  TScreenRecord& screen;
  int screenIndex;
  MainFileList& list;
  TPageTable& table;
  const ScreenDocument& document;
  const WorkFolder& folder;  // where the area's files are
  Prompter& prompter;        // the page-limit message and a renderer's refusal
  int ScreenNumberOf() const { return screenIndex + 1; }
};

enum class AddResult { Added, Refused, NothingAdded };
struct AddReport {
  AddResult result = AddResult::NothingAdded;
  int firstPage = 0;
  int pagesAdded = 0;
  bool pageLimitReached = false;
};

// Add mode: a new root for `pathGbk` with picture `image`, filled by
// `render`. The page-limit message ("最多可编辑" + MaxPages + "页内容") and a
// renderer's refusal are shown through the prompter. A file that got no page
// leaves no root behind. Writes Ping<N>.imf, ping<N>.lis and SysSetup.
// IoError from the files or the renderer leaves everything as it was.
AddReport ConvertMainAreaAdd(MainAreaState& state, const std::string& pathGbk, int image,
                             const EntryValues& values, const PageRenderer& render);

// Delete mode for file root `fileIndex`: its pages leave the file and the
// tree, the pages behind it move up. The time page keeps its mark (node text,
// the screen's TimePage and its 1, 1, 0, 0 entry) under its new number. The
// page table keeps its records by page number, except the moved time page's.
// An emptied area loses Ping<N>.imf and ping<N>.lis. A list that disagrees
// with the data file (see MainListAgrees) is deleted from all the same: only
// the pages the file holds for the deleted root leave it, nodes without a
// data page are dropped, and the rest are renumbered 1.. in tree order with
// the data pages put in that order, so every node left shows its own page.
// Data pages that no node showed stay, behind the listed ones.
void ConvertMainAreaDelete(MainAreaState& state, int fileIndex);

// Entry writer of the time-page commands: entry k of Ping<N>.imf is patched
// in place (and, with `following`, the entries behind it, the time page
// getting 1, 0, 0, 0), record k of the table gets the parent's path and the
// values, and OutEffect 1 makes k the screen's time page. A missing or empty
// file is left alone.
void WriteMainPageEntry(MainAreaState& state, MainNodeRef node, ImfPageEntry entry, bool following);

// "设置时间页" on page node `node`: entry 1, 1, 0, 0, node "TimePage<k>",
// TimePage = k, SysSetup and ping<N>.lis written.
void SetTimePage(MainAreaState& state, MainNodeRef node);
// "取消时间页": TimePage = 0, the entry gets the given values with OutEffect 0,
// node "Page<k>", SysSetup and ping<N>.lis written, SignTime<N> erased.
void CancelTimePage(MainAreaState& state, MainNodeRef node, std::int32_t inEffect, std::int32_t runSpeed,
                    std::int32_t stayTime, bool following);
