/*
 * These tests check the table-editing functions on TableDocument and TableSession. Pasting splits
 * tab- and line-separated text into cells. Merging, splitting, and inserting or deleting columns
 * and rows keep merge blocks whole, and resizing cuts blocks to the grid. A session's formatting
 * must survive a save and load unchanged, and the tests also cover .bls naming, the colour-item
 * mapping and the checking of property input. Texts and BlocksWhole read a document back: Texts
 * collects cell texts, and BlocksWhole checks that every cell agrees with its block.
 */
#include "tools/table_edit.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"
#include "tools/table_pagination.h"
#include "tools/table_session.h"

namespace {

// The texts of the data cells, row by row ("" where empty).
std::vector<std::vector<std::string>> Texts(const TableDocument& doc) {
  // Row 0 and column 0 are titles and are skipped, so t[r - 1][c - 1] holds the display text of
  // cell c, r.
  std::vector<std::vector<std::string>> t;
  for (int r = 1; r < doc.RowCount(); ++r) {
    t.emplace_back();
    for (int c = 1; c < doc.ColCount(); ++c) t.back().push_back(doc.Cell(c, r).DisplayText());
  }
  return t;
}

}  // namespace

TEST(TableEditor, SmallAreasStillGetADataRowAndColumn) {
  struct Case {
    int screenWidth, areaWidth, areaHeight, cols, rows, colWidth, rowHeight;
  };
  // The width is (area width minus column count) div data columns, and the height works the same
  // way. On the narrow screen, (32 - 2) div 1 gives a single data column of 30.
  const Case cases[] = {
      {256, 256, 128, 5, 7, 62, 20},  // (256 - 5) div 4, (128 - 7) div 6
      {256, 256, 16, 5, 2, 62, 14},   // one data row: (16 - 2) div 1
      {256, 256, 21, 5, 2, 62, 19},
      {32, 32, 16, 2, 2, 30, 14},  // one data column on a narrow screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areaHeight);
    TableSession s(c.screenWidth, c.areaWidth, c.areaHeight);
    EXPECT_EQ(s.Document().ColCount(), c.cols);
    EXPECT_EQ(s.Document().RowCount(), c.rows);
    EXPECT_EQ(s.Document().ColWidth(1), c.colWidth);
    EXPECT_EQ(s.Document().RowHeight(1), c.rowHeight);
    // Even the smallest area gives at least one page.
    EXPECT_GE(s.GetPageCount(), 1);
  }
}

TEST(TableEditor, PastePutsFieldCOfLineRIntoColumnCOfRowR) {
  struct Case {
    const char* name;
    std::string text;
    TableRange selection;
    std::vector<std::vector<std::string>> expected;  // rows 1 … 3, columns 1 … 3
  };
  // TableRange reads left, top, right, bottom. A one-cell selection pastes from that cell to the
  // grid's edge: from 3,3 only "a" fits in the 3 × 3 data cells. A wider selection cuts the paste
  // to its own bounds. A selection on the title cell 0,0 starts the paste at 1,1.
  const Case cases[] = {
      {"two lines", "a\tb\r\nc\td\r\n", {1, 1, 1, 1}, {{"a", "b", ""}, {"c", "d", ""}, {"", "", ""}}},
      {"last line without CR LF",
       "a\tb\r\nc\td",
       {1, 1, 1, 1},
       {{"a", "b", ""}, {"c", "d", ""}, {"", "", ""}}},
      {"line feeds alone", "a\tb\nc\td\n", {1, 1, 1, 1}, {{"a", "b", ""}, {"c", "d", ""}, {"", "", ""}}},
      {"one field without TAB", "x", {2, 2, 2, 2}, {{"", "", ""}, {"", "x", ""}, {"", "", ""}}},
      {"short line leaves the rest",
       "a\tb\tc\r\nd\r\n",
       {1, 1, 1, 1},
       {{"a", "b", "c"}, {"d", "", ""}, {"", "", ""}}},
      {"cut to the grid",
       "a\tb\tc\r\nd\te\tf\r\n",
       {3, 3, 3, 3},
       {{"", "", ""}, {"", "", ""}, {"", "", "a"}}},
      {"cut to the selection",
       "a\tb\tc\r\nd\te\tf\r\n",
       {1, 1, 2, 1},
       {{"a", "b", ""}, {"", "", ""}, {"", "", ""}}},
      {"titles are never written", "a\tb\r\n", {0, 0, 0, 0}, {{"a", "b", ""}, {"", "", ""}, {"", "", ""}}},
      {"empty clipboard", "", {1, 1, 1, 1}, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4 × 4 means a title row and column plus 3 × 3 data cells.
    TableDocument doc(4, 4);
    PasteIntoTable(doc, c.selection, SplitPasteText(c.text));
    EXPECT_EQ(Texts(doc), c.expected);
    // The title cells stay empty whatever the selection.
    EXPECT_EQ(doc.Cell(0, 0).foreText, "");
    EXPECT_EQ(doc.Cell(1, 0).foreText, "");
  }
}

TEST(TableEditor, MergeSplitAndColumnRowEditingKeepBlocksWhole) {
  TableDocument doc(5, 4);
  // "M" in the block's top-left cell is followed through every edit below.
  doc.Cell(1, 1).foreText = "M";
  // A selection that cuts a block is grown to hold it.
  EXPECT_EQ(MergeCells(doc, {1, 1, 2, 1}), (TableRange{1, 1, 2, 1}));
  // The selection 2,1–3,2 overlaps the block 1,1–2,1, so it grows left to 1,1–3,2.
  EXPECT_EQ(MergeCells(doc, {2, 1, 3, 2}), (TableRange{1, 1, 3, 2}));
  EXPECT_EQ(MergeBlockOf(doc, 3, 2), (TableRange{1, 1, 3, 2}));

  // A column inserted inside the block widens it; one before it moves it.
  InsertTableCols(doc, 2, 1);
  EXPECT_EQ(doc.ColCount(), 6);
  // A column inserted at 2, inside columns 1–3, pushes the block's right edge from 3 to 4.
  EXPECT_EQ(MergeBlockOf(doc, 2, 1), (TableRange{1, 1, 4, 2}));
  // The inserted column takes the default width.
  EXPECT_EQ(doc.ColWidth(2), doc.DefaultColWidth());
  // Two rows inserted at row 1 move the block from rows 1–2 to rows 3–4. Its text moves with it,
  // and the new cell 1,1 stands alone.
  InsertTableRows(doc, 1, 2);
  EXPECT_EQ(MergeBlockOf(doc, 1, 3), (TableRange{1, 3, 4, 4}));
  EXPECT_EQ(doc.Cell(1, 3).foreText, "M");
  EXPECT_EQ(MergeBlockOf(doc, 1, 1), (TableRange{1, 1, 1, 1}));

  // Deleting shrinks it; deleting every data row is refused.
  EXPECT_TRUE(DeleteTableCols(doc, 2, 3));
  EXPECT_EQ(doc.ColCount(), 4);
  EXPECT_EQ(MergeBlockOf(doc, 2, 4), (TableRange{1, 3, 2, 4}));
  // Deleting the two inserted rows brings the block back to rows 1–2.
  EXPECT_TRUE(DeleteTableRows(doc, 1, 2));
  EXPECT_EQ(MergeBlockOf(doc, 1, 1), (TableRange{1, 1, 2, 2}));
  EXPECT_EQ(doc.Cell(1, 1).foreText, "M");
  // The range 0 through RowCount - 1 covers every row, so the call returns false and the count
  // stays 4.
  EXPECT_FALSE(DeleteTableRows(doc, 0, doc.RowCount() - 1));
  EXPECT_EQ(doc.RowCount(), 4);

  // Splitting one cell of the block 1,1–2,2 breaks the whole block into single cells.
  SplitCells(doc, {2, 2, 2, 2});
  for (int c = 1; c <= 2; ++c)
    for (int r = 1; r <= 2; ++r) EXPECT_TRUE(MergeBlockOf(doc, c, r).IsSingleCell());
  // The layout takes the edited table.
  EXPECT_GE(TablePageCount(doc), 1);
}

// Every cell names a block inside the grid that holds it, and every cell in
// that block names the same block.
::testing::AssertionResult BlocksWhole(const TableDocument& doc) {
  // Title cells are checked too. The loop stops at the first cell that breaks the rule and reports
  // it.
  for (int c = 0; c < doc.ColCount(); ++c) {
    for (int r = 0; r < doc.RowCount(); ++r) {
      const TableCell& cell = doc.Cell(c, r);
      const TableRange b{cell.MergeLeft(), cell.MergeTop(), cell.MergeRight(), cell.MergeBottom()};
      // A block fails if it reaches past the grid on any side or does not contain the cell that
      // names it.
      if (b.left < 0 || b.top < 0 || b.right >= doc.ColCount() || b.bottom >= doc.RowCount() ||
          !b.Contains(c, r))
        return ::testing::AssertionFailure() << "cell " << c << "," << r << " names a block off the grid";
      // MergeBlockOf must return this same block for every cell inside it.
      for (int x = b.left; x <= b.right; ++x)
        for (int y = b.top; y <= b.bottom; ++y)
          if (!(MergeBlockOf(doc, x, y) == b))
            return ::testing::AssertionFailure()
                   << "cell " << x << "," << y << " is not in the block of " << c << "," << r;
    }
  }
  return ::testing::AssertionSuccess();
}

// Lowering the column or row count cuts a block to the grid; raising it
// again adds cells that each stand alone.
TEST(TableEditor, AResizeLeavesOnlyWholeBlocksCutToTheGrid) {
  struct Case {
    const char* name;
    TableRange merged;
    bool cols;
    int lowered, raised;  // counts, the title column or row included
    TableRange cut;       // the block after lowering (and after raising)
  };
  // In the first case, the block at columns 2–4 of row 1 is lowered to 3 columns (title plus data
  // 1–2) and is cut to 2,1. Raising to 5 then adds columns 3 and 4 as single cells, and the block
  // stays cut.
  const Case cases[] = {
      {"columns: the block cut to one cell", {2, 1, 4, 1}, true, 3, 5, {2, 1, 2, 1}},
      {"columns: the block cut to two", {1, 1, 3, 2}, true, 3, 6, {1, 1, 2, 2}},
      {"rows: the block cut to one cell", {1, 2, 1, 4}, false, 3, 6, {1, 2, 1, 2}},
      {"rows: the block cut to two", {1, 1, 2, 3}, false, 3, 5, {1, 1, 2, 2}},
      {"a block inside the grid stays", {1, 1, 2, 2}, true, 4, 5, {1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableDocument doc(5, 5);
    MergeCells(doc, c.merged);
    doc.Cell(c.merged.left, c.merged.top).foreText = "M";
    // One lambda serves both kinds of case, choosing SetColCount or SetRowCount.
    auto resize = [&](int n) { c.cols ? doc.SetColCount(n) : doc.SetRowCount(n); };
    resize(c.lowered);
    EXPECT_TRUE(BlocksWhole(doc));
    EXPECT_EQ(MergeBlockOf(doc, c.merged.left, c.merged.top), c.cut);
    resize(c.raised);
    EXPECT_TRUE(BlocksWhole(doc));
    EXPECT_EQ(MergeBlockOf(doc, c.merged.left, c.merged.top), c.cut);
    EXPECT_EQ(doc.Cell(c.merged.left, c.merged.top).foreText, "M");
    // Each index from the lowered count up to the raised count is a newly added column or row, and
    // its cell must stand alone.
    for (int i = c.lowered; i < c.raised; ++i) {
      const int col = c.cols ? i : c.merged.left, row = c.cols ? c.merged.top : i;
      EXPECT_TRUE(MergeBlockOf(doc, col, row).IsSingleCell()) << col << "," << row;
    }
  }

  // A file saved with a block that reached past the grid (cell 2,1 naming
  // 2,1 to 4,1 in a grid of 3 columns) does not revive it when the grid
  // grows, nor does a block some of whose cells name another.
  TableDocument doc(3, 3);
  doc.Cell(2, 1).SetMerge(2, 1, 4, 1);
  doc.SetColCount(5);
  EXPECT_TRUE(BlocksWhole(doc));
  EXPECT_TRUE(MergeBlockOf(doc, 2, 1).IsSingleCell());
  doc.Cell(1, 1).SetMerge(1, 1, 2, 2);
  doc.Cell(2, 1).SetMerge(1, 1, 2, 2);
  // Cell 2,2 does not name the block, so the block is not whole. After SetRowCount, 1,1 stands
  // alone.
  doc.Cell(1, 2).SetMerge(1, 1, 2, 2);  // 2,2 stands alone
  doc.SetRowCount(4);
  EXPECT_TRUE(BlocksWhole(doc));
  EXPECT_TRUE(MergeBlockOf(doc, 1, 1).IsSingleCell());
}

class TableEditorFiles : public TempProgramFolderTest {};

TEST_F(TableEditorFiles, FormattingSurvivesSaveAndLoadByteForByte) {
  // The session is 256 wide with a 256 × 64 area, and the same sizes are used to load it back
  // below.
  TableSession s(256, 256, 64);
  TableDocument& doc = s.Document();
  // The first field is pasted as raw GBK bytes and must come back as the same bytes.
  PasteIntoTable(doc, {1, 1, 1, 1}, SplitPasteText("\xB1\xED\tB\r\nC\tD"));
  MergeCells(doc, {1, 2, 2, 2});
  doc.Cell(1, 1).SetAlignment(taLeft);
  doc.Cell(2, 1).SetFontStyle(3);
  // Item 2 is green and item 3 is yellow, which is what the loaded cells are checked against.
  doc.Cell(2, 1).SetFontColor(TableColourOfItem(2));
  doc.Cell(1, 2).SetBackground(TableColourOfItem(3));
  doc.Cell(1, 2).SetFontSize(12);
  doc.Cell(1, 2).fontName = "Arial";
  doc.SetClientLineColor(kTableGreen);
  // The page margins 4, 1, 6, 1 are set here and compared after loading.
  s.SetPageGeometry(256, 64, {4, 1, 6, 1}, 2);

  const auto path = Dir() / "t.bls";
  s.SaveTableFile(path);
  TableSession again(256, 256, 64);
  again.LoadTableFile(path);
  const TableDocument& back = again.Document();
  EXPECT_EQ(back.Cell(1, 1).foreText, "\xB1\xED");
  EXPECT_EQ(back.Cell(1, 1).Alignment(), taLeft);
  EXPECT_EQ(back.Cell(2, 1).FontStyle(), 3);
  EXPECT_EQ(back.Cell(2, 1).FontColor(), kTableGreen);
  EXPECT_EQ(back.Cell(1, 2).Background(), kTableYellow);
  EXPECT_EQ(back.Cell(1, 2).FontSize(), 12);
  EXPECT_EQ(back.Cell(1, 2).fontName, "Arial");
  EXPECT_EQ(MergeBlockOf(back, 2, 2), (TableRange{1, 2, 2, 2}));
  EXPECT_EQ(back.ClientLineColor(), kTableGreen);
  EXPECT_EQ((back.Margins()), (std::array<std::int32_t, 4>{4, 1, 6, 1}));
  // Saved again, the file is the same bytes.
  again.SaveTableFile(Dir() / "u.bls");
  EXPECT_EQ(ReadFile("u.bls"), ReadFile("t.bls"));
}

TEST(TableEditor, SavedNamesEndInBls) {
  // An existing ".bls" ending is kept whatever its case. "a.bl" and a bare "bls" get ".bls"
  // appended.
  EXPECT_EQ(BlsFileName("table"), "table.bls");
  EXPECT_EQ(BlsFileName("Table.BLS"), "Table.BLS");
  EXPECT_EQ(BlsFileName("/d/表格1-1.bls"), "/d/表格1-1.bls");
  EXPECT_EQ(BlsFileName("a.bl"), "a.bl.bls");
  EXPECT_EQ(BlsFileName("bls"), "bls.bls");
}

TEST(TableEditor, ColourItemsMapBothWays) {
  const std::uint32_t colours[] = {kTableBlack, kTableRed, kTableGreen, kTableYellow};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(TableColourOfItem(i), colours[i]);
    EXPECT_EQ(TableItemOfColour(colours[i]), i);
  }
  // An item outside 0–3, such as -1, gives black. An unknown colour gives item 0.
  EXPECT_EQ(TableColourOfItem(-1), kTableBlack);
  EXPECT_EQ(TableItemOfColour(0x20000000), 0);
}

TEST(TableEditor, PropertiesAreCheckedBeforeAnythingApplies) {
  struct Case {
    std::string rows, cols;
    std::array<std::string, 4> margins;
    int item;
    bool accepted;
    std::uint32_t colour;
  };
  // Row and column counts from 1 to 256 are accepted. Empty, 0, 257, a number too large for an
  // int, a negative count and a non-numeric margin are all rejected. Item 7 is accepted and gives
  // red.
  const Case cases[] = {
      {"6", "4", {"4", "1", "6", "1"}, 1, true, kTableRed},
      {"1", "1", {"0", "0", "0", "0"}, 0, true, kTableBlack},
      {"256", "256", {"1", "1", "1", "1"}, 3, true, kTableYellow},
      {"6", "4", {"1", "1", "1", "1"}, 7, true, kTableRed},
      {"", "4", {"1", "1", "1", "1"}, 1, false, 0},
      {"6", "", {"1", "1", "1", "1"}, 1, false, 0},
      {"0", "4", {"1", "1", "1", "1"}, 1, false, 0},
      {"6", "0", {"1", "1", "1", "1"}, 1, false, 0},
      {"257", "4", {"1", "1", "1", "1"}, 1, false, 0},
      {"99999999999", "4", {"1", "1", "1", "1"}, 1, false, 0},
      {"6", "-1", {"1", "1", "1", "1"}, 1, false, 0},
      {"6", "4", {"1", "x", "1", "1"}, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows + "/" + c.cols);
    const TablePropsCheck check = CheckTableProps({c.rows, c.cols, c.margins, c.item});
    // Acceptance is asserted first, so props is dereferenced only when present.
    ASSERT_EQ(check.props.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(check.props->rows, std::stoi(c.rows));
      EXPECT_EQ(check.props->lineColour, c.colour);
      EXPECT_EQ(check.props->margins[0], std::stoi(c.margins[0]));
    } else {
      // A rejected input must come with a message.
      EXPECT_FALSE(check.message.empty());
    }
  }
}
