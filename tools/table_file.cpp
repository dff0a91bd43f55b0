#include "tools/table_file.h"

#include <algorithm>
#include <cstring>

#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

constexpr char kBanner[] = "Discovery EasyGrid Version 1.1\x1A";
static_assert(sizeof(kBanner) - 1 == kTableBannerSize);
// The title block follows the header block, then the margins and their marker.
static_assert(kTableHeaderBlockSize + kTableTitleBlockSize == kTableMarginsOffset);
static_assert(kTableMarginsOffset + kTableMarginsSize + 1 == kTableGridPropsOffset);
static_assert(TableGridField::CellFontStyle + 1 == kTableGridPropsFixedSize);
static_assert(TableCellField::FontStyle + 4 == kTableCellRecordSize);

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

// The entries are streams of fields in order, so they are written, not
// placed at offsets.
Bytes DefaultHeaderEntry() {
  Bytes b;
  PutI32(b, 9);    // font size
  b.push_back(0);  // style
  PutI32(b, 0);    // colour
  PutCounted(b, kSongTi);
  PutCounted(b, "");
  return b;
}
Bytes DefaultTitleEntry() {
  Bytes b;
  PutI32(b, 0);
  PutI32(b, 24);   // font size
  b.push_back(0);  // style
  PutI32(b, 0);    // colour
  PutCounted(b, kSongTi);
  PutCounted(b, "");
  return b;
}

}  // namespace

void TableCell::SetMerge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  SetI32(TableCellField::MergeLeft, left);
  SetI32(TableCellField::MergeTop, top);
  SetI32(TableCellField::MergeRight, right);
  SetI32(TableCellField::MergeBottom, bottom);
}

void TableCell::SetBorders(bool top, bool left, bool bottom, bool right) {
  record[TableCellField::TopBorder] = top;
  record[TableCellField::LeftBorder] = left;
  record[TableCellField::BottomBorder] = bottom;
  record[TableCellField::RightBorder] = right;
}

TableDocument::TableDocument(std::int32_t cols, std::int32_t rows, std::int32_t pageWidth,
                             std::int32_t pageHeight) {
  header_.assign(kTableHeaderBlockSize, 0);
  std::memcpy(header_.data(), kBanner, kTableBannerSize);
  title_.assign(header_.begin(), header_.begin() + kTableTitleBlockSize);

  // Grid properties of the editor's grid as designed.
  namespace F = TableGridField;
  SetPropI32(F::ColCount, 0);
  SetPropI32(F::RowCount, 0);
  SetPropI32(F::DefaultColWidth, 40);
  SetPropI32(F::DefaultRowHeight, 17);
  SetPropI32(F::FixedCols, 0);
  SetPropI32(F::FixedRows, 0);
  SetPropI32(F::GridLineWidth, 1);
  props_[F::GridCanCopyMove] = 1;
  props_[F::GridCanFill] = 1;
  props_[F::ShowPopup] = 0;
  props_[F::ShowColTitle] = 1;
  props_[F::ShowRowTitle] = 1;
  props_[F::DefaultDrawing] = 1;
  props_[F::AlwaysDrawFocus] = 0;
  props_[F::ClientSizeable] = 0;
  SetPropColour(F::FixedLineColor, kTableBlack);
  SetPropColour(F::ClientLineColor, kTableRed);
  SetPropColour(F::TitleColor, kClBtnFace);
  SetPropColour(F::HighLightColor, kClHighlight);
  SetPropColour(F::HighLightTextColor, kClHighlightText);
  SetPropColour(F::FocusedTitleColor, kClBtnFace);
  props_[F::BorderStyle] = 1;  // single
  props_[F::ScrollBars] = 3;   // both
  PutU16LE(props_, F::Options,
           goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goRowSizing |
               goColSizing | goEditing);
  props_[F::CellDataStyle] = 0;  // text
  props_[F::CellAlignMode] = taCenter;
  props_[F::CellShowForeText] = 1;
  props_[F::CellReadOnly] = 0;
  props_[F::CellAutoWordBreak] = 0;
  SetPropI32(F::CellLineWidth, 1);
  props_[F::CellPenStyle] = 0;  // solid
  props_[F::CellAllowNegative] = 1;
  props_[F::CellTrailingZero] = 0;
  props_[F::CellZeroNull] = 0;
  props_[F::CellThousandSep] = 0;
  SetPropI32(F::CellMaxLength, 0);
  SetPropI32(F::CellIntLength, 10);
  SetPropI32(F::CellDecLength, 2);
  SetPropColour(F::CellColor, kClDefault);
  SetPropI32(F::CellFontSize, 10);
  SetPropColour(F::CellFontColor, kTableRed);
  props_[F::CellFontStyle] = 0;
  defaultFontName_ = kSongTi;

  // Grid page settings of a new grid.
  namespace P = TablePageField;
  pageInfo_[P::BlackAndWhite] = 1;
  pageInfo_[P::CentreHorizontally] = 1;
  pageInfo_[P::CentreVertically] = 0;
  pageInfo_[P::PageOrder] = 1;
  pageInfo_[P::PrintGridLines] = 1;
  pageInfo_[P::PrintTitleRow] = 0;
  pageInfo_[P::PrintTitleColumn] = 0;
  pageInfo_[P::RepeatFixedCols] = 0;
  pageInfo_[P::RepeatFixedRows] = 1;
  pageInfo_[P::PrintCarryRows] = 0;
  SetShortString(P::CarryInText, kCarryIn);
  SetShortString(P::CarryOutText, kCarryOut);

  // Common page settings of a new grid; the print settings not named stay 0.
  namespace C = TableCommonField;
  SetCommonI32(C::PrintSetting1, 1);
  common_[C::PrintSetting5] = 1;
  SetCommonI32(C::FirstPrintPage, 0);
  SetCommonI32(C::LastPrintPage, 9999);
  SetPageWidth(pageWidth);
  SetPageHeight(pageHeight);
  SetCommonI32(C::Zoom, 100);
  SetCommonI32(C::HeaderDistance, kFiveMmPixels);
  SetCommonI32(C::FooterDistance, kFiveMmPixels);
  std::fill_n(&common_[C::PrintFlags84], C::PrintFlags84Count, 1);
  headers_.assign(kTableHeaderCount, TablePageTextEntry{DefaultHeaderEntry()});
  titles_.assign(kTableTitleLineCount, TablePageTextEntry{DefaultTitleEntry()});

  Resize(std::max(cols, 1), std::max(rows, 1));
}

std::string TableDocument::ShortString(std::size_t at) const {
  const std::size_t n = std::min<std::size_t>(pageInfo_[at], TablePageField::CarryTextRoom);
  return std::string(reinterpret_cast<const char*>(&pageInfo_[at + 1]), n);
}
void TableDocument::SetShortString(std::size_t at, const std::string& gbk) {
  const std::size_t n = std::min(gbk.size(), TablePageField::CarryTextRoom);
  pageInfo_[at] = static_cast<std::uint8_t>(n);
  std::memcpy(&pageInfo_[at + 1], gbk.data(), n);
}

namespace {
// Four int32 margins (left, top, right, bottom) from `at`.
std::array<std::int32_t, 4> MarginsAt(std::span<const std::uint8_t> b, std::size_t at) {
  std::array<std::int32_t, 4> m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = GetI32LE(b, at + 4 * i);
  return m;
}
void PutMarginsAt(std::span<std::uint8_t> b, std::size_t at, const std::array<std::int32_t, 4>& m) {
  for (std::size_t i = 0; i < m.size(); ++i) PutI32LE(b, at + 4 * i, m[i]);
}
}  // namespace

std::array<std::int32_t, 4> TableDocument::Margins() const {
  return MarginsAt(margins_, 0);
}
void TableDocument::SetMargins(const std::array<std::int32_t, 4>& m) {
  PutMarginsAt(margins_, 0, m);
}
std::array<std::int32_t, 4> TableDocument::PageMargins() const {
  return MarginsAt(common_, TableCommonField::PageMargins);
}
void TableDocument::SetPageMargins(const std::array<std::int32_t, 4>& m) {
  PutMarginsAt(common_, TableCommonField::PageMargins, m);
}

TableCell TableDocument::DefaultCell(std::int32_t col, std::int32_t row) const {
  namespace F = TableCellField;
  TableCell c;
  c.record[F::DataStyle] = CellDataStyle();
  c.record[F::Alignment] = CellAlignMode();
  c.SetMerge(col, row, col, row);
  c.record[F::ReadOnly] = CellReadOnly();
  c.record[F::WordBreak] = CellAutoWordBreak();
  c.record[F::ShowForeText] = CellShowForeText();
  c.record[F::NumberFormat] = 1;  // number-format flags 1, 0, 0, 0
  c.SetI32(F::MaxLength, CellMaxLength());
  c.SetI32(F::IntLength, CellIntLength());
  c.SetI32(F::DecLength, CellDecLength());
  c.SetI32(F::BorderWidth, CellLineWidth());
  c.record[F::BorderPenStyle] = CellPenStyle();
  c.SetBackground(col >= 1 && row >= 1 ? CellColor() : TitleColor());
  c.SetFontSize(CellFontSize());
  c.SetFontColor(CellFontColor());
  c.fontName = defaultFontName_;
  return c;
}

namespace {

struct MergeRect {
  std::int32_t left, top, right, bottom;
  friend bool operator==(const MergeRect&, const MergeRect&) = default;
};

MergeRect MergeRectOf(const TableCell& c) {
  return {c.MergeLeft(), c.MergeTop(), c.MergeRight(), c.MergeBottom()};
}

// The merge block of every cell of a cols × rows grid (column by column):
// a block counts only when it lies inside the grid and every cell in it
// names that very block; any other cell stands alone. Two whole blocks share
// no cell, and a check stops at its first stray cell, so this looks at each
// cell a bounded number of times.
std::vector<MergeRect> WholeBlocks(const std::vector<TableCell>& cells, std::int32_t cols,
                                   std::int32_t rows) {
  std::vector<MergeRect> blocks;
  blocks.reserve(cells.size());
  for (std::int32_t c = 0; c < cols; ++c)
    for (std::int32_t r = 0; r < rows; ++r) blocks.push_back({c, r, c, r});
  auto at = [rows](std::int32_t c, std::int32_t r) {
    return static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r);
  };
  for (std::int32_t c = 0; c < cols; ++c) {
    for (std::int32_t r = 0; r < rows; ++r) {
      const MergeRect b = MergeRectOf(cells[at(c, r)]);
      if (b.left != c || b.top != r || b.right < c || b.bottom < r || b.right >= cols || b.bottom >= rows ||
          (b.right == c && b.bottom == r))
        continue;
      bool whole = true;
      for (std::int32_t x = b.left; whole && x <= b.right; ++x)
        for (std::int32_t y = b.top; whole && y <= b.bottom; ++y) whole = MergeRectOf(cells[at(x, y)]) == b;
      if (!whole) continue;
      for (std::int32_t x = b.left; x <= b.right; ++x)
        for (std::int32_t y = b.top; y <= b.bottom; ++y) blocks[at(x, y)] = b;
    }
  }
  return blocks;
}

}  // namespace

void TableDocument::Resize(std::int32_t cols, std::int32_t rows) {
  const std::int32_t oldCols = ColCount(), oldRows = RowCount();
  // A cell keeps its place in the block it was in, cut to the new grid: a
  // block that reached past the edge would otherwise count again over the
  // new cells of a later resize, each of which stands alone. The cut keeps
  // the block's top-left cell, which holds what the block shows, as deleting
  // columns or rows does.
  const std::vector<MergeRect> blocks = WholeBlocks(cells_, oldCols, oldRows);
  std::vector<TableCell> cells;
  cells.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  for (std::int32_t c = 0; c < cols; ++c) {
    for (std::int32_t r = 0; r < rows; ++r) {
      if (c < oldCols && r < oldRows) {
        const std::size_t old = static_cast<std::size_t>(c) * oldRows + r;
        const MergeRect& b = blocks[old];
        cells.push_back(std::move(cells_[old]));
        cells.back().SetMerge(b.left, b.top, std::min(b.right, cols - 1), std::min(b.bottom, rows - 1));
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
  SetPropI32(TableGridField::ColCount, cols);
  SetPropI32(TableGridField::RowCount, rows);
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
  auto margins = in.Take(kTableMarginsSize);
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
  // Three int32 arrays run over the columns, two over the rows.
  constexpr std::uint64_t kColumnArrayBytes = 3 * 4, kRowArrayBytes = 2 * 4;
  if (ucols > left / kColumnArrayBytes || urows > left / kRowArrayBytes) in.Fail(kTableDamaged);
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
  readEntries(doc.headers_, kTableHeaderCount, kTableHeaderEntryFixedSize);
  readEntries(doc.titles_, kTableTitleLineCount, kTableTitleEntryFixedSize);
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
