#pragma once
// The main area's file tree as data: one root per source file, its pages
// under it, and its text file ping<N>.lis (one line per node, as many TABs
// as the node's level, the node text, CR LF; GBK). File and page nodes are
// told apart by their level in the tree, never by their text.
#include <string>
#include <string_view>
#include <vector>

#include "editor/page_table.h"
#include "platform/work_folder.h"

// Node pictures of the tree (image indexes).
inline constexpr int kImageRichText = 0, kImageBitmap = 1, kImagePage = 2, kImageTimePage = 3,
                     kImageTable = 4;

struct MainPageNode {
  std::string text;  // "Page<k>" or "TimePage<k>"
  int image = kImagePage;
  // k: the digits of the text (0 when it holds none).
  int Number() const;
  bool IsTimePage() const { return image == kImageTimePage; }
  static MainPageNode Plain(int k) { return {"Page" + std::to_string(k), kImagePage}; }
  static MainPageNode Time(int k) { return {"TimePage" + std::to_string(k), kImageTimePage}; }
};

struct MainFileNode {
  std::string text;  // GBK full path of the source file
  int image = kImageRichText;
  std::vector<MainPageNode> pages;
};

// A node of the tree: a file (page < 0) or one of its pages.
struct MainNodeRef {
  int file = -1;
  int page = -1;
  bool IsNone() const { return file < 0; }
  bool IsFile() const { return file >= 0 && page < 0; }
  bool IsPage() const { return file >= 0 && page >= 0; }
  bool operator==(const MainNodeRef&) const = default;
};

struct MainFileList {
  std::vector<MainFileNode> files;

  bool Empty() const { return files.empty(); }
  int NodeCount() const;
  int PageCount() const;
  // The ping<N>.lis text of the tree.
  std::string ToLis() const;
  // Reads ping<N>.lis; pictures come from the texts (see ImageOfFileText).
  // A page line before any file line has no file to belong to and is dropped.
  static MainFileList FromLis(std::string_view text);

  // The node of page k, or none.
  MainNodeRef FindPage(int k) const;
  // The page number of the time-page node, 0 when there is none.
  int TimePageNumber() const;
  const MainPageNode* Page(MainNodeRef ref) const;
  MainPageNode* Page(MainNodeRef ref);
};

// The picture of a file root from its trimmed path: rich text, bitmap or
// table by the extension without regard to case. Other picture formats that
// the bitmap reader takes count as bitmaps; anything else is read as text.
int ImageOfFileText(std::string_view text);
std::string TrimBlanks(std::string_view text);

// The source kind chosen when a file is added, from its extension.
enum class MainSourceKind { RichText, Word, Bitmap, Table };
MainSourceKind SourceKindOfPath(std::string_view path);

// Loads the list of screen index `screenIndex` and refreshes `table` from
// Ping<N>.imf (LoadMainFileList): a missing ping<N>.lis is an empty area
// with every record reset; records behind the file's page count (all of
// them without Ping<N>.imf) are reset.
MainFileList LoadMainFileList(const WorkFolder& folder, int screenIndex, TPageTable& table);
// C of Ping<N>.imf (byte 4); 0 when the file is missing or too short.
int MainDataPageCount(const WorkFolder& folder, int screenNumber);
// Whether the tree's page nodes are exactly the data file's `dataPages`
// pages: numbered 1..dataPages in tree order. A list written by another
// program, or left beside a lost or replaced data file, may not be.
bool MainListAgrees(const MainFileList& list, int dataPages);
// What the user is told of such a list (UTF-8).
std::string MainListDisagreesText(int screenNumber);
// Writes ping<N>.lis whole.
void SaveMainFileList(const WorkFolder& folder, int screenNumber, const MainFileList& list);
// Writes ping<N>.lis and Ping<N>.imf as one change (WorkFolder::WriteTogether),
// so the list never describes pages of another save: the list as given (an
// empty list erases the file) and `pages` (nullptr erases Ping<N>.imf). The
// data file, up to 65 MB, is written once.
void SaveMainAreaFiles(const WorkFolder& folder, int screenNumber, const MainFileList& list,
                       const Bytes* pages);
