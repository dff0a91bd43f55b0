#pragma once
// The subtitle area: one line of GBK text shown in a 16-row band across the
// whole screen, stored as Title<N>.Txt (the text, with a copy in the program
// folder's "Documents" folder) and Title<N>.imf (its pages, the subtitle's
// command frame as the card gets it; layout in editor/page_file.h).
//
// Everything here is Qt-free: the text rules, the entries, cutting a drawn
// strip into pages, and the work files. Drawing the text into a strip is
// editor/render/subtitle_render.h; the panel is TFrm_Main's subtitle group.
//
// How the main window maps onto this file:
//   SaveTitleText(ScreenIndex)            -> SaveTitleText(folder, N, text)
//   WriteTitlePageHeaders(Rec, N, ...)    -> WriteTitlePageHeaders(folder, N, entry)
//   LoadTitleArea(Rec, ScreenIndex)       -> LoadTitleAreaFiles(folder, N), then the
//                                            panel shows it with signals blocked
//   ConvertSubtitleScroll / ...Static     -> editor/render/subtitle_render.h
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/page_codec.h"
#include "editor/page_file.h"

class TScreenRecord;
class WorkFolder;

// The card holds at most 510 bytes of subtitle text (255 double-byte
// characters); the edit, the import and the load all keep to it.
inline constexpr std::size_t kSubtitleMaxBytes = 510;
// Mode bytes of a subtitle entry.
inline constexpr std::uint8_t kSubtitleScrollMode = 16;  // "向左连移"
inline constexpr std::uint8_t kSubtitleStaticMode = 1;   // "静止打出"
inline constexpr int kSubtitleDefaultStay = 8;
inline constexpr int kSubtitleRows = 16;

// The length of the longest prefix of at most `maxBytes` made of whole
// characters. Lead bytes are GBK's own (0x81..0xFE); a lead byte whose second
// byte is missing (at the text's end or past the limit) is left out, so a cut
// never reads past the text and never ends inside a character.
std::size_t SubtitleCutLength(std::string_view gbk, std::size_t maxBytes = kSubtitleMaxBytes);
inline std::string CutSubtitleText(std::string_view gbk) {
  return std::string(gbk.substr(0, SubtitleCutLength(gbk)));
}

// Lines of a text file joined without separators (the subtitle is one line).
std::string JoinTextLines(std::string_view data);

// A text read from a file for the subtitle: cut to 510 bytes, with the
// warning the panel shows when the file held more.
enum class SubtitleSource { Text, RichText };
struct SubtitleImport {
  std::string text;     // GBK, at most 510 bytes
  std::string warning;  // UTF-8; empty when the text fitted
};
// `data` is the file's content: plain GBK text for Text, RTF for RichText
// (read through the RTF reader, its paragraphs joined).
SubtitleImport ImportSubtitleText(std::string_view data, SubtitleSource source);

// Import from a file the user chose: by its extension a text file, a
// rich-text file, or a Word document (which the subtitle cannot read and
// imports nothing).
struct SubtitleFileImport {
  enum class Status { Missing, Unreadable, Nothing, Read } status = Status::Missing;
  SubtitleImport import;  // Read
};
SubtitleFileImport ImportSubtitleFile(const std::string& path);
// The warning for a missing file: 找不到文件"<path>".
std::string MissingFileMessage(const std::string& path);

// The entry every page of the file carries for a style of the panel: scroll
// (style 0) [16, 0, speed, 0], static (style 1) [1, 0, 0, stay]; any other
// style stores mode 0 with the speed, which no preview or card shows.
ImfPageEntry SubtitleEntryFor(int styleIndex, int speedIndex, int stay);

// Collects the pages of a conversion into a Title<N>.imf in memory. The file
// never holds more pages than its count byte can say (255), and no more than
// the limit the caller gives (the screen's MaxPages for a static subtitle).
class SubtitlePageBuilder {
 public:
  SubtitlePageBuilder(int screenNumber, const TScreenRecord& screen, ImfPageEntry entry,
                      int pageLimit = kImfMaxPages);

  const PageFormat& Format() const { return format_; }
  // The limit in force: pageLimit, or 255 when that is above 255 or not
  // positive.
  int Limit() const { return limit_; }
  bool Full() const { return file_.PageCount() >= limit_; }
  // Encodes the top-left Width × 16 pixels of `strip` as the next page.
  // Returns false, adding nothing, when the file is full.
  bool Append(const PixelView& strip);
  const PageDataFile& File() const { return file_; }

 private:
  PageFormat format_;
  int limit_;
  ImfPageEntry entry_;
  PageDataFile file_;
};

// The pages of a scrolling subtitle: the strip (8 pixels per text byte wide,
// 16 high) is cut into Width-wide pages from the left; the last page is
// padded with black and an empty strip gives one black page. At 255 pages the
// file is full and `message` says so.
struct SubtitleConversion {
  PageDataFile file;
  std::string message;  // UTF-8, shown after the file was written; empty when none
};
SubtitleConversion BuildScrollSubtitle(int screenNumber, const TScreenRecord& screen, ImfPageEntry entry,
                                       const PixelView& strip);
// Page count of a scrolling strip of `stripWidth` pixels on a screen `width`
// pixels wide, before the 255-page limit.
int ScrollPageCount(int stripWidth, int width);
// "最多可编辑<limit>页内容", the message when a conversion reached its limit.
std::string PageLimitMessage(int limit);

// Title<N>.Txt's copy in the program folder: "Documents/字幕<N>-1.Txt".
std::string TitleDocumentCopy(int screenNumber);

// Writes the untrimmed text to Title<N>.Txt and its Documents copy (creating
// the "Documents" folder when it is missing) when the trimmed text is not
// blank; otherwise erases Title<N>.Txt and Title<N>.imf. Throws IoError when
// a write fails. Returns true when the text was written.
bool SaveTitleText(const WorkFolder& folder, int screenNumber, std::string_view text);

// Overwrites every entry of Title<N>.imf with `entry`, leaving the pages and
// the end byte. A missing or empty file writes nothing. Returns the number of
// entries written.
int WriteTitlePageHeaders(const WorkFolder& folder, int screenNumber, const ImfPageEntry& entry);

// What the subtitle panel shows for a screen, from its work files.
struct TitleAreaFiles {
  std::string text;  // Title<N>.Txt joined and cut to 510 bytes; empty when missing
  // The first entry of Title<N>.imf when the file holds one; nullopt for a
  // missing or empty file (the panel keeps its style, speed and stay).
  std::optional<ImfPageEntry> firstEntry;
  // Why Title<N>.imf could not be read (too short for its head, unreadable);
  // the text is loaded all the same, so the panel never shows a blank text
  // that a key press would then save over the stored one.
  std::string imfError;
  // Style the entry selects: 0 for mode 16, else 1.
  int StyleIndex() const { return firstEntry && firstEntry->inEffect == kSubtitleScrollMode ? 0 : 1; }
};
// Throws IoError when Title<N>.Txt exists and cannot be read.
TitleAreaFiles LoadTitleAreaFiles(const WorkFolder& folder, int screenNumber);
