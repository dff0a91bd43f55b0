/*
 * Checks the glyph files BuildFontMatrixFile writes for each font size: total size, cell headers,
 * repeated and blank cells, pure two-colour drawing, and agreement with cells made one at a time.
 * CellOffset sums the sizes of the cells before an index, so CellAt can slice any cell out of a
 * file.
 */
#include "tools/render/glyph_render.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"

namespace {
// Offset of cell `index` in a glyph file of `fontSize`.
std::size_t CellOffset(int fontSize, int index) {
  // Dereferenced without a check, so only font sizes that have glyphs may be passed.
  const auto sizes = *GlyphSizesFor(fontSize);
  std::size_t at = 0;
  // Each cell's width comes from its glyph's width class in the set.
  for (int i = 0; i < index; ++i)
    at += GlyphCellSize(sizes.WidthOf(GlyphSet()[static_cast<std::size_t>(i)].width), sizes.height);
  return at;
}
Bytes CellAt(const Bytes& file, int fontSize, int index) {
  const std::size_t from = CellOffset(fontSize, index), to = CellOffset(fontSize, index + 1);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
               file.begin() + static_cast<std::ptrdiff_t>(to));
}
}  // namespace

class GlyphRenderTest : public TempProgramFolderTest {};

TEST_F(GlyphRenderTest, GlyphFilesHaveTheirSizesAndCellHeaders) {
  struct Case {
    int size;
    std::size_t bytes;
    std::uint8_t narrowW, height, tuesW;
  };
  for (const Case& c : {Case{12, 1348, 8, 16, 32}, Case{18, 3348, 16, 24, 64}, Case{24, 5140, 16, 32, 64},
                        Case{48, 20308, 32, 64, 128}}) {
    SCOPED_TRACE(c.size);
    BuildFontMatrixFile(folder_, QStringLiteral("宋体"), c.size);
    const Bytes file = ReadFile(GlyphFileName(c.size));
    ASSERT_EQ(file.size(), c.bytes);
    EXPECT_EQ(file[0], c.narrowW);
    EXPECT_EQ(file[1], c.height);
    // Cell 0 is narrow, so cell 1 starts after its 2 header bytes and height × width / 8 bytes: 2
    // + 16 × 8 / 8 = 18 at size 12.
    const std::size_t digit = 2 + static_cast<std::size_t>(c.height) * c.narrowW / 8;
    EXPECT_EQ(CellOffset(c.size, 1), digit);
    EXPECT_EQ(file[digit], c.narrowW);
    // Cell 36 is four-narrow, and its width byte is four times the narrow width: 32, 64, 64 and
    // 128.
    const std::size_t tues = CellOffset(c.size, 36);
    EXPECT_EQ(file[tues], c.tuesW);
    EXPECT_EQ(file[tues + 1], c.height);
    // "日" is drawn twice, as cells 17 and 20, to the same bytes.
    EXPECT_EQ(CellAt(file, c.size, 16), CellAt(file, c.size, 19));
    // The blank cell is all dark; a digit lights something.
    const Bytes blank = CellAt(file, c.size, 34);
    for (std::size_t i = 2; i < blank.size(); ++i) ASSERT_EQ(blank[i], 0xFF);
    const Bytes one = CellAt(file, c.size, 1);
    // Passes when at least one byte after the header is not 0xFF, that is, some pixel is lit.
    EXPECT_NE(std::count(one.begin() + 2, one.end(), 0xFF), static_cast<std::ptrdiff_t>(one.size() - 2));
  }
}

TEST_F(GlyphRenderTest, CellsAreDrawnWithoutAntialiasing) {
  for (int index : {8, 27, 33, 36}) {
    const QImage image = RenderGlyphCell(index, QStringLiteral("宋体"), 24);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        // Alpha is masked off; each pixel must be exactly red or black.
        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
        ASSERT_TRUE(p == 0xFF0000 || p == 0x000000) << index << " " << x << "," << y;
      }
  }
}

TEST_F(GlyphRenderTest, CellsOneByOneMatchTheFile) {
  BuildFontMatrixFile(folder_, QStringLiteral("宋体"), 18);
  const Bytes file = ReadFile("Code-18");
  Bytes cells;
  // The cells joined in order must equal the file byte for byte, so the file holds nothing besides
  // its cells.
  for (int i = 0; i < kGlyphCells; ++i) {
    const Bytes cell = GlyphCellOf(i, QStringLiteral("宋体"), 18);
    cells.insert(cells.end(), cell.begin(), cell.end());
  }
  EXPECT_EQ(cells, file);
}

TEST_F(GlyphRenderTest, SizeWithoutGlyphsWritesNoFile) {
  // Size 36 has no glyph sizes: no file is written and a cell comes back empty.
  BuildFontMatrixFile(folder_, QStringLiteral("宋体"), 36);
  EXPECT_FALSE(FileExists("Code-36"));
  EXPECT_TRUE(GlyphCellOf(0, QStringLiteral("宋体"), 36).empty());
}
