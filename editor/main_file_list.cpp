/*
 * Reads and writes the main area's tree text, sorts source paths by extension and refills the page
 * table from the data file's entry block. LoadMainFileList parses ping<N>.lis with FromLis and
 * then reads only the head of Ping<N>.imf. Byte 4 is the page count C, and page k's four-byte
 * entry starts at 5 + 4(k-1). MainListAgrees compares the tree's numbering with C.
 * SaveMainAreaFiles writes list and data in one WriteTogether call.
 */
#include "editor/main_file_list.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "editor/work_files.h"
#include "platform/work_folder.h"

namespace {

// Matches the last tail.size() characters only, with no dot required, so "fooRTF" counts as ending
// in "rtf".
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameNameNoCase(text.substr(text.size() - tail.size()), tail);
}

// Empty when there is no dot or the last dot lies before the last slash or backslash: "a.b\c"
// gives empty, "c.jpeg" gives "jpeg".
std::string_view ExtensionOf(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

// Bytes at or below space (TAB, CR, other controls) are blanks. The unsigned cast keeps bytes from
// 0x80 up, so GBK characters are never trimmed.
std::string TrimBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Joins every digit wherever it stands: "TimePage12" and "P1a2" both give 12. Reading stops once k
// passes 100000, so k stays below about a million.
int MainPageNode::Number() const {
  int k = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      any = true;
      k = k * 10 + (c - '0');
      if (k > 100000) break;
    }
  }
  return any ? k : 0;
}

// The three suffix tests come before the extension lookup. Any other name, including one without
// an extension, is rich text.
int ImageOfFileText(std::string_view text) {
  const std::string t = TrimBlanks(text);
  if (EndsWithNoCase(t, "rtf")) return kImageRichText;
  if (EndsWithNoCase(t, "bmp")) return kImageBitmap;
  if (EndsWithNoCase(t, "bls")) return kImageTable;
  for (const char* ext : {"png", "jpg", "jpeg", "gif", "xpm", "pbm", "pgm", "ppm"})
    if (SameNameNoCase(ExtensionOf(t), ext)) return kImageBitmap;
  return kImageRichText;
}

// Only here are Word documents told apart. Everything else follows ImageOfFileText, so an unknown
// extension becomes rich text.
MainSourceKind SourceKindOfPath(std::string_view path) {
  const std::string_view ext = ExtensionOf(path);
  if (SameNameNoCase(ext, "doc") || SameNameNoCase(ext, "docx")) return MainSourceKind::Word;
  switch (ImageOfFileText(path)) {
    case kImageBitmap: return MainSourceKind::Bitmap;
    case kImageTable: return MainSourceKind::Table;
    default: return MainSourceKind::RichText;
  }
}

// Each root counts once plus its pages: one file with one page gives 2, the case
// ComputeMainSelection tests.
int MainFileList::NodeCount() const {
  int n = 0;
  for (const auto& f : files) n += 1 + static_cast<int>(f.pages.size());
  return n;
}

int MainFileList::PageCount() const {
  int n = 0;
  for (const auto& f : files) n += static_cast<int>(f.pages.size());
  return n;
}

std::string MainFileList::ToLis() const {
  std::string out;
  for (const auto& f : files) {
    out += f.text + "\r\n";
    for (const auto& p : f.pages) out += "\t" + p.text + "\r\n";
  }
  return out;
}

// Splits on LF and drops a trailing CR. Any number of leading TABs above zero makes a page line,
// which is a time page only when its trimmed text starts with "TimePage". Blank lines are skipped.
MainFileList MainFileList::FromLis(std::string_view text) {
  MainFileList list;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t level = 0;
    while (level < line.size() && line[level] == '\t') ++level;
    const std::string body = TrimBlanks(line.substr(level));
    if (body.empty()) continue;
    if (level == 0) {
      list.files.push_back(MainFileNode{body, ImageOfFileText(body), {}});
    } else if (!list.files.empty()) {
      const bool time = body.rfind("TimePage", 0) == 0;
      list.files.back().pages.push_back(MainPageNode{body, time ? kImageTimePage : kImagePage});
    }
  }
  return list;
}

MainNodeRef MainFileList::FindPage(int k) const {
  for (int f = 0; f < static_cast<int>(files.size()); ++f)
    for (int p = 0; p < static_cast<int>(files[f].pages.size()); ++p)
      if (files[f].pages[p].Number() == k) return {f, p};
  return {};
}

// Only the first time-page node in tree order counts, so a second one is never reported.
int MainFileList::TimePageNumber() const {
  for (const auto& f : files)
    for (const auto& p : f.pages)
      if (p.IsTimePage()) return p.Number();
  return 0;
}

const MainPageNode* MainFileList::Page(MainNodeRef ref) const {
  if (!ref.IsPage() || ref.file >= static_cast<int>(files.size())) return nullptr;
  const auto& pages = files[ref.file].pages;
  return ref.page < static_cast<int>(pages.size()) ? &pages[ref.page] : nullptr;
}

// The const_cast only removes the const this overload added itself, since it is reached through a
// non-const list.
MainPageNode* MainFileList::Page(MainNodeRef ref) {
  return const_cast<MainPageNode*>(static_cast<const MainFileList*>(this)->Page(ref));
}

MainFileList LoadMainFileList(const WorkFolder& folder, int screenIndex, TPageTable& table) {
  const int n = screenIndex + 1;
  // A line a file or page of at most 255 pages, each at most a long path.
  const auto lis = folder.ReadIfExists(WorkFiles::PingLis(n), 4 << 20);
  if (!lis) {
    ResetPageTable(table);
    return {};
  }
  MainFileList list = MainFileList::FromLis(StringOf(*lis));
  // Only the head and the entries are needed: a full area's file is 64 MB,
  // read again at every screen switch.
  const auto imf =
      folder.ReadHeadIfExists(WorkFiles::PingImf(n), 5 + 4 * static_cast<std::size_t>(kMaxMainPages));
  // A missing file or a head of five bytes or fewer gives C = 0, so no record is filled from the
  // file.
  const int count = imf && imf->size() > 4 ? (*imf)[4] : 0;
  // Every record the data file does not hold starts from the conversion's
  // default, also without the file: a record left from the screen shown
  // before would hand its effects to the next page added here.
  ResetPageTable(table, count + 1);
  for (const auto& f : list.files) {
    // Table pages were never remembered: their effects come from the table
    // file each time it is converted.
    if (f.image != kImageRichText && f.image != kImageBitmap) continue;
    if (f.pages.empty()) continue;
    const int first = f.pages.front().Number();
    const int last = f.pages.back().Number();
    // Only the span from the root's first to its last page number, clipped to 1..C, is filled:
    // pages 3..5 with C = 4 fill records 3 and 4.
    for (int k = std::max(first, 1); k <= std::min(last, count); ++k) {
      const std::size_t at = 5 + 4 * static_cast<std::size_t>(k - 1);
      // A head cut short before entry k leaves that record as reset.
      if (at + 4 > imf->size()) continue;
      TPageRecord& r = table[static_cast<std::size_t>(k)];
      r.SourceName = PageSourceName(f.text);
      // Entry byte 1, the out effect, is not kept in the record.
      r.InEffect = (*imf)[at];
      r.RunSpeed = (*imf)[at + 2];
      r.StayTime = (*imf)[at + 3];
    }
  }
  return list;
}

int MainDataPageCount(const WorkFolder& folder, int screenNumber) {
  const auto head = folder.ReadHeadIfExists(WorkFiles::PingImf(screenNumber), 5);
  return head && head->size() > 4 ? (*head)[4] : 0;
}

// Numbers must run 1, 2, 3 and so on across all roots, and end at C. Pages 1, 2, 4 fail at the
// third node, and pages 1, 2 fail against C = 3.
bool MainListAgrees(const MainFileList& list, int dataPages) {
  int k = 0;
  for (const auto& f : list.files)
    for (const auto& p : f.pages)
      if (p.Number() != ++k) return false;
  return k == dataPages;
}

void SaveMainFileList(const WorkFolder& folder, int screenNumber, const MainFileList& list) {
  folder.WriteWhole(WorkFiles::PingLis(screenNumber), list.ToLis());
}

void SaveMainAreaFiles(const WorkFolder& folder, int screenNumber, const MainFileList& list,
                       const Bytes* pages) {
  // lis must stay alive while lisBytes points into it, up to the WriteTogether call. A nullopt
  // content there erases the file.
  const std::string lis = list.Empty() ? std::string() : list.ToLis();
  const auto lisBytes = std::span(reinterpret_cast<const std::uint8_t*>(lis.data()), lis.size());
  std::vector<FileChange> changes;
  changes.push_back({WorkFiles::PingLis(screenNumber),
                     list.Empty() ? std::nullopt : std::optional<std::span<const std::uint8_t>>(lisBytes)});
  changes.push_back({WorkFiles::PingImf(screenNumber),
                     pages ? std::optional<std::span<const std::uint8_t>>(*pages) : std::nullopt});
  folder.WriteTogether(changes);
}

std::string MainListDisagreesText(int screenNumber) {
  const std::string n = std::to_string(screenNumber);
  return "主区域文件列表ping" + n + ".lis与数据文件Ping" + n +
         ".imf不一致，列表中的页面与数据文件中的页面不对应。删除文件时将按数据文件整理列表并重新编号页面。";
}
