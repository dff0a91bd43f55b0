/*
 * Edits a table document's grid in place: merge blocks, pastes, insertion and deletion of columns
 * or rows, and the colour-list, file-name and properties-dialog conversions. Insertion and
 * deletion run once for both axes through AxisView, which maps (along, across) onto (column, row)
 * or (row, column). Both first snapshot every cell's merge block with BlocksOf. They then move
 * extents and cells, resize the grid, and finally rewrite each surviving cell's merge from the
 * snapshot with its indices remapped. Merge blocks are always read through MergeBlockOf, so a
 * damaged block counts as its cell alone.
 */
#include "tools/table_edit.h"

#include <algorithm>
#include <cctype>

#include "editor/text_helpers.h"

namespace {

// One axis of the grid seen through the same calls, so that column and row
// editing share one routine. `along` indexes the axis, `across` the other.
struct AxisView {
  TableDocument& doc;
  // True when the view's axis is columns; then along is the column and across the row.
  bool cols;

  std::int32_t Count() const { return cols ? doc.ColCount() : doc.RowCount(); }
  std::int32_t CrossCount() const { return cols ? doc.RowCount() : doc.ColCount(); }
  void SetCount(std::int32_t n) const { cols ? doc.SetColCount(n) : doc.SetRowCount(n); }
  TableCell& Cell(std::int32_t along, std::int32_t across) const {
    return cols ? doc.Cell(along, across) : doc.Cell(across, along);
  }
  TableCell DefaultCell(std::int32_t along, std::int32_t across) const {
    return cols ? doc.DefaultCell(along, across) : doc.DefaultCell(across, along);
  }
  std::int32_t Extent(std::int32_t i) const { return cols ? doc.ColWidth(i) : doc.RowHeight(i); }
  void SetExtent(std::int32_t i, std::int32_t e) const {
    cols ? doc.SetColWidth(i, e) : doc.SetRowHeight(i, e);
  }
  std::int32_t DefaultExtent() const { return cols ? doc.DefaultColWidth() : doc.DefaultRowHeight(); }
  TableRange Block(std::int32_t along, std::int32_t across) const {
    return cols ? MergeBlockOf(doc, along, across) : MergeBlockOf(doc, across, along);
  }
  // The block's low and high index on this axis.
  static std::int32_t& Low(TableRange& b, bool cols) { return cols ? b.left : b.top; }
  static std::int32_t& High(TableRange& b, bool cols) { return cols ? b.right : b.bottom; }
};

void SetMergeOf(TableCell& cell, const TableRange& b) {
  cell.SetMerge(b.left, b.top, b.right, b.bottom);
}

// The valid merge blocks of every cell, before an edit moves them.
std::vector<TableRange> BlocksOf(const AxisView& v) {
  // Indexed a * CrossCount() + o, as Insert and Delete read it back; it is taken before cells
  // move, because the stored merge values still name the old indices.
  std::vector<TableRange> blocks;
  blocks.reserve(static_cast<std::size_t>(v.Count()) * static_cast<std::size_t>(v.CrossCount()));
  for (std::int32_t a = 0; a < v.Count(); ++a)
    for (std::int32_t o = 0; o < v.CrossCount(); ++o) blocks.push_back(v.Block(a, o));
  return blocks;
}

// Clamping `at` to 1 … count keeps the title column (row) first; an n at or below zero changes
// nothing.
void Insert(TableDocument& doc, bool cols, std::int32_t at, std::int32_t n) {
  AxisView v{doc, cols};
  const std::int32_t count = v.Count(), cross = v.CrossCount();
  at = std::clamp(at, 1, count);
  if (n <= 0) return;
  const std::vector<TableRange> blocks = BlocksOf(v);
  auto oldBlock = [&](std::int32_t a, std::int32_t o) {
    return blocks[static_cast<std::size_t>(a) * static_cast<std::size_t>(cross) +
                  static_cast<std::size_t>(o)];
  };
  // Indices at or past the insertion point move up by n: inserting 2 at 3 turns a block 2 … 4 into
  // 2 … 6, and a block 3 … 4 into 5 … 6.
  auto shifted = [&](TableRange b) {
    if (AxisView::Low(b, cols) >= at) AxisView::Low(b, cols) += n;
    if (AxisView::High(b, cols) >= at) AxisView::High(b, cols) += n;
    return b;
  };
  // The grid grows first so that the moves below have room.
  v.SetCount(count + n);
  // Walks down from the end so each source a - n is read before anything overwrites it; with count
  // 5, at 2 and n 2 it moves 4 to 6, 3 to 5, then 2 to 4.
  for (std::int32_t a = count + n - 1; a >= at + n; --a) {
    v.SetExtent(a, v.Extent(a - n));
    for (std::int32_t o = 0; o < cross; ++o) v.Cell(a, o) = std::move(v.Cell(a - n, o));
  }
  // The n new slots at … at + n - 1 get the default extent and default cells.
  for (std::int32_t a = at; a < at + n; ++a) {
    v.SetExtent(a, v.DefaultExtent());
    for (std::int32_t o = 0; o < cross; ++o) v.Cell(a, o) = v.DefaultCell(a, o);
  }
  for (std::int32_t a = 0; a < count + n; ++a) {
    for (std::int32_t o = 0; o < cross; ++o) {
      if (a < at || a >= at + n) {
        // An old cell's snapshot index is a itself before the gap and a - n after it.
        SetMergeOf(v.Cell(a, o), shifted(oldBlock(a < at ? a : a - n, o)));
      } else if (at < count) {
        // A new cell inside a block that spans the insertion point joins it.
        TableRange b = oldBlock(at - 1, o);
        // Only the block of the cell just before the gap on the same cross line is checked: its
        // low end is at most at - 1, so a high end at or past at means it crosses the gap.
        // Appending (at = count) leaves the new cells as their defaults made them.
        if (AxisView::High(b, cols) >= at) SetMergeOf(v.Cell(a, o), shifted(b));
      }
    }
  }
}

// first is raised to 1 so the title column (row) survives and last is cut to the grid; at least
// two must remain, the title and one data column (row).
bool Delete(TableDocument& doc, bool cols, std::int32_t first, std::int32_t last) {
  AxisView v{doc, cols};
  const std::int32_t count = v.Count(), cross = v.CrossCount();
  first = std::max(first, 1);
  last = std::min(last, count - 1);
  if (first > last) return false;
  const std::int32_t k = last - first + 1;
  if (count - k < 2) return false;
  const std::vector<TableRange> blocks = BlocksOf(v);
  auto mapped = [&](TableRange b) {
    std::int32_t& lo = AxisView::Low(b, cols);
    std::int32_t& hi = AxisView::High(b, cols);
    // A low end inside the deleted span moves to first, the first survivor after it; a high end
    // inside moves to first - 1, the last survivor before it. Deleting 5 … 8 (k 4) maps 3 … 6 to 3
    // … 4 and 5 … 10 to 5 … 6.
    lo = lo < first ? lo : (lo > last ? lo - k : first);
    hi = hi < first ? hi : (hi > last ? hi - k : first - 1);
    return b;
  };
  // Walks upward because each source a + k lies ahead of the slot it fills; the grid shrinks only
  // after the tail has moved.
  for (std::int32_t a = first; a < count - k; ++a) {
    v.SetExtent(a, v.Extent(a + k));
    for (std::int32_t o = 0; o < cross; ++o) v.Cell(a, o) = std::move(v.Cell(a + k, o));
  }
  v.SetCount(count - k);
  for (std::int32_t a = 0; a < count - k; ++a) {
    // Survivor a stood at a before the gap and at a + k after it.
    const std::int32_t old = a < first ? a : a + k;
    for (std::int32_t o = 0; o < cross; ++o)
      SetMergeOf(v.Cell(a, o), mapped(blocks[static_cast<std::size_t>(old) * static_cast<std::size_t>(cross) +
                                             static_cast<std::size_t>(o)]));
  }
  return true;
}

}  // namespace

TableRange MergeBlockOf(const TableDocument& doc, std::int32_t col, std::int32_t row) {
  const TableCell& c = doc.Cell(col, row);
  const TableRange b{c.MergeLeft(), c.MergeTop(), c.MergeRight(), c.MergeBottom()};
  // Left and top are checked against 0, right and bottom against the counts; Contains also rejects
  // reversed bounds, since no cell lies in a block whose left exceeds its right.
  if (b.left < 0 || b.top < 0 || b.right >= doc.ColCount() || b.bottom >= doc.RowCount() ||
      !b.Contains(col, row))
    return {col, row, col, row};
  return b;
}

TableRange WithWholeBlocks(const TableDocument& doc, TableRange range) {
  // Each side is clamped into the grid, with right (bottom) never below left (top), so a reversed
  // range collapses to its left (top) edge.
  range.left = std::clamp(range.left, 0, doc.ColCount() - 1);
  range.right = std::clamp(range.right, range.left, doc.ColCount() - 1);
  range.top = std::clamp(range.top, 0, doc.RowCount() - 1);
  range.bottom = std::clamp(range.bottom, range.top, doc.RowCount() - 1);
  // Repeats full passes until one adds nothing, because a block found late can pull in cells whose
  // own blocks reach further; the loop bounds read the range live, and growth is bounded by the
  // grid, so it ends.
  for (bool grown = true; grown;) {
    grown = false;
    for (std::int32_t c = range.left; c <= range.right; ++c) {
      for (std::int32_t r = range.top; r <= range.bottom; ++r) {
        const TableRange b = MergeBlockOf(doc, c, r);
        const TableRange u{std::min(range.left, b.left), std::min(range.top, b.top),
                           std::max(range.right, b.right), std::max(range.bottom, b.bottom)};
        if (!(u == range)) {
          range = u;
          grown = true;
        }
      }
    }
  }
  return range;
}

TableRange MergeCells(TableDocument& doc, TableRange range) {
  range = WithWholeBlocks(doc, range);
  // Because the range holds whole blocks, giving every cell the range as its block leaves no old
  // block partly outside it.
  for (std::int32_t c = range.left; c <= range.right; ++c)
    for (std::int32_t r = range.top; r <= range.bottom; ++r) SetMergeOf(doc.Cell(c, r), range);
  return range;
}

void SplitCells(TableDocument& doc, TableRange range) {
  range = WithWholeBlocks(doc, range);
  // Cells are reset over the grown range, so a block reaching past `range` is split whole.
  for (std::int32_t c = range.left; c <= range.right; ++c)
    for (std::int32_t r = range.top; r <= range.bottom; ++r) doc.Cell(c, r).SetMerge(c, r, c, r);
}

std::vector<std::vector<std::string>> SplitPasteText(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t pos = 0;
  // Empty text gives no lines, and text ending in LF gives no empty last line, because pos then
  // reaches the end.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // next is taken before end is replaced, so a last line without LF ends the loop at the text's
    // end.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Only a CR right before the line end is dropped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    for (std::size_t f = 0;;) {
      const std::size_t tab = line.find('\t', f);
      // Adjacent tabs give empty fields: "a\t\tb" splits into "a", "", "b", a trailing tab adds
      // one empty field, and an empty line is one empty field.
      fields.emplace_back(line.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f));
      if (tab == std::string_view::npos) break;
      f = tab + 1;
    }
    lines.push_back(std::move(fields));
    pos = next;
  }
  return lines;
}

TableRange PasteIntoTable(TableDocument& doc, TableRange selection,
                          const std::vector<std::vector<std::string>>& lines) {
  std::int32_t pasteCols = 0;
  // The pasted block is as wide as its longest line.
  for (const auto& l : lines) pasteCols = std::max(pasteCols, static_cast<std::int32_t>(l.size()));
  const std::int32_t pasteRows = static_cast<std::int32_t>(lines.size());
  // single is judged before left and top are raised past the titles.
  const bool single = selection.IsSingleCell();
  selection.left = std::max(selection.left, 1);
  selection.top = std::max(selection.top, 1);
  // A single cell's room runs to the grid's last column (row): with 10 columns and the cell in
  // column 7, room is 3, so a five-field line fills columns 7 … 9. A larger selection's room is
  // its width after the raise, so a selection starting in column 0 loses one column.
  const std::int32_t room = single ? doc.ColCount() - selection.left : selection.right - selection.left + 1;
  const std::int32_t roomRows =
      single ? doc.RowCount() - selection.top : selection.bottom - selection.top + 1;
  const std::int32_t cols = std::min(pasteCols, room), rows = std::min(pasteRows, roomRows);
  // With nothing to paste, cols or rows is 0 and the returned block has right below left or bottom
  // below top.
  TableRange written{selection.left, selection.top, selection.left + cols - 1, selection.top + rows - 1};
  for (std::int32_t r = 0; r < rows; ++r) {
    const auto& fields = lines[static_cast<std::size_t>(r)];
    for (std::int32_t c = 0; c < cols && c < static_cast<std::int32_t>(fields.size()); ++c) {
      TableCell& cell = doc.Cell(selection.left + c, selection.top + r);
      cell.foreText = fields[static_cast<std::size_t>(c)];
      cell.SetShowForeText(true);
    }
  }
  return written;
}

void InsertTableCols(TableDocument& doc, std::int32_t at, std::int32_t n) {
  Insert(doc, true, at, n);
}
void InsertTableRows(TableDocument& doc, std::int32_t at, std::int32_t n) {
  Insert(doc, false, at, n);
}
bool DeleteTableCols(TableDocument& doc, std::int32_t first, std::int32_t last) {
  return Delete(doc, true, first, last);
}
bool DeleteTableRows(TableDocument& doc, std::int32_t first, std::int32_t last) {
  return Delete(doc, false, first, last);
}

std::uint32_t TableColourOfItem(int item) {
  switch (item) {
    case 1: return kTableRed;
    case 2: return kTableGreen;
    case 3: return kTableYellow;
    default: return kTableBlack;
  }
}

// Black and any unlisted colour both give item 0.
int TableItemOfColour(std::uint32_t colour) {
  switch (colour) {
    case kTableRed: return 1;
    case kTableGreen: return 2;
    case kTableYellow: return 3;
    default: return 0;
  }
}

std::string BlsFileName(std::string name) {
  // Only the last four characters are compared, lowercased, so "t.BLS" is kept, while a name
  // shorter than four, such as "bls", becomes "bls.bls".
  std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (tail != ".bls") name += ".bls";
  return name;
}

namespace {

// A count or margin text as a number: digits only, and short enough that it
// cannot overflow.
std::optional<std::int32_t> NumberOf(const std::string& text) {
  // Nine digits at most keep the value below 1,000,000,000, within int32; the text must equal what
  // DigitsOnly leaves of it, and leading zeros are accepted ("007" is 7).
  if (text.empty() || text.size() > 9 || DigitsOnly(text) != text) return std::nullopt;
  return static_cast<std::int32_t>(std::stol(text));
}

}  // namespace

TablePropsCheck CheckTableProps(const TablePropsInput& in) {
  TablePropsCheck check;
  // Counts are checked before margins; the first failure returns its message with props left
  // empty.
  const auto rows = NumberOf(in.rows), cols = NumberOf(in.cols);
  if (!rows || !cols || *rows < 1 || *cols < 1 || *rows > kTableMaxDataCount || *cols > kTableMaxDataCount) {
    check.message = "行数和列数须是 1 到 " + std::to_string(kTableMaxDataCount) + " 之间的整数。";
    return check;
  }
  TableProps p;
  p.rows = *rows;
  p.cols = *cols;
  // Margins are read left, top, right, bottom; the first one that is not a number stops the check.
  for (int i = 0; i < 4; ++i) {
    const auto m = NumberOf(in.margins[static_cast<std::size_t>(i)]);
    if (!m) {
      check.message = "边距须是不小于 0 的整数。";
      return check;
    }
    p.margins[static_cast<std::size_t>(i)] = *m;
  }
  // The range check is what gives red, since TableColourOfItem alone would give black for an item
  // outside 0 … 3.
  p.lineColour =
      in.lineColourItem >= 0 && in.lineColourItem <= 3 ? TableColourOfItem(in.lineColourItem) : kTableRed;
  check.props = p;
  return check;
}
