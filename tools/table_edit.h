#pragma once
// The table editor's commands on a table document, without the window:
// pasting text, merging and splitting cells, inserting and deleting columns
// and rows, the colour lists' values and the naming of a saved table. Cell
// coordinates are (column, row) as in the file; column 0 and row 0 are the
// title column and row.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/table_file.h"

// A block of cells, inclusive on all sides.
struct TableRange {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t Cols() const { return right - left + 1; }
  std::int32_t Rows() const { return bottom - top + 1; }
  bool IsSingleCell() const { return left == right && top == bottom; }
  bool Contains(std::int32_t col, std::int32_t row) const {
    return col >= left && col <= right && row >= top && row <= bottom;
  }
  friend bool operator==(const TableRange&, const TableRange&) = default;
};

// The merge block a cell belongs to. A block that does not hold the cell or
// leaves the grid (a damaged file) is read as the cell alone, as the page
// drawing reads it.
TableRange MergeBlockOf(const TableDocument& doc, std::int32_t col, std::int32_t row);
// `range` grown until no merge block crosses its edge.
TableRange WithWholeBlocks(const TableDocument& doc, TableRange range);

// Merges the block (grown to whole merge blocks) into one cell; the top-left
// cell's content is what shows. Returns the merged block.
TableRange MergeCells(TableDocument& doc, TableRange range);
// Every merge block that meets `range` falls apart into single cells.
void SplitCells(TableDocument& doc, TableRange range);

// Clipboard text as lines of fields: lines end at CR LF (or a lone LF), a
// last line without its line end counts; fields end at TAB, and a line
// without TAB is one field.
std::vector<std::vector<std::string>> SplitPasteText(std::string_view text);
// Pastes into `selection`: a single cell takes the whole block starting
// there (cut to the grid), a larger selection takes what of the block fits
// in it. Field c of line r goes to cell (left + c, top + r) as its fore text,
// which the cell then shows; a short line leaves the rest of its row alone.
// Title cells are never written. Returns the block written.
TableRange PasteIntoTable(TableDocument& doc, TableRange selection,
                          const std::vector<std::vector<std::string>>& lines);

// Columns (rows) inserted before `at` (1 … count, count appends); new cells
// are default cells, a merge block that spans the insertion point grows.
void InsertTableCols(TableDocument& doc, std::int32_t at, std::int32_t n);
void InsertTableRows(TableDocument& doc, std::int32_t at, std::int32_t n);
// Deletes the data columns (rows) first … last. At least one data column
// (row) always stays; the title column (row) is never deleted. Merge blocks
// shrink with what they lose. Returns false when nothing was deleted.
bool DeleteTableCols(TableDocument& doc, std::int32_t first, std::int32_t last);
bool DeleteTableRows(TableDocument& doc, std::int32_t first, std::int32_t last);

// The colour lists: item 0 black, 1 red, 2 green, 3 yellow; any other item
// is black. A colour that is none of the four selects item 0.
std::uint32_t TableColourOfItem(int item);
int TableItemOfColour(std::uint32_t colour);

// The name a table is saved under: ".bls" appended unless the name already
// ends in it, in any case.
std::string BlsFileName(std::string name);

// The largest number of data rows and of data columns a table may have: far
// more than a main area shows, and few enough that the grid stays usable.
inline constexpr int kTableMaxDataCount = 256;

// The table properties as the dialog's texts: data rows and columns,
// margins, and the line colour list's item.
struct TablePropsInput {
  std::string rows, cols;              // texts of the row and column edits
  std::array<std::string, 4> margins;  // left, top, right, bottom
  int lineColourItem = 1;
};
struct TableProps {
  std::int32_t rows = 1, cols = 1;
  std::array<std::int32_t, 4> margins{};
  std::uint32_t lineColour = 0;
};
// The values, or the message that refuses them: counts 1 … the maximum,
// margins whole numbers from 0; the line colour as the colour lists map it,
// red for an item outside them.
struct TablePropsCheck {
  std::optional<TableProps> props;
  std::string message;
};
TablePropsCheck CheckTableProps(const TablePropsInput& in);
