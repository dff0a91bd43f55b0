/*
 * Tests the glyph matrix helpers: file and cell sizes per font size, the glyph set's order and
 * widths, packing canvas pixels into cell bytes, and writing the glyph file whole. A cell is a
 * width byte, a height byte, then rows of bits with 0 for a lit pixel.
 */
#include "tools/glyph_matrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/page_codec.h"
#include "support/temp_program_folder.h"

namespace {
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}
}  // namespace

TEST(GlyphSet, FileSizesPerFontSize) {
  EXPECT_EQ(GlyphFileSize(12), 1348u);
  EXPECT_EQ(GlyphFileSize(18), 3348u);
  EXPECT_EQ(GlyphFileSize(24), 5140u);
  EXPECT_EQ(GlyphFileSize(48), 20308u);
  EXPECT_EQ(GlyphFileSize(36), 0u);
  EXPECT_FALSE(GlyphSizesFor(36));
  EXPECT_EQ(GlyphFileName(24), "Code-24");
  const auto s18 = *GlyphSizesFor(18);
  // A cell is 2 header bytes plus width × height / 8: at size 18, 16 × 24 gives 50 and 64 × 24
  // gives 194.
  EXPECT_EQ(GlyphCellSize(s18.narrow, s18.height), 50u);
  EXPECT_EQ(GlyphCellSize(s18.fourNarrow, s18.height), 194u);
  EXPECT_EQ(GlyphLetterStep(12), 0);
  EXPECT_EQ(GlyphLetterStep(24), 16);
  EXPECT_EQ(GlyphLetterStep(48), 32);
}

TEST(GlyphSet, OrderAndWidths) {
  const auto& set = GlyphSet();
  EXPECT_STREQ(set[0].text, "0");
  EXPECT_STREQ(set[16].text, "日");
  EXPECT_STREQ(set[19].text, "日");
  EXPECT_STREQ(set[33].text, "℃");
  EXPECT_EQ(set[33].width, GlyphWidth::Wide);
  EXPECT_STREQ(set[34].text, "");
  EXPECT_EQ(set[36].width, GlyphWidth::FourNarrow);
  EXPECT_TRUE(set[41].word);
}

TEST(GlyphPacking, LitExactlyWhenRedReachesHalf) {
  // These four cases read as a red bit worth 2 and a green bit worth 1, each set from 128 up:
  // (127,127,255) gives 0 and (128,128,128) gives 3.
  EXPECT_EQ(GlyphColourCode(Rgb(200, 0, 0)), 2);
  EXPECT_EQ(GlyphColourCode(Rgb(100, 255, 0)), 1);
  EXPECT_EQ(GlyphColourCode(Rgb(128, 128, 128)), 3);
  EXPECT_EQ(GlyphColourCode(Rgb(127, 127, 255)), 0);
  // One row of 16 pixels: lit (200,0,0) at x 0, (128,128,128) at x 9; green
  // (100,255,0) at x 1 and black elsewhere stay dark.
  std::vector<std::uint32_t> px(16, Rgb(0, 0, 0));
  px[0] = Rgb(200, 0, 0);
  px[1] = Rgb(100, 255, 0);
  px[9] = Rgb(128, 128, 128);
  // Yellow at x 15 is lit too, since its red reaches half, and that clears the last bit of 0xBE
  // (1011 1110).
  px[15] = Rgb(255, 255, 0);
  const GlyphCanvas canvas{px.data(), 16, 1, 16};
  const Bytes cell = GlyphCellBytes(16, 1, canvas);
  EXPECT_EQ(cell, (Bytes{16, 1, 0x7F, 0xBE}));
  EXPECT_EQ(PackOnePlane(0x0000), 0xFF);
  EXPECT_EQ(PackOnePlane(0x8000), 0x7F);  // the leftmost pixel's red bit
  EXPECT_EQ(PackOnePlane(0x4000), 0xFF);  // green alone is dark
}

TEST(GlyphPacking, DarkCellGivesRowsOfFF) {
  // The 8 pixels past the 32 × 64 cell are never read; the cell is 2 + 32 × 64 / 8 = 258 bytes.
  std::vector<std::uint32_t> px(32 * 64 + 8, Rgb(0, 0, 0));
  const GlyphCanvas canvas{px.data(), 32, 64, 32};
  const Bytes cell = GlyphCellBytes(32, 64, canvas);
  ASSERT_EQ(cell.size(), 258u);
  EXPECT_EQ(cell[0], 32);
  EXPECT_EQ(cell[1], 64);
  for (std::size_t i = 2; i < cell.size(); ++i) ASSERT_EQ(cell[i], 0xFF) << i;
}

TEST(GlyphPacking, RowsFollowTheCanvasStride) {
  // A 8 x 2 cell inside a wider canvas: only the cell's pixels count.
  std::vector<std::uint32_t> px(2 * 10, Rgb(255, 0, 0));
  // Row one's eight cell pixels are dark and its two extra pixels red; row two is all red, so the
  // rows pack to 0xFF and 0x00.
  for (int x = 0; x < 8; ++x) px[static_cast<std::size_t>(x)] = Rgb(0, 0, 0);
  const GlyphCanvas canvas{px.data(), 10, 2, 10};
  EXPECT_EQ(GlyphCellBytes(8, 2, canvas), (Bytes{8, 2, 0xFF, 0x00}));
}

class GlyphFileTest : public TempProgramFolderTest {};

TEST_F(GlyphFileTest, WritesCodeFileWhole) {
  // A longer file is planted first, so the check shows the write replaces it rather than only
  // overwriting its start.
  WriteFile("code-12", Bytes(5000, 1));
  WriteGlyphFile(folder_, 12, Bytes{8, 16, 0xFF});
  EXPECT_EQ(ReadFile("code-12"), (Bytes{8, 16, 0xFF}));
}
