#include "tools/table_file.h"

#include <algorithm>
#include <cstring>

#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

constexpr char kBanner[] = "Discovery EasyGrid Version 1.1\x1A";
static_assert(sizeof(kBanner) - 1 == kTableBannerSize);

// "宋体", the face of new cells and of the page header and title entries.
const std::string kSongTi = "\xCB\xCE\xCC\xE5";
// "  承前页  " and "  过次页  ": the carry-over texts of a new grid.
const std::string kCarryIn = "  \xB3\xD0\xC7\xB0\xD2\xB3  ";
const std::string kCarryOut = "  \xB9\xFD\xB4\xCE\xD2\xB3  ";

// Colours of a new grid as the editor's grid is designed: system colours for
// the title and highlight (top byte 0x80), "default" for the cells (0x20000000,
// which paints black, the unlit LED).
constexpr std::uint32_t kClBtnFace = 0x8000000F;
constexpr std::uint32_t kClHighlight = 0x8000000D;
constexpr std::uint32_t kClHighlightText = 0x8000000E;
constexpr std::uint32_t kClDefault = 0x20000000;
// 5 mm at 96 pixels per inch.
constexpr std::int32_t kFiveMmPixels = 19;

// Reads the file front to back. Every count and length is checked against
// what is left of the file before anything is taken or allocated.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> data, const std::string& path) : data_(data), path_(path) {}

  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t Pos() const { return pos_; }
  [[noreturn]] void Fail(const char* message) const { throw IoError(message, path_); }

  std::span<const std::uint8_t> Take(std::size_t n) {
    if (n > Remaining()) Fail(kTableDamaged);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  std::uint8_t Byte() { return Take(1)[0]; }
  std::int32_t I32() { return GetI32LE(Take(4), 0); }
  void Marker(const char* message = kTableDamaged) {
    if (Byte() != kTableMarker) Fail(message);
  }
  std::string Counted() {
    const std::int32_t n = I32();
    if (n < 0 || static_cast<std::size_t>(n) > Remaining()) Fail(kTableDamaged);
    return StringOf(Take(static_cast<std::size_t>(n)));
  }
  // Skips a counted string, checking its length.
  void SkipCounted() { (void)Counted(); }

 private:
  std::span<const std::uint8_t> data_;
  const std::string& path_;
  std::size_t pos_ = 0;
};

void PutCounted(Bytes& out, const std::string& s) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  PutI32LE(out, at, static_cast<std::int32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void PutI32(Bytes& out, std::int32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  PutI32LE(out, at, v);
}

Bytes DefaultHeaderEntry() {
  Bytes b;
  PutI32(b, 9);
  b.push_back(0);
  PutI32(b, 0);
  PutCounted(b, kSongTi);
  PutCounted(b, "");
  return b;
}
Bytes DefaultTitleEntry() {
  Bytes b;
  PutI32(b, 0);
  PutI32(b, 24);
  b.push_back(0);
  PutI32(b, 0);
  PutCounted(b, kSongTi);
  PutCounted(b, "");
  return b;
}

}  // namespace

void TableCell::SetMerge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  PutI32LE(record, 2, left);
  PutI32LE(record, 6, top);
  PutI32LE(record, 10, right);
  PutI32LE(record, 14, bottom);
}

void TableCell::SetBorders(bool top, bool left, bool bottom, bool right) {
  record[21] = top;
  record[22] = left;
  record[23] = bottom;
  record[24] = right;
}

TableDocument::TableDocument(std::int32_t cols, std::int32_t rows, std::int32_t pageWidth,
                             std::int32_t pageHeight) {
  header_.assign(kTableHeaderBlockSize, 0);
  std::memcpy(header_.data(), kBanner, kTableBannerSize);
  title_.assign(header_.begin(), header_.begin() + kTableTitleBlockSize);

  // Grid properties of the editor's grid as designed.
  SetPropI32(0, 0);
  SetPropI32(4, 0);
  SetPropI32(8, 40);                                       // DefaultColWidth
  SetPropI32(12, 17);                                      // DefaultRowHeight
  SetPropI32(16, 0);                                       // FixedCols
  SetPropI32(20, 0);                                       // FixedRows
  SetPropI32(24, 1);                                       // GridLineWidth
  props_[28] = 1;                                          // GridCanCopyMove
  props_[29] = 1;                                          // GridCanFill
  props_[30] = 0;                                          // ShowPopup
  props_[31] = 1;                                          // ShowColTitle
  props_[32] = 1;                                          // ShowRowTitle
  props_[33] = 1;                                          // DefaultDrawing
  props_[34] = 0;                                          // AlwaysDrawFocus
  props_[35] = 0;                                          // ClientSizeable
  SetPropI32(36, static_cast<std::int32_t>(kTableBlack));  // FixedLineColor
  SetPropI32(40, static_cast<std::int32_t>(kTableRed));    // ClientLineColor
  SetPropI32(44, static_cast<std::int32_t>(kClBtnFace));   // TitleColor
  SetPropI32(48, static_cast<std::int32_t>(kClHighlight));
  SetPropI32(52, static_cast<std::int32_t>(kClHighlightText));
  SetPropI32(56, static_cast<std::int32_t>(kClBtnFace));  // FocusedTitleColor
  props_[60] = 1;                                         // BorderStyle: single
  props_[61] = 3;                                         // ScrollBars: both
  PutU16LE(props_, 62,
           goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goRowSizing |
               goColSizing | goEditing);
  props_[64] = 0;                                         // CellDataStyle: text
  props_[65] = taCenter;                                  // CellAlignMode
  props_[66] = 1;                                         // CellShowForeText
  props_[67] = 0;                                         // CellReadOnly
  props_[68] = 0;                                         // CellAutoWordBreak
  SetPropI32(69, 1);                                      // CellLineWidth
  props_[73] = 0;                                         // CellPenStyle: solid
  props_[74] = 1;                                         // CellAllowNegative
  props_[75] = 0;                                         // CellTrailingZero
  props_[76] = 0;                                         // CellZeroNull
  props_[77] = 0;                                         // CellThousandSep
  SetPropI32(78, 0);                                      // CellMaxLength
  SetPropI32(82, 10);                                     // CellIntLength
  SetPropI32(86, 2);                                      // CellDecLength
  SetPropI32(90, static_cast<std::int32_t>(kClDefault));  // CellColor
  SetPropI32(94, 10);                                     // CellFontSize
  SetPropI32(98, static_cast<std::int32_t>(kTableRed));   // CellFontColor
  props_[102] = 0;                                        // CellFontStyle
  defaultFontName_ = kSongTi;

  // Grid page settings of a new grid.
  pageInfo_[0] = 1;
  pageInfo_[1] = 1;
  pageInfo_[2] = 0;
  pageInfo_[3] = 1;
  pageInfo_[4] = 1;
  pageInfo_[5] = 0;
  pageInfo_[6] = 0;
  pageInfo_[7] = 0;
  pageInfo_[8] = 1;
  pageInfo_[9] = 0;
  pageInfo_[10] = static_cast<std::uint8_t>(kCarryIn.size());
  std::memcpy(&pageInfo_[11], kCarryIn.data(), kCarryIn.size());
  pageInfo_[21] = static_cast<std::uint8_t>(kCarryOut.size());
  std::memcpy(&pageInfo_[22], kCarryOut.data(), kCarryOut.size());

  // Common page settings of a new grid.
  common_[0] = 0;
  PutI32LE(common_, 1, 1);
  common_[5] = 1;
  PutI32LE(common_, 6, 0);
  PutI32LE(common_, 10, 9999);
  PutI32LE(common_, 14, 0);
  PutI32LE(common_, 18, pageWidth);
  PutI32LE(common_, 22, pageHeight);
  PutI32LE(common_, 42, 100);  // zoom
  PutI32LE(common_, 66, kFiveMmPixels);
  PutI32LE(common_, 70, kFiveMmPixels);
  common_[84] = common_[85] = common_[86] = common_[87] = 1;
  headers_.assign(kTableHeaderCount, TablePageTextEntry{DefaultHeaderEntry()});
  titles_.assign(kTableTitleLineCount, TablePageTextEntry{DefaultTitleEntry()});

  Resize(std::max(cols, 1), std::max(rows, 1));
}

std::string TableDocument::ShortString(std::size_t at) const {
  const std::size_t n = std::min<std::size_t>(pageInfo_[at], 10);
  return std::string(reinterpret_cast<const char*>(&pageInfo_[at + 1]), n);
}

std::array<std::int32_t, 4> TableDocument::Margins() const {
  return {GetI32LE(margins_, 0), GetI32LE(margins_, 4), GetI32LE(margins_, 8), GetI32LE(margins_, 12)};
}
void TableDocument::SetMargins(const std::array<std::int32_t, 4>& m) {
  for (int i = 0; i < 4; ++i) PutI32LE(margins_, 4 * i, m[i]);
}
std::array<std::int32_t, 4> TableDocument::PageMargins() const {
  return {GetI32LE(common_, 26), GetI32LE(common_, 30), GetI32LE(common_, 34), GetI32LE(common_, 38)};
}
void TableDocument::SetPageMargins(const std::array<std::int32_t, 4>& m) {
  for (int i = 0; i < 4; ++i) PutI32LE(common_, 26 + 4 * i, m[i]);
}

TableCell TableDocument::DefaultCell(std::int32_t col, std::int32_t row) const {
  TableCell c;
  c.record[0] = CellDataStyle();
  c.record[1] = CellAlignMode();
  c.SetMerge(col, row, col, row);
  c.record[18] = CellReadOnly();
  c.record[19] = CellAutoWordBreak();
  c.record[20] = CellShowForeText();
  c.record[25] = 1;  // number-format flags 1, 0, 0, 0
  PutI32LE(c.record, 32, CellMaxLength());
  PutI32LE(c.record, 36, CellIntLength());
  PutI32LE(c.record, 40, CellDecLength());
  PutI32LE(c.record, 44, CellLineWidth());
  c.record[48] = CellPenStyle();
  c.SetBackground(col >= 1 && row >= 1 ? CellColor() : TitleColor());
  c.SetFontSize(CellFontSize());
  c.SetFontColor(CellFontColor());
  c.fontName = defaultFontName_;
  return c;
}

void TableDocument::Resize(std::int32_t cols, std::int32_t rows) {
  const std::int32_t oldCols = ColCount(), oldRows = RowCount();
  std::vector<TableCell> cells;
  cells.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  for (std::int32_t c = 0; c < cols; ++c) {
    for (std::int32_t r = 0; r < rows; ++r) {
      if (c < oldCols && r < oldRows) {
        cells.push_back(std::move(cells_[static_cast<std::size_t>(c) * oldRows + r]));
      } else {
        cells.push_back(DefaultCell(c, r));
      }
    }
  }
  cells_ = std::move(cells);
  colWidths_.resize(cols, DefaultColWidth());
  colFlags1_.resize(cols, 1);
  colFlags2_.resize(cols, 1);
  rowHeights_.resize(rows, DefaultRowHeight());
  rowFlags_.resize(rows, 1);
  SetPropI32(0, cols);
  SetPropI32(4, rows);
}

void TableDocument::SetColCount(std::int32_t cols) {
  Resize(std::max(cols, 1), RowCount());
}
void TableDocument::SetRowCount(std::int32_t rows) {
  Resize(ColCount(), std::max(rows, 1));
}

TableDocument TableDocument::Parse(std::span<const std::uint8_t> data, const std::string& path) {
  if (data.size() < kTableBannerSize || std::memcmp(data.data(), kBanner, kTableBannerSize) != 0) {
    throw IoError(kTableNotTableFile, path);
  }
  Cursor in(data, path);
  TableDocument doc(1, 1);
  doc.cells_.clear();
  auto header = in.Take(kTableHeaderBlockSize);
  doc.header_.assign(header.begin(), header.end());
  auto title = in.Take(kTableTitleBlockSize);
  doc.title_.assign(title.begin(), title.end());
  auto margins = in.Take(16);
  std::copy(margins.begin(), margins.end(), doc.margins_.begin());
  in.Marker();

  auto props = in.Take(kTableGridPropsFixedSize);
  std::copy(props.begin(), props.end(), doc.props_.begin());
  doc.defaultFontName_ = in.Counted();
  in.Marker();

  // The counts decide how much of the file the arrays and cells need; a count
  // that the rest of the file cannot hold is a damaged file, whatever it is.
  const std::int32_t cols = doc.ColCount(), rows = doc.RowCount();
  if (cols < 1 || rows < 1) in.Fail(kTableDamaged);
  const std::uint64_t ucols = static_cast<std::uint64_t>(cols), urows = static_cast<std::uint64_t>(rows);
  const std::uint64_t left = in.Remaining();
  if (ucols > left / 12 || urows > left / 8) in.Fail(kTableDamaged);
  if (ucols * urows > left / (kTableCellBlockMinSize + 1)) in.Fail(kTableDamaged);

  auto readArray = [&](std::vector<std::int32_t>& to, std::int32_t n) {
    auto raw = in.Take(4 * static_cast<std::size_t>(n));
    to.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) to[i] = GetI32LE(raw, 4 * static_cast<std::size_t>(i));
    in.Marker();
  };
  readArray(doc.colWidths_, cols);
  readArray(doc.colFlags1_, cols);
  readArray(doc.colFlags2_, cols);
  readArray(doc.rowHeights_, rows);
  readArray(doc.rowFlags_, rows);

  auto pageInfo = in.Take(kTablePageInfoSize);
  std::copy(pageInfo.begin(), pageInfo.end(), doc.pageInfo_.begin());
  auto common = in.Take(kTableCommonFixedSize);
  std::copy(common.begin(), common.end(), doc.common_.begin());
  auto readEntries = [&](std::vector<TablePageTextEntry>& to, int count, std::size_t fixed) {
    to.clear();
    for (int i = 0; i < count; ++i) {
      in.Marker(kTablePageInfoDamaged);
      const std::size_t start = in.Pos();
      in.Take(fixed);
      in.SkipCounted();
      in.SkipCounted();
      auto raw = data.subspan(start, in.Pos() - start);
      to.push_back(TablePageTextEntry{Bytes(raw.begin(), raw.end())});
    }
  };
  readEntries(doc.headers_, kTableHeaderCount, 9);
  readEntries(doc.titles_, kTableTitleLineCount, 13);
  in.Marker(kTablePageInfoDamaged);

  doc.cells_.reserve(ucols * urows);
  for (std::int32_t c = 0; c < cols; ++c) {
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t length = in.I32();
      if (length < static_cast<std::int32_t>(kTableCellBlockMinSize) ||
          static_cast<std::size_t>(length) - 4 > in.Remaining()) {
        in.Fail(kTableDamaged);
      }
      // The strings must lie inside the block the length field announced.
      Cursor block(in.Take(static_cast<std::size_t>(length) - 4), path);
      TableCell cell;
      auto record = block.Take(kTableCellRecordSize);
      std::copy(record.begin(), record.end(), cell.record.begin());
      cell.fontName = block.Counted();
      cell.foreText = block.Counted();
      cell.backText = block.Counted();
      auto tail = block.Take(block.Remaining());
      cell.tail.assign(tail.begin(), tail.end());
      doc.cells_.push_back(std::move(cell));
      in.Marker();
    }
  }
  return doc;
}

Bytes TableDocument::Serialize() const {
  Bytes out;
  out.reserve(kTableGridPropsOffset + 1024 + cells_.size() * (kTableCellBlockMinSize + 8));
  out.insert(out.end(), header_.begin(), header_.end());
  out.insert(out.end(), title_.begin(), title_.end());
  out.insert(out.end(), margins_.begin(), margins_.end());
  out.push_back(kTableMarker);
  out.insert(out.end(), props_.begin(), props_.end());
  PutCounted(out, defaultFontName_);
  out.push_back(kTableMarker);
  for (const auto* array : {&colWidths_, &colFlags1_, &colFlags2_, &rowHeights_, &rowFlags_}) {
    for (std::int32_t v : *array) PutI32(out, v);
    out.push_back(kTableMarker);
  }
  out.insert(out.end(), pageInfo_.begin(), pageInfo_.end());
  out.insert(out.end(), common_.begin(), common_.end());
  for (const auto* entries : {&headers_, &titles_}) {
    for (const auto& e : *entries) {
      out.push_back(kTableMarker);
      out.insert(out.end(), e.raw.begin(), e.raw.end());
    }
  }
  out.push_back(kTableMarker);
  for (const auto& cell : cells_) {
    PutI32(out, static_cast<std::int32_t>(cell.BlockSize()));
    out.insert(out.end(), cell.record.begin(), cell.record.end());
    PutCounted(out, cell.fontName);
    PutCounted(out, cell.foreText);
    PutCounted(out, cell.backText);
    out.insert(out.end(), cell.tail.begin(), cell.tail.end());
    out.push_back(kTableMarker);
  }
  return out;
}

namespace {
WorkFolder FolderOf(const std::filesystem::path& path) {
  return WorkFolder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}
}  // namespace

TableDocument LoadTableDocument(const std::filesystem::path& path) {
  const Bytes data = FolderOf(path).ReadAll(path.filename().string());
  return TableDocument::Parse(data, path.string());
}

void SaveTableDocument(const TableDocument& doc, const std::filesystem::path& path) {
  FolderOf(path).WriteWhole(path.filename().string(), doc.Serialize());
}
