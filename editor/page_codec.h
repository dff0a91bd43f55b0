#pragma once
// LED page data: the card's own pixel format for main-area and subtitle pages.
//
// A page is one or two bit planes, 8 pixels per byte, a lit LED stored as 0.
// Every pixel is first classed into a 2-bit code from the top bit of its red
// and green components (blue is ignored): bit 1 is the first plane ("red"),
// bit 0 the second ("green"); module style 1 swaps them, in two-colour mode
// only. Eight pixels of a row form a group; the leftmost pixel lands in the
// top bit of each plane byte, or in the bottom bit when the screen's data flow
// is mirrored (models 0 to 3; model 4 ignores the setting). Models 3 and 4
// store rows top to bottom; models 0 to 2 store row r of every 16-row band
// before row r + 1, the order in which their scan hardware shifts them out.
//
// The codec is Qt-free and works on 32-bit 0xAARRGGBB scanlines in place (a
// pointer, a stride, a size), so a QImage is read and written without a copy;
// editor/render/page_image.h makes those views of a QImage.
//
// How the main window maps onto this file:
//   TFrm_Main::EncodePage(Screen, Canvas, Dest, Width, Height, PageNumber)
//       = EncodePageImage (editor/render/page_image.h), which is
//         EncodePageData(PageFormatOf(Screen, Width, Height), view of Canvas, Dest).
//         PageNumber is not needed.
//   TFrm_Main::DecodeImfPage, TFrm_Main::WritePageEffect: see editor/page_file.h.
#include <cstddef>
#include <cstdint>
#include <span>

class TScreenRecord;

// The screen settings that decide a page's bytes, and the page's size.
struct PageFormat {
  int model = 0;        // 0..4
  int colourMode = 1;   // 1 one plane, 2 two planes; anything else: no data
  int moduleStyle = 0;  // 1 swaps the planes in two-colour mode
  int dataFlow = 0;     // 1 mirrors each 8-pixel group (not on model 4)
  int width = 0;        // pixels; a multiple of 8
  int height = 0;       // pixels; a multiple of 16

  // Models 0 to 2 take the rows in 16-row bands.
  bool BandOrder() const { return model <= 2; }
  bool Mirrored() const { return dataFlow == 1 && model != 4; }
  // Two-colour module style 1: red pixels go to the second plane.
  bool SwapPlanes() const { return colourMode == 2 && moduleStyle == 1; }
  bool operator==(const PageFormat&) const = default;
};

// A page of `width` × `height` pixels with the screen's pixel settings.
PageFormat PageFormatOf(const TScreenRecord& screen, int width, int height);
// Main-area pages: MainWidth × MainHeight.
PageFormat MainPageFormat(const TScreenRecord& screen);
// Subtitle pages: the full screen Width × one 16-row band.
PageFormat SubtitlePageFormat(const TScreenRecord& screen);

// Bytes of one page: W × H / (8 / ColourMode), so W·H/8 in one-colour and
// W·H/4 in two-colour mode; 0 for a colour mode without page data.
std::size_t PageSize(const PageFormat& format);

// Read-only view of 32-bit 0xAARRGGBB pixels (QImage::Format_RGB32 layout).
struct PixelView {
  const std::uint8_t* bits = nullptr;  // first scanline
  std::ptrdiff_t stride = 0;           // bytes from one scanline to the next
  int width = 0;
  int height = 0;
  const std::uint32_t* Row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * stride);
  }
};

// Writable view of the same layout.
struct MutablePixelView {
  std::uint8_t* bits = nullptr;
  std::ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  std::uint32_t* Row(int y) const {
    return reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * stride);
  }
  operator PixelView() const { return {bits, stride, width, height}; }
};

// The colours a decoded page is drawn in.
inline constexpr std::uint32_t kLedBlack = 0xFF000000u;
inline constexpr std::uint32_t kLedRed = 0xFFFF0000u;
inline constexpr std::uint32_t kLedGreen = 0xFF00FF00u;
inline constexpr std::uint32_t kLedYellow = 0xFFFFFF00u;

// Packs the first plane of a group word: bit j of the result is bit 2j+1 of
// the word, then all bits are inverted (a lit LED is 0).
constexpr std::uint8_t PackOnePlane(std::uint16_t word) {
  unsigned out = 0;
  for (int j = 0; j < 8; ++j) out |= ((word >> (2 * j + 1)) & 1u) << j;
  return static_cast<std::uint8_t>(~out);
}

// Packs both planes: bit j of the high byte is bit 2j+1 of the word, bit j of
// the low byte is bit 2j, then all sixteen bits are inverted.
constexpr std::uint16_t PackTwoPlanes(std::uint16_t word) {
  unsigned out = 0;
  for (int j = 0; j < 8; ++j) {
    out |= ((word >> (2 * j + 1)) & 1u) << (8 + j);
    out |= ((word >> (2 * j)) & 1u) << j;
  }
  return static_cast<std::uint16_t>(~out);
}

// The 2-bit colour code of one pixel: 2 red, 1 green, 3 both (0x80 and up
// counts as on), with red and green exchanged when `swapPlanes`.
constexpr unsigned PixelCode(std::uint32_t argb, bool swapPlanes) {
  const unsigned red = (argb >> 23) & 1u, green = (argb >> 15) & 1u;
  return swapPlanes ? (green << 1 | red) : (red << 1 | green);
}

// The 16-bit group word of eight pixels (pixels[0] is the leftmost): pixel i
// occupies bits 15−2i and 14−2i, or bits 2i+1 and 2i when mirrored.
constexpr std::uint16_t GroupWord(const std::uint32_t* pixels, bool swapPlanes, bool mirrored) {
  unsigned word = 0;
  for (int i = 0; i < 8; ++i) word |= PixelCode(pixels[i], swapPlanes) << (mirrored ? 2 * i : 14 - 2 * i);
  return static_cast<std::uint16_t>(word);
}

// Encodes `format.width` × `format.height` pixels of `pixels` into the first
// PageSize(format) bytes of `dest`, in the card's group order. A colour mode
// other than 1 or 2 writes nothing. Throws std::invalid_argument when the view
// or `dest` is too small.
void EncodePageData(const PageFormat& format, const PixelView& pixels, std::span<std::uint8_t> dest);

// Draws the page held in `page` (PageSize(format) bytes) into the first
// `format.width` × `format.height` pixels of `pixels`: in one-colour mode a
// lit LED red, in two-colour mode red, green or yellow, everything else black.
// A colour mode or (two-colour) module style that the cards do not have gives
// a black page. Throws std::invalid_argument when the view or `page` is too
// small.
void DecodePageData(const PageFormat& format, std::span<const std::uint8_t> page,
                    const MutablePixelView& pixels);
