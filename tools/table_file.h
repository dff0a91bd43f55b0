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
inline constexpr std::size_t kTableMarginsSize = 16;  // left, top, right, bottom
inline constexpr std::size_t kTableGridPropsOffset = 15569;
inline constexpr std::size_t kTableGridPropsFixedSize = 103;  // before the font name
inline constexpr std::size_t kTablePageInfoSize = 288;
inline constexpr std::size_t kTableCommonFixedSize = 344;     // before the header entries
inline constexpr std::size_t kTableHeaderEntryFixedSize = 9;  // before the two counted strings
inline constexpr std::size_t kTableTitleEntryFixedSize = 13;  // likewise
inline constexpr std::size_t kTableCellRecordSize = 72;
inline constexpr std::size_t kTableCellBlockMinSize = 88;  // 4 + 72 + three lengths
inline constexpr std::uint8_t kTableMarker = 0xFF;
inline constexpr int kTableHeaderCount = 6;
inline constexpr int kTableTitleLineCount = 13;

// Offsets of the grid properties, from kTableGridPropsOffset; the names are
// the grid's property names.
namespace TableGridField {
inline constexpr std::size_t ColCount = 0, RowCount = 4, DefaultColWidth = 8, DefaultRowHeight = 12,
                             FixedCols = 16, FixedRows = 20, GridLineWidth = 24, GridCanCopyMove = 28,
                             GridCanFill = 29, ShowPopup = 30, ShowColTitle = 31, ShowRowTitle = 32,
                             DefaultDrawing = 33, AlwaysDrawFocus = 34, ClientSizeable = 35,
                             FixedLineColor = 36, ClientLineColor = 40, TitleColor = 44, HighLightColor = 48,
                             HighLightTextColor = 52, FocusedTitleColor = 56, BorderStyle = 60,
                             ScrollBars = 61, Options = 62, CellDataStyle = 64, CellAlignMode = 65,
                             CellShowForeText = 66, CellReadOnly = 67, CellAutoWordBreak = 68,
                             CellLineWidth = 69, CellPenStyle = 73, CellAllowNegative = 74,
                             CellTrailingZero = 75, CellZeroNull = 76, CellThousandSep = 77,
                             CellMaxLength = 78, CellIntLength = 82, CellDecLength = 86, CellColor = 90,
                             CellFontSize = 94, CellFontColor = 98, CellFontStyle = 102;
}  // namespace TableGridField

// Offsets in the 288-byte grid page settings.
namespace TablePageField {
inline constexpr std::size_t BlackAndWhite = 0, CentreHorizontally = 1, CentreVertically = 2, PageOrder = 3,
                             PrintGridLines = 4, PrintTitleRow = 5, PrintTitleColumn = 6, RepeatFixedCols = 7,
                             RepeatFixedRows = 8, PrintCarryRows = 9, CarryInText = 10, CarryOutText = 21;
// Room of the two carry-over texts, not counting the length byte.
inline constexpr std::size_t CarryTextRoom = 10;
}  // namespace TablePageField

// Offsets in the fixed part of the common page settings. The print settings
// are kept as read and not acted on; only those a new grid sets other than 0
// are named, by their offset.
namespace TableCommonField {
inline constexpr std::size_t PrintSetting1 = 1, PrintSetting5 = 5, FirstPrintPage = 6, LastPrintPage = 10,
                             PageWidth = 18, PageHeight = 22, PageMargins = 26, Zoom = 42, HeaderHeight = 46,
                             FooterHeight = 50, HeaderDistance = 66, FooterDistance = 70, PrintFlags84 = 84;
inline constexpr std::size_t PrintFlags84Count = 4;
}  // namespace TableCommonField

// Offsets in a cell's 72-byte record (`TCellInfo` without its strings).
namespace TableCellField {
inline constexpr std::size_t DataStyle = 0, Alignment = 1, MergeLeft = 2, MergeTop = 6, MergeRight = 10,
                             MergeBottom = 14, ReadOnly = 18, WordBreak = 19, ShowForeText = 20,
                             TopBorder = 21, LeftBorder = 22, BottomBorder = 23, RightBorder = 24,
                             NumberFormat = 25, MaxLength = 32, IntLength = 36, DecLength = 40,
                             BorderWidth = 44, BorderPenStyle = 48, Background = 56, FontSize = 60,
                             FontColor = 64, FontStyle = 68;
}  // namespace TableCellField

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

  std::uint8_t DataStyle() const { return record[TableCellField::DataStyle]; }
  std::uint8_t Alignment() const { return record[TableCellField::Alignment]; }
  void SetAlignment(std::uint8_t a) { record[TableCellField::Alignment] = a; }
  std::int32_t MergeLeft() const { return I32(TableCellField::MergeLeft); }
  std::int32_t MergeTop() const { return I32(TableCellField::MergeTop); }
  std::int32_t MergeRight() const { return I32(TableCellField::MergeRight); }
  std::int32_t MergeBottom() const { return I32(TableCellField::MergeBottom); }
  void SetMerge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  bool ReadOnly() const { return record[TableCellField::ReadOnly] != 0; }
  bool WordBreak() const { return record[TableCellField::WordBreak] != 0; }
  void SetWordBreak(bool on) { record[TableCellField::WordBreak] = on ? 1 : 0; }
  bool ShowForeText() const { return record[TableCellField::ShowForeText] == 1; }
  void SetShowForeText(bool on) { record[TableCellField::ShowForeText] = on ? 1 : 0; }
  bool TopBorder() const { return record[TableCellField::TopBorder] != 0; }
  bool LeftBorder() const { return record[TableCellField::LeftBorder] != 0; }
  bool BottomBorder() const { return record[TableCellField::BottomBorder] != 0; }
  bool RightBorder() const { return record[TableCellField::RightBorder] != 0; }
  void SetBorders(bool top, bool left, bool bottom, bool right);
  std::int32_t BorderWidth() const { return I32(TableCellField::BorderWidth); }
  std::uint8_t BorderPenStyle() const { return record[TableCellField::BorderPenStyle]; }
  std::uint32_t Background() const { return static_cast<std::uint32_t>(I32(TableCellField::Background)); }
  void SetBackground(std::uint32_t c) { SetI32(TableCellField::Background, static_cast<std::int32_t>(c)); }
  std::int32_t FontSize() const { return I32(TableCellField::FontSize); }
  void SetFontSize(std::int32_t s) { SetI32(TableCellField::FontSize, s); }
  std::uint32_t FontColor() const { return static_cast<std::uint32_t>(I32(TableCellField::FontColor)); }
  void SetFontColor(std::uint32_t c) { SetI32(TableCellField::FontColor, static_cast<std::int32_t>(c)); }
  // Bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
  std::uint8_t FontStyle() const { return record[TableCellField::FontStyle]; }
  void SetFontStyle(std::uint8_t s) { record[TableCellField::FontStyle] = s; }
  std::int32_t I32(std::size_t at) const { return GetI32LE(record, at); }
  void SetI32(std::size_t at, std::int32_t v) { PutI32LE(record, at, v); }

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

  // --- Grid properties (offsets from kTableGridPropsOffset). ---
  std::int32_t ColCount() const { return PropI32(TableGridField::ColCount); }
  std::int32_t RowCount() const { return PropI32(TableGridField::RowCount); }
  std::int32_t DefaultColWidth() const { return PropI32(TableGridField::DefaultColWidth); }
  std::int32_t DefaultRowHeight() const { return PropI32(TableGridField::DefaultRowHeight); }
  void SetDefaultRowHeight(std::int32_t h) { SetPropI32(TableGridField::DefaultRowHeight, h); }
  std::int32_t FixedCols() const { return PropI32(TableGridField::FixedCols); }
  std::int32_t FixedRows() const { return PropI32(TableGridField::FixedRows); }
  std::int32_t GridLineWidth() const { return PropI32(TableGridField::GridLineWidth); }
  std::uint32_t ClientLineColor() const { return PropColour(TableGridField::ClientLineColor); }
  void SetClientLineColor(std::uint32_t c) { SetPropColour(TableGridField::ClientLineColor, c); }
  std::uint32_t TitleColor() const { return PropColour(TableGridField::TitleColor); }
  std::uint16_t Options() const { return GetU16LE(props_, TableGridField::Options); }
  std::uint8_t CellDataStyle() const { return props_[TableGridField::CellDataStyle]; }
  std::uint8_t CellAlignMode() const { return props_[TableGridField::CellAlignMode]; }
  std::uint8_t CellShowForeText() const { return props_[TableGridField::CellShowForeText]; }
  std::uint8_t CellReadOnly() const { return props_[TableGridField::CellReadOnly]; }
  std::uint8_t CellAutoWordBreak() const { return props_[TableGridField::CellAutoWordBreak]; }
  std::int32_t CellLineWidth() const { return PropI32(TableGridField::CellLineWidth); }
  void SetCellLineWidth(std::int32_t w) { SetPropI32(TableGridField::CellLineWidth, w); }
  std::uint8_t CellPenStyle() const { return props_[TableGridField::CellPenStyle]; }
  std::int32_t CellMaxLength() const { return PropI32(TableGridField::CellMaxLength); }
  std::int32_t CellIntLength() const { return PropI32(TableGridField::CellIntLength); }
  std::int32_t CellDecLength() const { return PropI32(TableGridField::CellDecLength); }
  std::uint32_t CellColor() const { return PropColour(TableGridField::CellColor); }
  std::int32_t CellFontSize() const { return PropI32(TableGridField::CellFontSize); }
  std::uint32_t CellFontColor() const { return PropColour(TableGridField::CellFontColor); }
  std::uint8_t CellFontStyle() const { return props_[TableGridField::CellFontStyle]; }
  const std::string& DefaultFontName() const { return defaultFontName_; }
  std::span<const std::uint8_t> GridProps() const { return props_; }

  // Resizes the grid: new columns and rows get the default extents and
  // default cells, each a cell alone; cells that remain keep their content.
  // A merge block that reaches past the new edge is cut to it, and a block
  // that is not whole (not every cell in it names it) falls apart into
  // single cells. Counts below 1 are read as 1.
  void SetColCount(std::int32_t cols);
  void SetRowCount(std::int32_t rows);

  // --- Margins of the grid (at kTableMarginsOffset): left, top, right, bottom. ---
  std::array<std::int32_t, 4> Margins() const;
  void SetMargins(const std::array<std::int32_t, 4>& m);

  // --- Extents and flags. Index 0 is the title column / row. ---
  std::int32_t ColWidth(std::int32_t c) const { return colWidths_[c]; }
  void SetColWidth(std::int32_t c, std::int32_t w) { colWidths_[c] = w; }
  std::int32_t RowHeight(std::int32_t r) const { return rowHeights_[r]; }
  void SetRowHeight(std::int32_t r, std::int32_t h) { rowHeights_[r] = h; }

  // --- Grid page settings (the 288-byte block). ---
  bool BlackAndWhite() const { return pageInfo_[TablePageField::BlackAndWhite] != 0; }
  void SetBlackAndWhite(bool on) { pageInfo_[TablePageField::BlackAndWhite] = on ? 1 : 0; }
  bool CentreHorizontally() const { return pageInfo_[TablePageField::CentreHorizontally] != 0; }
  bool CentreVertically() const { return pageInfo_[TablePageField::CentreVertically] != 0; }
  std::uint8_t PageOrder() const { return pageInfo_[TablePageField::PageOrder]; }
  bool PrintGridLines() const { return pageInfo_[TablePageField::PrintGridLines] != 0; }
  bool PrintTitleRow() const { return pageInfo_[TablePageField::PrintTitleRow] != 0; }
  bool PrintTitleColumn() const { return pageInfo_[TablePageField::PrintTitleColumn] != 0; }
  bool RepeatFixedCols() const { return pageInfo_[TablePageField::RepeatFixedCols] != 0; }
  bool RepeatFixedRows() const { return pageInfo_[TablePageField::RepeatFixedRows] != 0; }
  bool PrintCarryRows() const { return pageInfo_[TablePageField::PrintCarryRows] != 0; }
  std::string CarryInText() const { return ShortString(TablePageField::CarryInText); }
  std::string CarryOutText() const { return ShortString(TablePageField::CarryOutText); }
  std::span<std::uint8_t> PageInfoBytes() { return pageInfo_; }

  // --- Common page settings (fixed part of the stream). ---
  std::int32_t PageWidth() const { return CommonI32(TableCommonField::PageWidth); }
  std::int32_t PageHeight() const { return CommonI32(TableCommonField::PageHeight); }
  void SetPageWidth(std::int32_t w) { SetCommonI32(TableCommonField::PageWidth, w); }
  void SetPageHeight(std::int32_t h) { SetCommonI32(TableCommonField::PageHeight, h); }
  std::array<std::int32_t, 4> PageMargins() const;
  void SetPageMargins(const std::array<std::int32_t, 4>& m);
  std::int32_t Zoom() const { return CommonI32(TableCommonField::Zoom); }
  std::int32_t HeaderHeight() const { return CommonI32(TableCommonField::HeaderHeight); }
  std::int32_t FooterHeight() const { return CommonI32(TableCommonField::FooterHeight); }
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
  std::uint32_t PropColour(std::size_t at) const { return static_cast<std::uint32_t>(PropI32(at)); }
  void SetPropColour(std::size_t at, std::uint32_t c) { SetPropI32(at, static_cast<std::int32_t>(c)); }
  std::int32_t CommonI32(std::size_t at) const { return GetI32LE(common_, at); }
  void SetCommonI32(std::size_t at, std::int32_t v) { PutI32LE(common_, at, v); }
  // A carry-over text: a length byte and up to CarryTextRoom bytes.
  std::string ShortString(std::size_t at) const;
  void SetShortString(std::size_t at, const std::string& gbk);
  void Resize(std::int32_t cols, std::int32_t rows);

  Bytes header_;  // 15,296 bytes: banner, then what the file holds
  Bytes title_;   // 256 bytes
  std::array<std::uint8_t, kTableMarginsSize> margins_{};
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
