/*
 * Holds the fixed 42-cell glyph set and the pixel sizes of its cells at the four supported font
 * sizes, and turns a rendered canvas into the bytes of one cell. GlyphSizesFor gives the
 * dimensions a renderer draws at. CanvasToMatrixBytes packs that drawing at two bits per pixel
 * into one byte per eight pixels, and GlyphCellBytes puts the width and height in front. The cells
 * are joined in GlyphSet order and handed to WriteGlyphFile, and GlyphFileSize predicts the length
 * of that join from the same table.
 */
#include "tools/glyph_matrix.h"

#include "editor/page_codec.h"
#include "platform/work_folder.h"

namespace {
using enum GlyphWidth;
// clang-format off
constexpr std::array<GlyphCellDef, kGlyphCells> kSet{{
  {"0", Narrow, false}, {"1", Narrow, false}, {"2", Narrow, false}, {"3", Narrow, false}, {"4", Narrow, false},
  {"5", Narrow, false}, {"6", Narrow, false}, {"7", Narrow, false}, {"8", Narrow, false}, {"9", Narrow, false},
  {"一", Wide, false}, {"二", Wide, false}, {"三", Wide, false}, {"四", Wide, false}, {"五", Wide, false},
  {"六", Wide, false}, {"日", Wide, false}, {"年", Wide, false}, {"月", Wide, false}, {"日", Wide, false},
  {"天", Wide, false}, {"星", Wide, false}, {"期", Wide, false}, {"周", Wide, false}, {"小", Wide, false},
  {"时", Wide, false}, {"分", Wide, false}, {"钟", Wide, false}, {"秒", Wide, false}, {"温", Wide, false},
  {"度", Wide, false},
  {"-", Narrow, false}, {":", Narrow, false}, {"℃", Wide, false}, {"", Narrow, false},
  {"Mon", ThreeNarrow, true}, {"Tues", FourNarrow, true}, {"Wed", ThreeNarrow, true}, {"Thu", ThreeNarrow, true},
  {"Fri", ThreeNarrow, true}, {"Sat", ThreeNarrow, true}, {"Sun", ThreeNarrow, true},
}};
// clang-format on
}  // namespace

const std::array<GlyphCellDef, kGlyphCells>& GlyphSet() {
  return kSet;
}

int GlyphSizes::WidthOf(GlyphWidth w) const {
  switch (w) {
    case Narrow: return narrow;
    case Wide: return wide;
    case ThreeNarrow: return threeNarrow;
    case FourNarrow: return fourNarrow;
  }
  // Reached only by a value outside the four enumerators, which then counts as narrow.
  return narrow;
}

std::optional<GlyphSizes> GlyphSizesFor(int fontSize) {
  switch (fontSize) {
    case 12: return GlyphSizes{16, 8, 16, 24, 32};
    case 18: return GlyphSizes{24, 16, 24, 48, 64};
    case 24: return GlyphSizes{32, 16, 32, 48, 64};
    case 48: return GlyphSizes{64, 32, 64, 96, 128};
    default: return std::nullopt;
  }
}

// The step equals the narrow width at 18, 24 and 48, so each letter of a word fills one narrow
// slot; 12 and unknown sizes give 0.
int GlyphLetterStep(int fontSize) {
  switch (fontSize) {
    case 18:
    case 24: return 16;
    case 48: return 32;
    default: return 0;
  }
}

std::string GlyphFileName(int fontSize) {
  return "Code-" + std::to_string(fontSize);
}

std::size_t GlyphCellSize(int width, int height) {
  return 2 + static_cast<std::size_t>(height) * static_cast<std::size_t>(width / 8);
}

// At size 12 the set has 13 narrow, 22 wide, 6 three-narrow and 1 four-narrow cells, so the file
// is 13*18 + 22*34 + 6*50 + 66 = 1348 bytes.
std::size_t GlyphFileSize(int fontSize) {
  const auto sizes = GlyphSizesFor(fontSize);
  if (!sizes) return 0;
  std::size_t total = 0;
  for (const auto& cell : kSet) total += GlyphCellSize(sizes->WidthOf(cell.width), sizes->height);
  return total;
}

// For example, 0xFFFF0000 gives 2 and 0xFFFFFF00 gives 3; alpha and blue are ignored.
int GlyphColourCode(std::uint32_t argb) {
  const bool red = ((argb >> 16) & 0xFF) >= 0x80;
  const bool green = ((argb >> 8) & 0xFF) >= 0x80;
  return (red ? 2 : 0) | (green ? 1 : 0);
}

void CanvasToMatrixBytes(int w, int h, std::span<std::uint8_t> dest, const GlyphCanvas& canvas) {
  const int perRow = w / 8;
  std::size_t at = 0;
  for (int y = 0; y < h; ++y) {
    for (int b = 0; b < perRow; ++b) {
      std::uint16_t word = 0;
      for (int j = 0; j < 8; ++j) {
        // Pixel 8b + 7 - j occupies bits 2j and 2j + 1.
        const int x = 8 * b + 7 - j;
        word |= static_cast<std::uint16_t>(GlyphColourCode(canvas.At(x, y)) << (2 * j));
      }
      // Each 16-bit word of eight 2-bit codes becomes one output byte. dest is filled row by row
      // with no gap, so it needs h * (w / 8) bytes, and the canvas must cover w x h pixels.
      dest[at++] = PackOnePlane(word);
    }
  }
}

Bytes GlyphCellBytes(int w, int h, const GlyphCanvas& canvas) {
  Bytes cell(GlyphCellSize(w, h));
  cell[0] = static_cast<std::uint8_t>(w);
  cell[1] = static_cast<std::uint8_t>(h);
  CanvasToMatrixBytes(w, h, std::span<std::uint8_t>(cell).subspan(2), canvas);
  return cell;
}

void WriteGlyphFile(const WorkFolder& folder, int fontSize, std::span<const std::uint8_t> cells) {
  folder.WriteWhole(GlyphFileName(fontSize), cells);
}
