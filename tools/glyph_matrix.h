#pragma once
// The glyph set the cards draw their clock and count-time areas with: 42
// cells, rendered from a font at one of four sizes and stored back to back
// as the glyph file Code-<size>. Each cell is [width, height] followed by its
// rows top to bottom, W/8 bytes per row, the leftmost pixel in bit 7 and a
// lit pixel stored as 0 (the LED page rule). No header, count or end byte:
// the glyph-data frame puts the count in front.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/bytes.h"
#include "platform/work_folder.h"

inline constexpr int kGlyphCells = 42;

enum class GlyphWidth : std::uint8_t { Narrow, Wide, ThreeNarrow, FourNarrow };

struct GlyphCellDef {
  const char* text;  // UTF-8; empty for the blank cell
  GlyphWidth width;
  bool word;  // an English weekday word, drawn letter by letter above size 12
};
// The cells in file order ("日" twice, as cells 17 and 20).
const std::array<GlyphCellDef, kGlyphCells>& GlyphSet();

// Cell heights follow the point sizes at 96 dpi; widths are multiples of 8.
struct GlyphSizes {
  int height, narrow, wide, threeNarrow, fourNarrow;
  int WidthOf(GlyphWidth w) const;
};
// Sizes 12, 18, 24 and 48; nullopt for any other size.
std::optional<GlyphSizes> GlyphSizesFor(int fontSize);
// Where letter k (from 0) of a weekday word is drawn: k times the step; 0
// means the word is drawn whole (size 12).
int GlyphLetterStep(int fontSize);

std::string GlyphFileName(int fontSize);           // "Code-12"
std::size_t GlyphFileSize(int fontSize);           // 0 for a size without glyphs
std::size_t GlyphCellSize(int width, int height);  // 2 + height * width / 8

// A rendered cell: 0xAARRGGBB pixels, row after row, `stride` pixels apart.
struct GlyphCanvas {
  const std::uint32_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

// The 2-bit LED colour code of a pixel: 2 red, 1 green, 3 both, 0 neither
// (a component counts from 0x80).
int GlyphColourCode(std::uint32_t argb);
// TFrm_Time.CanvasToMatrixBytes: the rows of a w x h cell into `dest`
// (at least h * (w / 8) bytes). A pixel is lit exactly when its red is 0x80
// or more.
void CanvasToMatrixBytes(int w, int h, std::span<std::uint8_t> dest, const GlyphCanvas& canvas);
// One cell as the file holds it: width, height, rows.
Bytes GlyphCellBytes(int w, int h, const GlyphCanvas& canvas);
// Writes Code-<size> in the program folder, replacing an older file.
void WriteGlyphFile(const WorkFolder& folder, int fontSize, std::span<const std::uint8_t> cells);
