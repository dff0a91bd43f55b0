/*
 * Tests for reading and writing table files. They check the byte layout of a new 5 × 7 table at
 * fixed offsets, a byte-for-byte round trip of a hand-built fixture, and edits kept through
 * SaveTableDocument and LoadTableDocument. They also check that every kind of damage is refused
 * with its own message, and that a TableSession load that fails leaves the table in hand
 * unchanged. The offset constants below are shared by the layout test and the damage cases.
 */
#include "tools/table_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/gbk.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"
#include "tools/table_session.h"

namespace {

// GBK bytes of the font name that a new cell starts with, compared against the raw fontName of a
// grown cell.
const std::string kSongTi = Utf8ToGbk("宋体");

// Reads the whole fixture file as bytes. A file that does not open gives empty bytes, which the
// size assertion in the round-trip test catches.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TV_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Offsets in the file of a new 5 × 7 table.
constexpr std::size_t kPropsMarker = 15569 + 103 + 4 + 4;     // 15,680
// One marker byte, then five int32 column widths (5 × 4 = 20 bytes), the first of which is 40.
constexpr std::size_t kWidthsMarker = kPropsMarker + 1 + 20;  // 15,701
// The marker at kPageInfo - 1 closes the row flags; the int32 28 bytes before it is 1 in a new
// table.
constexpr std::size_t kPageInfo = 15802;
// The page settings take 288 bytes before the common stream starts.
constexpr std::size_t kCommon = kPageInfo + 288;                               // 16,090
constexpr std::size_t kFirstHeaderMarker = kCommon + 344;                      // 16,434
// Six page-header entries of 22 bytes and thirteen title entries of 26 bytes: 16,434 + 132 + 338 =
// 16,904. These counts match HeaderEntries() and TitleEntries() in the round-trip test.
constexpr std::size_t kPageEndMarker = kFirstHeaderMarker + 6 * 22 + 13 * 26;  // 16,904
// Cells follow the page end marker directly.
constexpr std::size_t kFirstCell = kPageEndMarker + 1;                         // 16,905
constexpr std::size_t kDefaultSize = 20160;

}  // namespace

TEST(TableFile, NewTableLayoutOffsetsAndSizes) {
  const TableDocument doc(5, 7);
  const Bytes b = doc.Serialize();
  ASSERT_EQ(b.size(), kDefaultSize);
  // Thirty banner characters and the $1A byte make up the 31 compared bytes.
  EXPECT_EQ(StringOf(std::span(b).first(31)), std::string("Discovery EasyGrid Version 1.1\x1A"));
  // The title block repeats the banner, then zeros.
  EXPECT_EQ(StringOf(std::span(b).subspan(15296, 31)), StringOf(std::span(b).first(31)));
  EXPECT_EQ(b[15568], 0xFF);
  // Column count, then row count, as little-endian int32 right after the 0xFF at 15568.
  EXPECT_EQ(GetI32LE(b, 15569), 5);
  EXPECT_EQ(GetI32LE(b, 15573), 7);
  // The font name's stored length: two GBK characters of two bytes each.
  EXPECT_EQ(GetI32LE(b, 15569 + 103), 4);  // "宋体"
  EXPECT_EQ(b[kPropsMarker], 0xFF);
  EXPECT_EQ(GetI32LE(b, kPropsMarker + 1), 40);  // column 0 width: DefaultColWidth
  EXPECT_EQ(b[kWidthsMarker], 0xFF);
  // Row flags end just before the page settings.
  EXPECT_EQ(b[kPageInfo - 1], 0xFF);
  EXPECT_EQ(GetI32LE(b, kPageInfo - 1 - 28), 1);
  // Page settings of a new grid, then the 815-byte common stream.
  EXPECT_EQ(b[kPageInfo + 0], 1);
  EXPECT_EQ(b[kPageInfo + 3], 1);
  EXPECT_EQ(b[kPageInfo + 8], 1);
  EXPECT_EQ(GbkToUtf8(StringOf(std::span(b).subspan(kPageInfo + 11, b[kPageInfo + 10]))), "  承前页  ");
  EXPECT_EQ(GetI32LE(b, kCommon + 10), 9999);
  EXPECT_EQ(GetI32LE(b, kCommon + 18), 256);
  EXPECT_EQ(GetI32LE(b, kCommon + 22), 128);
  EXPECT_EQ(GetI32LE(b, kCommon + 42), 100);
  // Checks the constants themselves: 16,905 − 16,090 = 815.
  EXPECT_EQ(kFirstCell - kCommon, 815u);
  EXPECT_EQ(b[kFirstHeaderMarker], 0xFF);
  EXPECT_EQ(GetI32LE(b, kFirstHeaderMarker + 1), 9);
  EXPECT_EQ(b[kPageEndMarker], 0xFF);
  // A cell block with empty texts and "宋体": 88 + 4 bytes, then a marker.
  EXPECT_EQ(GetI32LE(b, kFirstCell), 92);
  EXPECT_EQ(b[kFirstCell + 92], 0xFF);
  // At offset 6 from the cell start is the merge block's left, at offset 10 its top. Cell (0, 1)
  // is the second cell stored, so rows run fastest within a column.
  EXPECT_EQ(GetI32LE(b, kFirstCell + 4 + 2), 0);       // merge block of cell (0, 0)
  EXPECT_EQ(GetI32LE(b, kFirstCell + 93 + 4 + 6), 1);  // cell (0, 1): top row 1
  EXPECT_EQ(b.back(), 0xFF);

  TableDocument empty(5, 7);
  empty.Cell(1, 1).fontName.clear();
  const Bytes e = empty.Serialize();
  // Column 0 holds 7 cells and (1, 0) is the eighth, so (1, 1) starts 8 × 93 bytes in. Without its
  // font name its block is 88 bytes.
  EXPECT_EQ(GetI32LE(e, kFirstCell + 93 + 93 + 93 + 93 + 93 + 93 + 93 + 93), 88);  // column 1, row 1
}

TEST(TableFile, HandBuiltFixtureRoundTripsByteForByte) {
  const Bytes original = ReadFixture("hand_built.bls");
  // Guards against a missing fixture before any offset is read.
  ASSERT_GT(original.size(), 15569u);
  const TableDocument doc = TableDocument::Parse(original);
  EXPECT_EQ(doc.ColCount(), 3);
  EXPECT_EQ(doc.RowCount(), 4);
  EXPECT_EQ((doc.Margins()), (std::array<std::int32_t, 4>{2, 3, 4, 5}));
  EXPECT_EQ(doc.ColWidth(2), 70);
  EXPECT_EQ(doc.RowHeight(1), 30);
  EXPECT_EQ(doc.PageWidth(), 128);
  EXPECT_EQ(doc.PageOrder(), 0);
  EXPECT_EQ(GbkToUtf8(doc.Cell(1, 1).DisplayText()), "甲");
  EXPECT_EQ(doc.Cell(2, 2).MergeLeft(), 1);
  EXPECT_EQ(doc.Cell(2, 2).MergeBottom(), 2);
  EXPECT_EQ(doc.Cell(1, 1).Background(), 0x00FF00u);
  // Fore-text flag 0: the back text shows although a fore text is stored.
  EXPECT_EQ(doc.Cell(2, 3).foreText, "x");
  EXPECT_EQ(GbkToUtf8(doc.Cell(2, 3).DisplayText()), "乙");
  EXPECT_EQ(doc.Cell(1, 3).tail, (Bytes{1, 2, 3}));
  EXPECT_EQ(doc.HeaderEntries().size(), 6u);
  EXPECT_EQ(doc.TitleEntries().size(), 13u);

  const Bytes written = doc.Serialize();
  // Serialize must give back every byte, including the tail bytes and header entries not modelled
  // by the getters. Parsing the written bytes again must do the same.
  EXPECT_EQ(written, original);
  EXPECT_EQ(TableDocument::Parse(written).Serialize(), original);
}

TEST(TableFile, EditsSurviveSaveAndLoad) {
  TempDir dir;
  // Built at 4 × 3 on a 128 × 32 page and then grown, so column 5 and row 4 are new cells that
  // still take edits.
  TableDocument doc(4, 3, 128, 32);
  doc.SetColCount(6);
  doc.SetRowCount(5);
  doc.SetColWidth(3, 33);
  doc.SetRowHeight(4, 9);
  TableCell& c = doc.Cell(5, 4);
  c.foreText = Utf8ToGbk("温度");
  // The merge block spans (4, 3) to (5, 4); MergeLeft() of (5, 4) reads back 4.
  c.SetMerge(4, 3, 5, 4);
  c.SetBackground(kTableYellow);
  c.SetFontColor(kTableGreen);
  c.SetFontSize(12);
  c.SetFontStyle(3);
  c.SetAlignment(taRight);
  c.fontName = Utf8ToGbk("黑体");
  const auto path = dir.Path() / "表格1-1.bls";
  SaveTableDocument(doc, path);
  // The save went through a temporary file that is gone now.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  // A folder that does not exist makes the save throw IoError rather than write elsewhere.
  EXPECT_THROW(SaveTableDocument(doc, dir.Path() / "missing" / "x.bls"), IoError);

  const TableDocument back = LoadTableDocument(path);
  // Comparing the whole serialized bytes covers every field, not only the ones checked one by one
  // below.
  EXPECT_EQ(back.Serialize(), doc.Serialize());
  EXPECT_EQ(back.ColCount(), 6);
  EXPECT_EQ(back.RowCount(), 5);
  EXPECT_EQ(back.ColWidth(3), 33);
  EXPECT_EQ(back.ColWidth(5), 40);  // a new column gets the default width
  EXPECT_EQ(back.RowHeight(4), 9);
  const TableCell& b = back.Cell(5, 4);
  EXPECT_EQ(GbkToUtf8(b.foreText), "温度");
  EXPECT_EQ(b.MergeLeft(), 4);
  EXPECT_EQ(b.Background(), kTableYellow);
  EXPECT_EQ(b.FontColor(), kTableGreen);
  EXPECT_EQ(b.FontStyle(), 3);
  EXPECT_EQ(b.Alignment(), taRight);
  EXPECT_EQ(GbkToUtf8(b.fontName), "黑体");
  // A new cell is its own merge block with the grid's defaults.
  EXPECT_EQ(back.Cell(5, 1).MergeLeft(), 5);
  EXPECT_EQ(back.Cell(5, 1).Alignment(), taCenter);
  EXPECT_EQ(back.Cell(5, 1).fontName, kSongTi);
}

// Every refusal, and that a refused file never replaces the table in hand.
TEST(TableFile, DamagedFilesAreRefusedAndChangeNothing) {
  const Bytes good = TableDocument(5, 7).Serialize();
  ASSERT_EQ(good.size(), kDefaultSize);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // Each factory returns a damage step bound to its offset and value, so a case is written as one
  // expression.
  auto setByte = [](std::size_t at, std::uint8_t v) { return [=](Bytes& b) { b[at] = v; }; };
  auto setI32 = [](std::size_t at, std::int32_t v) { return [=](Bytes& b) { PutI32LE(b, at, v); }; };
  auto cut = [](std::size_t size) { return [=](Bytes& b) { b.resize(size); }; };
  // Banner faults, an empty file included, give kTableNotTableFile. Markers within the page
  // headers and title lines give kTablePageInfoDamaged. Every other fault, cuts inside the page
  // headers included, gives kTableDamaged.
  const std::vector<Case> cases = {
      {"banner differs in one character", setByte(10, 'e'), kTableNotTableFile},
      {"banner without $1A", setByte(30, 0), kTableNotTableFile},
      {"cut inside the banner", cut(20), kTableNotTableFile},
      {"empty file", cut(0), kTableNotTableFile},
      {"marker after the margins", setByte(15568, 0), kTableDamaged},
      {"marker after the grid properties", setByte(kPropsMarker, 0xFE), kTableDamaged},
      {"marker after the column widths", setByte(kWidthsMarker, 0), kTableDamaged},
      {"marker after the row flags", setByte(kPageInfo - 1, 0), kTableDamaged},
      {"marker before the first page header", setByte(kFirstHeaderMarker, 0), kTablePageInfoDamaged},
      {"marker before a title line", setByte(kFirstHeaderMarker + 6 * 22 + 26, 0), kTablePageInfoDamaged},
      {"marker ending the page settings", setByte(kPageEndMarker, 0), kTablePageInfoDamaged},
      {"marker after a cell", setByte(kFirstCell + 92, 0), kTableDamaged},
      {"marker after the last cell", setByte(kDefaultSize - 1, 0), kTableDamaged},
      {"cut inside the header block", cut(9000), kTableDamaged},
      {"cut inside the grid properties", cut(15600), kTableDamaged},
      {"cut inside the extents", cut(15750), kTableDamaged},
      {"cut inside the page settings", cut(16200), kTableDamaged},
      {"cut inside a page header", cut(kFirstHeaderMarker + 10), kTableDamaged},
      {"cut inside the cells", cut(18000), kTableDamaged},
      {"last marker missing", cut(kDefaultSize - 1), kTableDamaged},
      {"block length below 88", setI32(kFirstCell, 87), kTableDamaged},
      {"block length 0", setI32(kFirstCell, 0), kTableDamaged},
      {"block length negative", setI32(kFirstCell, -5), kTableDamaged},
      {"block length past the end", setI32(kFirstCell, 1 << 20), kTableDamaged},
      {"block length of exactly the rest", setI32(kFirstCell, kDefaultSize - kFirstCell), kTableDamaged},
      {"font name longer than its block", setI32(kFirstCell + 76, 100), kTableDamaged},
      {"fore text length negative", setI32(kFirstCell + 84, -1), kTableDamaged},
      {"huge column count", setI32(15569, 0x7FFFFFFF), kTableDamaged},
      {"huge row count", setI32(15573, 0x40000000), kTableDamaged},
      {"column count 0", setI32(15569, 0), kTableDamaged},
      {"negative column count", setI32(15569, -3), kTableDamaged},
      {"negative row count", setI32(15573, -1), kTableDamaged},
      {"one more row than stored", setI32(15573, 8), kTableDamaged},
      {"default font name past the end", setI32(15569 + 103, 0x10000000), kTableDamaged},
      {"default font name negative", setI32(15569 + 103, -4), kTableDamaged},
      {"header face length past the end", setI32(kFirstHeaderMarker + 10, 1 << 24), kTableDamaged},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so one case's damage never carries into the next.
    Bytes bad = good;
    c.damage(bad);
    try {
      TableDocument::Parse(bad);
      // Reached only when Parse returns, which means the damage was not detected.
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Through the editor's load: the table in hand stays as it was.
    const auto path = dir.Path() / "bad.bls";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    }
    // The cell text "keep" makes a document replaced or reset by a failed load differ from the
    // bytes taken before.
    TableSession session(256, 128, 32);
    session.Document().Cell(1, 1).foreText = "keep";
    const Bytes before = session.Document().Serialize();
    EXPECT_THROW(session.LoadTableFile(path), IoError);
    // A refused file must leave the session's document byte-for-byte as it was.
    EXPECT_EQ(session.Document().Serialize(), before);
  }
}

TEST(TableFile, MissingFileIsAnErrorNamingIt) {
  TempDir dir;
  TableSession session;
  try {
    session.LoadTableFile(dir.Path() / "none.bls");
    ADD_FAILURE();
  } catch (const IoError& e) {
    // The message must contain the file's name, so the user can tell which file was missing.
    EXPECT_NE(std::string(e.what()).find("none.bls"), std::string::npos);
  }
}
