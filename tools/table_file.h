#pragma once
// The table file (.bls): the native stream of the grid the table editor uses,
// with its page settings and its cells. Every part that Tessaview does not
// act on is kept as the raw bytes read, so that a file loaded and saved again
// comes out byte for byte as it went in; the fields the editor and the page
// drawing use have accessors at their offsets. Texts are GBK bytes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.h"

// Messages of a refused table file (UTF-8).
inline constexpr char kTableNotTableFile[] = "该文件不是一个合法的报表文件。";
inline constexpr char kTableDamaged[] = "无法打开文件, 该文件可能已经损坏。";
inline constexpr char kTablePageInfoDamaged[] = "错误的页面信息, 该文件头可能已经损坏。";

// "Discovery EasyGrid Version 1.1" and the byte $1A: the first 31 bytes.
inline constexpr std::size_t kTableBannerSize = 31;
inline constexpr std::size_t kTableHeaderBlockSize = 15296;
inline constexpr std::size_t kTableTitleBlockSize = 256;
inline constexpr std::size_t kTableMarginsOffset = 15552;
inline constexpr std::size_t kTableGridPropsOffset = 15569;
inline constexpr std::size_t kTableGridPropsFixedSize = 103;  // before the font name
inline constexpr std::size_t kTablePageInfoSize = 288;
inline constexpr std::size_t kTableCommonFixedSize = 344;  // before the header entries
inline constexpr std::size_t kTableCellRecordSize = 72;
inline constexpr std::size_t kTableCellBlockMinSize = 88;  // 4 + 72 + three lengths
inline constexpr std::uint8_t kTableMarker = 0xFF;
inline constexpr int kTableHeaderCount = 6;
inline constexpr int kTableTitleLineCount = 13;

// Colour values as stored: red in the low byte, or a system colour (top byte
// 0x80 or 0xFF).
inline constexpr std::uint32_t kTableBlack = 0;
inline constexpr std::uint32_t kTableRed = 255;
inline constexpr std::uint32_t kTableGreen = 65280;
inline constexpr std::uint32_t kTableYellow = 65535;

// Alignment values of a cell (`TAlignMode`).
enum TAlignMode : std::uint8_t {
  taTopLeft = 0,
  taTop = 1,
  taTopRight = 2,
  taLeft = 3,
  taCenter = 4,
  taRight = 5,
  taBottomLeft = 6,
  taBottom = 7,
  taBottomRight = 8,
};

// Bits of the grid's `Options`.
inline constexpr std::uint16_t goFixedVertLine = 1 << 0;
inline constexpr std::uint16_t goFixedHorzLine = 1 << 1;
inline constexpr std::uint16_t goVertLine = 1 << 2;
inline constexpr std::uint16_t goHorzLine = 1 << 3;
inline constexpr std::uint16_t goRangeSelect = 1 << 4;
inline constexpr std::uint16_t goRowSizing = 1 << 6;
inline constexpr std::uint16_t goColSizing = 1 << 7;
inline constexpr std::uint16_t goEditing = 1 << 8;

// One cell (`TCellInfo`): the 72-byte record and its three strings. Bytes
// that follow the strings inside a longer block are kept in `tail`.
struct TableCell {
  std::array<std::uint8_t, kTableCellRecordSize> record{};
  std::string fontName;
  std::string foreText;
  std::string backText;
  Bytes tail;

  std::uint8_t DataStyle() const { return record[0]; }
  std::uint8_t Alignment() const { return record[1]; }
  void SetAlignment(std::uint8_t a) { record[1] = a; }
  std::int32_t MergeLeft() const { return GetI32LE(record, 2); }
  std::int32_t MergeTop() const { return GetI32LE(record, 6); }
  std::int32_t MergeRight() const { return GetI32LE(record, 10); }
  std::int32_t MergeBottom() const { return GetI32LE(record, 14); }
  void SetMerge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  bool ReadOnly() const { return record[18] != 0; }
  bool WordBreak() const { return record[19] != 0; }
  void SetWordBreak(bool on) { record[19] = on ? 1 : 0; }
  bool ShowForeText() const { return record[20] == 1; }
  void SetShowForeText(bool on) { record[20] = on ? 1 : 0; }
  bool TopBorder() const { return record[21] != 0; }
  bool LeftBorder() const { return record[22] != 0; }
  bool BottomBorder() const { return record[23] != 0; }
  bool RightBorder() const { return record[24] != 0; }
  void SetBorders(bool top, bool left, bool bottom, bool right);
  std::int32_t BorderWidth() const { return GetI32LE(record, 44); }
  std::uint8_t BorderPenStyle() const { return record[48]; }
  std::uint32_t Background() const { return static_cast<std::uint32_t>(GetI32LE(record, 56)); }
  void SetBackground(std::uint32_t c) { PutI32LE(record, 56, static_cast<std::int32_t>(c)); }
  std::int32_t FontSize() const { return GetI32LE(record, 60); }
  void SetFontSize(std::int32_t s) { PutI32LE(record, 60, s); }
  std::uint32_t FontColor() const { return static_cast<std::uint32_t>(GetI32LE(record, 64)); }
  void SetFontColor(std::uint32_t c) { PutI32LE(record, 64, static_cast<std::int32_t>(c)); }
  // Bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
  std::uint8_t FontStyle() const { return record[68]; }
  void SetFontStyle(std::uint8_t s) { record[68] = s; }

  // The text the cell shows: the fore text when its flag is 1, else the back text.
  const std::string& DisplayText() const { return ShowForeText() ? foreText : backText; }
  // Length of the stored block, its length field included.
  std::size_t BlockSize() const {
    return kTableCellBlockMinSize + fontName.size() + foreText.size() + backText.size() + tail.size();
  }
};

// A page header or footer (`THeader`) or title line (`TTitle`): the bytes of
// the entry as stored, without the marker before it. Tessaview neither shows
// nor changes them; it only writes back what it read.
struct TablePageTextEntry {
  Bytes raw;
};

class TableDocument {
 public:
  // A new table with the grid's defaults: `cols` × `rows` including the title
  // column and row, the page `pageWidth` × `pageHeight`.
  explicit TableDocument(std::int32_t cols = 5, std::int32_t rows = 7, std::int32_t pageWidth = 256,
                         std::int32_t pageHeight = 128);

  // Parses a whole file. Throws IoError with one of the three messages
  // above; nothing is kept of a refused file.
  static TableDocument Parse(std::span<const std::uint8_t> data, const std::string& path = {});
  Bytes Serialize() const;

  // --- Grid properties (offsets from 15,569). ---
  std::int32_t ColCount() const { return PropI32(0); }
  std::int32_t RowCount() const { return PropI32(4); }
  std::int32_t DefaultColWidth() const { return PropI32(8); }
  std::int32_t DefaultRowHeight() const { return PropI32(12); }
  void SetDefaultRowHeight(std::int32_t h) { SetPropI32(12, h); }
  std::int32_t FixedCols() const { return PropI32(16); }
  std::int32_t FixedRows() const { return PropI32(20); }
  std::int32_t GridLineWidth() const { return PropI32(24); }
  std::uint32_t ClientLineColor() const { return static_cast<std::uint32_t>(PropI32(40)); }
  void SetClientLineColor(std::uint32_t c) { SetPropI32(40, static_cast<std::int32_t>(c)); }
  std::uint32_t TitleColor() const { return static_cast<std::uint32_t>(PropI32(44)); }
  std::uint16_t Options() const { return GetU16LE(props_, 62); }
  std::uint8_t CellDataStyle() const { return props_[64]; }
  std::uint8_t CellAlignMode() const { return props_[65]; }
  std::uint8_t CellShowForeText() const { return props_[66]; }
  std::uint8_t CellReadOnly() const { return props_[67]; }
  std::uint8_t CellAutoWordBreak() const { return props_[68]; }
  std::int32_t CellLineWidth() const { return PropI32(69); }
  void SetCellLineWidth(std::int32_t w) { SetPropI32(69, w); }
  std::uint8_t CellPenStyle() const { return props_[73]; }
  std::int32_t CellMaxLength() const { return PropI32(78); }
  std::int32_t CellIntLength() const { return PropI32(82); }
  std::int32_t CellDecLength() const { return PropI32(86); }
  std::uint32_t CellColor() const { return static_cast<std::uint32_t>(PropI32(90)); }
  std::int32_t CellFontSize() const { return PropI32(94); }
  std::uint32_t CellFontColor() const { return static_cast<std::uint32_t>(PropI32(98)); }
  std::uint8_t CellFontStyle() const { return props_[102]; }
  const std::string& DefaultFontName() const { return defaultFontName_; }
  std::span<const std::uint8_t> GridProps() const { return props_; }

  // Resizes the grid: new columns and rows get the default extents and
  // default cells; cells that remain keep their content. Counts below 1 are
  // read as 1.
  void SetColCount(std::int32_t cols);
  void SetRowCount(std::int32_t rows);

  // --- Margins of the grid (offset 15,552): left, top, right, bottom. ---
  std::array<std::int32_t, 4> Margins() const;
  void SetMargins(const std::array<std::int32_t, 4>& m);

  // --- Extents and flags. Index 0 is the title column / row. ---
  std::int32_t ColWidth(std::int32_t c) const { return colWidths_[c]; }
  void SetColWidth(std::int32_t c, std::int32_t w) { colWidths_[c] = w; }
  std::int32_t RowHeight(std::int32_t r) const { return rowHeights_[r]; }
  void SetRowHeight(std::int32_t r, std::int32_t h) { rowHeights_[r] = h; }

  // --- Grid page settings (the 288-byte block). ---
  bool BlackAndWhite() const { return pageInfo_[0] != 0; }
  void SetBlackAndWhite(bool on) { pageInfo_[0] = on ? 1 : 0; }
  bool CentreHorizontally() const { return pageInfo_[1] != 0; }
  bool CentreVertically() const { return pageInfo_[2] != 0; }
  std::uint8_t PageOrder() const { return pageInfo_[3]; }
  bool PrintGridLines() const { return pageInfo_[4] != 0; }
  bool PrintTitleRow() const { return pageInfo_[5] != 0; }
  bool PrintTitleColumn() const { return pageInfo_[6] != 0; }
  bool RepeatFixedCols() const { return pageInfo_[7] != 0; }
  bool RepeatFixedRows() const { return pageInfo_[8] != 0; }
  bool PrintCarryRows() const { return pageInfo_[9] != 0; }
  std::string CarryInText() const { return ShortString(10); }
  std::string CarryOutText() const { return ShortString(21); }
  std::span<std::uint8_t> PageInfoBytes() { return pageInfo_; }

  // --- Common page settings (fixed part of the stream). ---
  std::int32_t PageWidth() const { return GetI32LE(common_, 18); }
  std::int32_t PageHeight() const { return GetI32LE(common_, 22); }
  void SetPageWidth(std::int32_t w) { PutI32LE(common_, 18, w); }
  void SetPageHeight(std::int32_t h) { PutI32LE(common_, 22, h); }
  std::array<std::int32_t, 4> PageMargins() const;
  void SetPageMargins(const std::array<std::int32_t, 4>& m);
  std::int32_t Zoom() const { return GetI32LE(common_, 42); }
  std::int32_t HeaderHeight() const { return GetI32LE(common_, 46); }
  std::int32_t FooterHeight() const { return GetI32LE(common_, 50); }
  std::span<std::uint8_t> CommonBytes() { return common_; }
  const std::vector<TablePageTextEntry>& HeaderEntries() const { return headers_; }
  const std::vector<TablePageTextEntry>& TitleEntries() const { return titles_; }

  // --- Cells, column by column. ---
  TableCell& Cell(std::int32_t col, std::int32_t row) { return cells_[Index(col, row)]; }
  const TableCell& Cell(std::int32_t col, std::int32_t row) const { return cells_[Index(col, row)]; }
  // A cell as the grid makes it new or resets it.
  TableCell DefaultCell(std::int32_t col, std::int32_t row) const;

 private:
  std::size_t Index(std::int32_t col, std::int32_t row) const {
    return static_cast<std::size_t>(col) * static_cast<std::size_t>(RowCount()) +
           static_cast<std::size_t>(row);
  }
  std::int32_t PropI32(std::size_t at) const { return GetI32LE(props_, at); }
  void SetPropI32(std::size_t at, std::int32_t v) { PutI32LE(props_, at, v); }
  std::string ShortString(std::size_t at) const;
  void Resize(std::int32_t cols, std::int32_t rows);

  Bytes header_;  // 15,296 bytes: banner, then what the file holds
  Bytes title_;   // 256 bytes
  std::array<std::uint8_t, 16> margins_{};
  std::array<std::uint8_t, kTableGridPropsFixedSize> props_{};
  std::string defaultFontName_;
  std::vector<std::int32_t> colWidths_, colFlags1_, colFlags2_, rowHeights_, rowFlags_;
  std::array<std::uint8_t, kTablePageInfoSize> pageInfo_{};
  std::array<std::uint8_t, kTableCommonFixedSize> common_{};
  std::vector<TablePageTextEntry> headers_, titles_;
  std::vector<TableCell> cells_;
};

// Reads a table file. The file is found without regard to case, as in the
// program folder. Throws IoError when it cannot be read or is refused.
TableDocument LoadTableDocument(const std::filesystem::path& path);
// Writes a table file whole through a temporary file in the same folder that
// is renamed over the old file, so a failed save leaves the old file.
void SaveTableDocument(const TableDocument& doc, const std::filesystem::path& path);
