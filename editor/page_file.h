#pragma once
// The page-data file of an area: Ping<N>.imf for the main area, Title<N>.imf
// for the subtitle. It is the area's command frame exactly as it is sent, so
// the sender reads it whole and sends it unchanged:
//
//   0            card address N
//   1            command code (main 0xD1 / 0xC2, subtitle 0xD2 / 0xC5)
//   2            low byte of LayoutCode when the file was created
//   3            area kind: 2 main area, 3 subtitle
//   4            C, the page count 0..255
//   5 + 4(k-1)   entry of page k: InEffect, OutEffect, RunSpeed, StayTime
//   5 + 4C + S(k-1)   page k, S bytes of LED page data (page_codec.h)
//   5 + 4C + SC  end byte 0xAA
//
// The file is 6 + 4C + SC bytes; there is no checksum and no padding. Bytes
// 0 to 3 are written when the file is created and kept by every later
// rewrite. A whole-file rewrite goes through a temporary file (WriteWhole),
// so an interrupted conversion leaves the old file; an entry or page edit is
// patched in place, touching nothing else (a file of 255 large pages is 65 MB
// and is not rewritten for four bytes).
//
// How the main window maps onto this file:
//   TFrm_Main::DecodeImfPage(Screen, FileName, Page, Bitmap)
//       = DecodeImfPageImage (editor/render/page_image.h), which calls
//         ReadImfPage and then DecodePageData. Reading never writes. With
//         status Read the window sets the Current* values from the entry and
//         applies EntryControlsFor(entry, ...) to Comb_InMode, SpEdt_RunSpeed,
//         SpEdt_ShowTime and PreviewInEffect with their signals blocked;
//         unless the file was missing or empty it then resets the undo list
//         and, on the screen's TimePage, opens the time tool window. A short
//         file throws IoError before anything is drawn (the caller's box).
//   TFrm_Main::WritePageEffect(Screen, N, InEffect, OutEffect, RunSpeed, StayTime)
//       k from the selected node; when OutEffect is 1 Screen.TimePage = k;
//       the window updates PageTable[k] and MainAreaChanged; then
//       WriteImfPageEffect(folder, PingImf(N),
//                          {k, {InEffect, OutEffect, RunSpeed, StayTime},
//                           CheckBox1 checked, Screen.TimePage()}).
//   The conversion (add/delete pages) works on a PageDataFile and Save()s it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

class TScreenRecord;
class WorkFolder;

inline constexpr std::size_t kImfHeadSize = 5;  // bytes before the first entry
inline constexpr std::size_t kImfEntrySize = 4;
inline constexpr int kImfMaxPages = 255;  // C is one byte
inline constexpr std::uint8_t kImfEndByte = 0xAA;
inline constexpr std::uint8_t kAreaKindMain = 2, kAreaKindSubtitle = 3;

// The effect entry of one page.
struct ImfPageEntry {
  std::uint8_t inEffect = 0;   // 0 random, 1 static, up to 20
  std::uint8_t outEffect = 0;  // 255 after an effect edit, 0 from a conversion, 1 the time page
  std::uint8_t runSpeed = 0;   // 0..127
  std::uint8_t stayTime = 0;   // 0..255
  bool operator==(const ImfPageEntry&) const = default;
};

// The entry of the screen's time page.
inline constexpr ImfPageEntry kTimePageEntry{1, 1, 0, 0};

// Command codes of the two area frames by card model.
constexpr std::uint8_t MainAreaCommand(int model) {
  return model >= 2 ? 0xD1 : 0xC2;
}
constexpr std::uint8_t SubtitleCommand(int model) {
  return model >= 2 ? 0xD2 : 0xC5;
}

// Offsets and size of a file of `pageCount` pages of `pageSize` bytes.
constexpr std::uint64_t ImfEntryOffset(int page) {
  return kImfHeadSize + kImfEntrySize * (page - 1);
}
constexpr std::uint64_t ImfPageOffset(int pageCount, std::size_t pageSize, int page) {
  return kImfHeadSize + kImfEntrySize * pageCount + static_cast<std::uint64_t>(pageSize) * (page - 1);
}
constexpr std::uint64_t ImfFileSize(int pageCount, std::size_t pageSize) {
  return ImfPageOffset(pageCount, pageSize, pageCount + 1) + 1;
}

// A whole page-data file in memory: the working copy of a conversion.
class PageDataFile {
 public:
  PageDataFile(std::array<std::uint8_t, 4> head, std::size_t pageSize) : head_(head), pageSize_(pageSize) {}

  // A new, empty file: [N, command, LayoutCode, area kind].
  static PageDataFile NewMainArea(int screenNumber, const TScreenRecord& screen, std::size_t pageSize);
  static PageDataFile NewSubtitle(int screenNumber, const TScreenRecord& screen, std::size_t pageSize);

  // Takes a file apart. IoError (naming `name`) when it is shorter than its
  // page count needs; a missing end byte is tolerated, Bytes() puts it back.
  static PageDataFile Parse(std::span<const std::uint8_t> file, std::size_t pageSize, std::string_view name);
  // nullopt when the file does not exist.
  static std::optional<PageDataFile> Load(const WorkFolder& folder, std::string_view name,
                                          std::size_t pageSize);

  std::uint8_t HeadByte(int i) const { return head_[static_cast<std::size_t>(i)]; }
  std::size_t PageSize() const { return pageSize_; }
  int PageCount() const { return static_cast<int>(entries_.size()); }

  // Pages are numbered 1..PageCount(); std::out_of_range otherwise.
  ImfPageEntry Entry(int page) const;
  void SetEntry(int page, ImfPageEntry entry);
  std::span<std::uint8_t> Page(int page);
  std::span<const std::uint8_t> Page(int page) const;

  // Appends a page with `entry` and returns its bytes (all 0) to encode into.
  // std::length_error when the file already holds 255 pages.
  std::span<std::uint8_t> AppendPage(ImfPageEntry entry);
  // Removes `count` pages from `first` on, with their entries.
  void RemovePages(int first, int count);

  // The file's bytes, end byte included.
  Bytes ToBytes() const;
  // Rewrites the file whole, through a temporary file.
  void Save(const WorkFolder& folder, std::string_view name) const;

 private:
  std::array<std::uint8_t, 4> head_;
  std::size_t pageSize_;
  std::vector<ImfPageEntry> entries_;
  Bytes pages_;
};

// What reading one page found.
enum class ImfReadStatus {
  NoFile,     // the file does not exist: nothing to show
  EmptyFile,  // the file is empty: nothing to show
  NoPage,     // the page is not in the file: its entry is not read, nothing drawn
  Read,       // entry and page bytes read
};

struct ImfPageRead {
  ImfReadStatus status = ImfReadStatus::NoFile;
  int pageCount = 0;     // C, for NoPage and Read
  ImfPageEntry entry{};  // Read
  Bytes page;            // Read: the page's pageSize bytes
};

// What the effect group shows of a decoded page's entry. The window applies
// it with the controls' signals blocked, so no change handler writes back.
struct EntryControls {
  int inModeIndex = 0;      // item of Comb_InMode
  bool staticText = false;  // show the text "*静止显示" instead of the item
  int previewInEffect = 0;  // PreviewInEffect
  int runSpeed = 0;         // SpEdt_RunSpeed
  int stayTime = 0;         // SpEdt_ShowTime
};
// `singlePageTree`: the file tree holds exactly 2 nodes (one file, one page).
// A stored 0 (random) previews as 1 + randomBits % 15.
EntryControls EntryControlsFor(const ImfPageEntry& entry, bool singlePageTree, std::uint32_t randomBits);

// Reads the entry and the bytes of page `page` (1..C) and nothing else, so
// showing one page of a 65 MB file reads one page. Pure: never writes.
// Throws IoError when the file is shorter than its page count needs (or too
// short to hold one), before anything is returned: the caller's error box is
// shown and nothing is drawn.
ImfPageRead ReadImfPage(const WorkFolder& folder, std::string_view name, std::size_t pageSize, int page);

// The head and the entries of a file, without its pages: the page table and
// the subtitle panel load their effects from it. nullopt for a missing or
// empty file; IoError when it is too short to hold its page count.
struct ImfHead {
  std::array<std::uint8_t, 4> head{};
  int pageCount = 0;                  // C
  std::vector<ImfPageEntry> entries;  // pages 1..C whose entry lies inside the file
};
std::optional<ImfHead> ReadImfHead(const WorkFolder& folder, std::string_view name);

// One entry edit. `entry` goes to page `page`; with `spreadToFollowing` (the
// check box "以下设置为当前状态") and an OutEffect other than 1, also to every
// page behind it, except that the time page keeps its own entry: overwriting
// it would drop the card's time page.
struct ImfEntryEdit {
  int page = 0;
  ImfPageEntry entry{};
  bool spreadToFollowing = false;
  int timePage = 0;  // the screen's TimePage, 0 none
};

// Patches the entries of an edit in place. A missing or empty file, or a page
// outside 1..C, writes nothing. Returns the number of entries written.
// The subtitle's "same entry on every page" is {1, entry, true, 0}.
int WriteImfPageEffect(const WorkFolder& folder, std::string_view name, const ImfEntryEdit& edit);

// Writes the bytes of page `page` in place (a page edited on the canvas).
// Returns false, writing nothing, for a missing file or a page outside 1..C;
// IoError when the file is shorter than its page count needs.
bool WriteImfPage(const WorkFolder& folder, std::string_view name, int page,
                  std::span<const std::uint8_t> pageBytes);
