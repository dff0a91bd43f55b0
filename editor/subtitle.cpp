/*
 * Turns subtitle text and drawn strips into the subtitle area's work files. Text from a file goes
 * through ImportSubtitleFile, ImportSubtitleText, JoinTextLines and CutSubtitleText, so every path
 * keeps to whole GBK characters within 510 bytes. A drawn strip goes through BuildScrollSubtitle,
 * which cuts it into pages and feeds them to a SubtitlePageBuilder that holds the Title<N>.imf in
 * memory. SaveTitleText and LoadTitleAreaFiles write and read Title<N>.Txt, and
 * WriteTitlePageHeaders rewrites the entries of the stored file.
 */
#include "editor/subtitle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "editor/screen_table.h"
#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/rtf_reader.h"
#include "platform/work_folder.h"

// Walks the text one character at a time and stops before a character that would cross `end`. For
// example, "a" followed by the lead byte 0x81 with maxBytes 2: i goes 0 to 1, then 1 + 2 > 2 stops
// the walk, so the result is 1.
std::size_t SubtitleCutLength(std::string_view gbk, std::size_t maxBytes) {
  const std::size_t end = std::min(gbk.size(), maxBytes);
  std::size_t i = 0;
  while (i < end) {
    const std::size_t step = IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) ? 2 : 1;
    if (i + step > end) break;
    i += step;
  }
  return i;
}

std::string JoinTextLines(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  // GBK second bytes are 0x40 and above, so a CR or LF byte is always a line end.
  for (char c : data)
    if (c != '\r' && c != '\n') out.push_back(c);
  return out;
}

// Line ends inside RTF runs are dropped too, because the runs are joined first and only then
// passed through JoinTextLines.
SubtitleImport ImportSubtitleText(std::string_view data, SubtitleSource source) {
  std::string joined;
  if (source == SubtitleSource::Text) {
    joined = JoinTextLines(data);
  } else {
    const RtfDocument doc = ReadRtf(data);
    for (const RtfParagraph& p : doc.paragraphs)
      for (const RtfRun& r : p.runs) joined += r.text;
    joined = JoinTextLines(joined);
  }
  SubtitleImport result;
  result.text = CutSubtitleText(joined);
  // The test uses the length before the cut. A 511-byte text therefore keeps 510 bytes and still
  // warns, and the two sources give differently worded warnings.
  if (joined.size() > kSubtitleMaxBytes)
    result.warning = source == SubtitleSource::Text ? "游走字幕区域只能显示510个字符(255个汉字)。"
                                                    : "游走字幕区域只能显示510个字符(256个汉字)。";
  return result;
}

// A path that is not a regular file leaves the status Missing. The extension is compared in lower
// case, so ".RTF" reads as rich text, and any extension other than .doc, .docx or .rtf is read as
// plain text.
SubtitleFileImport ImportSubtitleFile(const std::string& path) {
  SubtitleFileImport result;
  std::error_code ec;
  const std::filesystem::path file(path);
  if (!std::filesystem::is_regular_file(file, ec)) return result;
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".doc" || ext == ".docx") {
    result.status = SubtitleFileImport::Status::Nothing;
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::string data;
  if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file that opens and reads without error counts as Read, with empty text and no
  // warning.
  if (!in.is_open() || in.bad()) {
    result.status = SubtitleFileImport::Status::Unreadable;
    return result;
  }
  result.import = ImportSubtitleText(data, ext == ".rtf" ? SubtitleSource::RichText : SubtitleSource::Text);
  result.status = SubtitleFileImport::Status::Read;
  return result;
}

std::string MissingFileMessage(const std::string& path) {
  return "找不到文件\"" + path + "\"";
}

// Values outside 0..255 are clamped: a speedIndex of 300 stores 255, and -1 stores 0.
ImfPageEntry SubtitleEntryFor(int styleIndex, int speedIndex, int stay) {
  const auto byte = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  switch (styleIndex) {
    case 0: return {kSubtitleScrollMode, 0, byte(speedIndex), 0};
    case 1: return {kSubtitleStaticMode, 0, 0, byte(stay)};
    default: return {0, 0, byte(speedIndex), 0};
  }
}

// file_ is declared after format_, so PageSize(format_) already sees the screen's format. A
// pageLimit of 0 or 300 falls back to kImfMaxPages.
SubtitlePageBuilder::SubtitlePageBuilder(int screenNumber, const TScreenRecord& screen, ImfPageEntry entry,
                                         int pageLimit)
    : format_(SubtitlePageFormat(screen)),
      limit_(pageLimit > 0 && pageLimit <= kImfMaxPages ? pageLimit : kImfMaxPages),
      entry_(entry),
      file_(PageDataFile::NewSubtitle(screenNumber, screen, PageSize(format_))) {}

// When the new page has no data bytes, the entry is still added and true is returned; only the
// encoding is skipped.
bool SubtitlePageBuilder::Append(const PixelView& strip) {
  if (Full()) return false;
  const auto page = file_.AppendPage(entry_);
  if (!page.empty()) EncodePageData(format_, strip, page);
  return true;
}

// Rounds up: a strip 100 pixels wide on a screen 64 wide gives 1 + 1 = 2 pages.
int ScrollPageCount(int stripWidth, int width) {
  if (width <= 0 || stripWidth <= 0) return 1;
  return stripWidth / width + (stripWidth % width != 0 ? 1 : 0);
}

std::string PageLimitMessage(int limit) {
  return "最多可编辑" + std::to_string(limit) + "页内容";
}

SubtitleConversion BuildScrollSubtitle(int screenNumber, const TScreenRecord& screen, ImfPageEntry entry,
                                       const PixelView& strip) {
  SubtitlePageBuilder builder(screenNumber, screen, entry);
  const int width = std::max(builder.Format().width, 0);
  const int count = ScrollPageCount(strip.width, width);
  // Each page is copied out of the strip into a black page first: the last
  // page of a strip that is not a whole number of pages wide is padded.
  std::vector<std::uint32_t> page(static_cast<std::size_t>(width) * kSubtitleRows);
  const PixelView pageView{reinterpret_cast<const std::uint8_t*>(page.data()),
                           static_cast<std::ptrdiff_t>(width) * 4, width, kSubtitleRows};
  // A strip shorter than 16 rows leaves the rows below it black.
  const int rows = std::min(strip.height, kSubtitleRows);
  for (int d = 0; d < count && !builder.Full(); ++d) {
    std::fill(page.begin(), page.end(), kLedBlack);
    const int from = d * width;
    // A page that starts past the strip's right edge copies no columns. A strip of width 0 still
    // yields its single black page.
    const int columns = std::clamp(strip.width - from, 0, width);
    for (int y = 0; y < rows && columns > 0; ++y)
      std::copy_n(strip.Row(y) + from, columns, page.begin() + static_cast<std::ptrdiff_t>(y) * width);
    builder.Append(pageView);
  }
  SubtitleConversion result{builder.File(), {}};
  // Compares the uncapped count with the limit. For example, 300 pages of strip keep 255 pages,
  // and the message names 255.
  if (count > builder.Limit()) result.message = PageLimitMessage(builder.Limit());
  return result;
}

std::string TitleDocumentCopy(int screenNumber) {
  return std::string(WorkFiles::kDocumentsFolder) + "/字幕" + std::to_string(screenNumber) + "-1.Txt";
}

// Title<N>.Txt is written before the Documents copy, so a failing copy throws with the work file
// already replaced. Blank text leaves any Documents copy in place.
bool SaveTitleText(const WorkFolder& folder, int screenNumber, std::string_view text) {
  if (TrimBlanks(text).empty()) {
    folder.Erase(WorkFiles::TitleTxt(screenNumber));
    folder.Erase(WorkFiles::TitleImf(screenNumber));
    return false;
  }
  folder.WriteWhole(WorkFiles::TitleTxt(screenNumber), text);
  folder.EnsureFolder(WorkFiles::kDocumentsFolder);
  folder.WriteWhole(TitleDocumentCopy(screenNumber), text);
  return true;
}

int WriteTitlePageHeaders(const WorkFolder& folder, int screenNumber, const ImfPageEntry& entry) {
  return WriteImfPageEffect(folder, WorkFiles::TitleImf(screenNumber), {1, entry, true, 0});
}

// Only errors from Title<N>.imf are caught; a failed read of Title<N>.Txt propagates.
TitleAreaFiles LoadTitleAreaFiles(const WorkFolder& folder, int screenNumber) {
  TitleAreaFiles files;
  if (const auto text = folder.ReadIfExists(WorkFiles::TitleTxt(screenNumber)))
    files.text = CutSubtitleText(JoinTextLines(StringOf(*text)));
  try {
    const auto head = ReadImfHead(folder, WorkFiles::TitleImf(screenNumber));
    if (head && !head->entries.empty()) files.firstEntry = head->entries.front();
  } catch (const IoError& e) {
    files.imfError = e.what();
  }
  return files;
}
