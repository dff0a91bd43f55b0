#include "editor/page_codec.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "editor/screen_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// This is the inner loop of every conversion (up to 255 pages of 2048 × 512),
// so neither direction goes pixel by pixel through PackTwoPlanes. Encoding
// gathers the top bits of red and green of eight pixels in one step into a
// "lane word" (pixel i: red at bit 2i+1, green at bit 2i; the mirrored group
// word of module style 0) and turns each of its two bytes into plane bits by
// a table. Decoding looks each plane byte up as eight finished pixels.
// tests/editor/page_codec_test.cpp holds both to the literal definitions.

namespace {

// Plane bits of one half (four pixels) of a lane word, for one combination of
// mirroring and plane swap: first-plane bits in the high byte, second-plane
// bits in the low byte, not yet inverted.
using HalfTable = std::array<std::uint16_t, 256>;
struct EncodeTables {
  HalfTable low, high;  // pixels 0..3, pixels 4..7
};

constexpr EncodeTables MakeEncodeTables(bool mirrored, bool swapPlanes) {
  EncodeTables t{};
  for (int half = 0; half < 2; ++half) {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned out = 0;
      for (int j = 0; j < 4; ++j) {
        const int pixel = 4 * half + j;
        const unsigned red = (b >> (2 * j + 1)) & 1u, green = (b >> (2 * j)) & 1u;
        const unsigned first = swapPlanes ? green : red, second = swapPlanes ? red : green;
        const int bit = mirrored ? pixel : 7 - pixel;
        out |= first << (8 + bit) | second << bit;
      }
      (half == 0 ? t.low : t.high)[b] = static_cast<std::uint16_t>(out);
    }
  }
  return t;
}

// [mirrored][swapPlanes]
constexpr EncodeTables kEncodeTables[2][2] = {
    {MakeEncodeTables(false, false), MakeEncodeTables(false, true)},
    {MakeEncodeTables(true, false), MakeEncodeTables(true, true)},
};

inline unsigned LaneWord(const std::uint32_t* p) {
#if defined(__SSE2__)
  // 0xAARRGGBB << 8 >> 16 (arithmetic) leaves the int16 0xRRGG in each lane,
  // which the signed pack keeps exactly; the byte mask then takes the top bit
  // of G and R of each pixel in turn.
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
  a = _mm_srai_epi32(_mm_slli_epi32(a, 8), 16);
  b = _mm_srai_epi32(_mm_slli_epi32(b, 8), 16);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(a, b)));
#else
  unsigned w = 0;
  for (int i = 0; i < 8; ++i) w |= ((p[i] >> 23) & 1u) << (2 * i + 1) | ((p[i] >> 15) & 1u) << (2 * i);
  return w;
#endif
}

// Rows in the order the card stores them.
template <class RowFn>
void ForEachRowInCardOrder(const PageFormat& f, RowFn&& fn) {
  if (f.BandOrder()) {
    const int bands = f.height / 16;
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < bands; ++b) fn(16 * b + r);
  } else {
    for (int y = 0; y < f.height; ++y) fn(y);
  }
}

template <int kPlanes>
void EncodeRows(const PageFormat& f, const PixelView& pixels, std::uint8_t* out) {
  const EncodeTables& t = kEncodeTables[f.Mirrored()][f.SwapPlanes()];
  const int groups = f.width / 8;
  ForEachRowInCardOrder(f, [&](int y) {
    const std::uint32_t* row = pixels.Row(y);
    for (int g = 0; g < groups; ++g, row += 8) {
      const unsigned w = LaneWord(row);
      const unsigned bits = ~(t.low[w & 0xFFu] | t.high[w >> 8]);
      *out++ = static_cast<std::uint8_t>(bits >> 8);
      if constexpr (kPlanes == 2) *out++ = static_cast<std::uint8_t>(bits);
    }
  });
}

// Eight pixels of one plane byte: the lit colour component (with opaque
// alpha in the red table, so red | green gives a finished pixel) where the
// bit is 0.
struct alignas(16) PixelOctet {
  std::uint32_t px[8];
};
using OctetTable = std::array<PixelOctet, 256>;

constexpr OctetTable MakeOctetTable(bool mirrored, std::uint32_t lit, std::uint32_t dark) {
  OctetTable t{};
  for (unsigned b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) {
      const int bit = mirrored ? i : 7 - i;
      t[b].px[i] = ((b >> bit) & 1u) ? dark : lit;
    }
  return t;
}

// [mirrored]
alignas(16) constexpr OctetTable kRedOctets[2] = {MakeOctetTable(false, kLedRed, kLedBlack),
                                                  MakeOctetTable(true, kLedRed, kLedBlack)};
alignas(16) constexpr OctetTable kGreenOctets[2] = {MakeOctetTable(false, 0x0000FF00u, 0),
                                                    MakeOctetTable(true, 0x0000FF00u, 0)};

inline void StoreOctet(std::uint32_t* dst, const PixelOctet& a) { std::memcpy(dst, a.px, sizeof a.px); }

inline void StoreOctet(std::uint32_t* dst, const PixelOctet& a, const PixelOctet& b) {
#if defined(__SSE2__)
  const __m128i* pa = reinterpret_cast<const __m128i*>(a.px);
  const __m128i* pb = reinterpret_cast<const __m128i*>(b.px);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_load_si128(pa), _mm_load_si128(pb)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4),
                   _mm_or_si128(_mm_load_si128(pa + 1), _mm_load_si128(pb + 1)));
#else
  for (int i = 0; i < 8; ++i) dst[i] = a.px[i] | b.px[i];
#endif
}

void FillBlack(const PageFormat& f, const MutablePixelView& pixels) {
  for (int y = 0; y < f.height; ++y) {
    std::uint32_t* row = pixels.Row(y);
    for (int x = 0; x < f.width; ++x) row[x] = kLedBlack;
  }
}

void CheckView(const PageFormat& f, const PixelView& v) {
  if (f.width < 0 || f.height < 0 || v.width < f.width || v.height < f.height ||
      (f.height > 0 && f.width > 0 && (v.bits == nullptr || v.stride < 4 * static_cast<std::ptrdiff_t>(f.width))))
    throw std::invalid_argument("page pixels smaller than the page");
}

}  // namespace

PageFormat PageFormatOf(const TScreenRecord& screen, int width, int height) {
  return PageFormat{screen.Model(), screen.ColourMode(), screen.ModuleStyle(), screen.DataFlow(), width, height};
}

PageFormat MainPageFormat(const TScreenRecord& screen) {
  return PageFormatOf(screen, screen.MainWidth(), screen.MainHeight());
}

PageFormat SubtitlePageFormat(const TScreenRecord& screen) { return PageFormatOf(screen, screen.Width(), 16); }

std::size_t PageSize(const PageFormat& f) {
  if (f.width <= 0 || f.height <= 0 || f.colourMode < 1 || f.colourMode > 8) return 0;
  return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) /
         static_cast<std::size_t>(8 / f.colourMode);
}

void EncodePageData(const PageFormat& f, const PixelView& pixels, std::span<std::uint8_t> dest) {
  CheckView(f, pixels);
  if (dest.size() < PageSize(f)) throw std::invalid_argument("page buffer smaller than the page");
  if (f.colourMode == 1)
    EncodeRows<1>(f, pixels, dest.data());
  else if (f.colourMode == 2)
    EncodeRows<2>(f, pixels, dest.data());
}

void DecodePageData(const PageFormat& f, std::span<const std::uint8_t> page, const MutablePixelView& pixels) {
  CheckView(f, pixels);
  if (page.size() < PageSize(f)) throw std::invalid_argument("page data shorter than the page");
  const bool planes2 = f.colourMode == 2 && (f.moduleStyle == 0 || f.moduleStyle == 1);
  if (f.colourMode != 1 && !planes2) {
    FillBlack(f, pixels);
    return;
  }
  const OctetTable& red = kRedOctets[f.Mirrored()];
  const OctetTable& green = kGreenOctets[f.Mirrored()];
  // Module style 1 has the red LEDs on the second plane.
  const bool redSecond = f.moduleStyle == 1;
  const std::uint8_t* in = page.data();
  const int groups = f.width / 8;
  ForEachRowInCardOrder(f, [&](int y) {
    std::uint32_t* row = pixels.Row(y);
    if (!planes2) {
      for (int g = 0; g < groups; ++g, row += 8) StoreOctet(row, red[*in++]);
    } else {
      for (int g = 0; g < groups; ++g, row += 8, in += 2) {
        const std::uint8_t first = in[0], second = in[1];
        StoreOctet(row, red[redSecond ? second : first], green[redSecond ? first : second]);
      }
    }
  });
  // Sizes the screen dialog never makes (a width off the 8-pixel grid, a band
  // cut short) leave pixels that no group covers: draw them unlit.
  const int coveredRows = f.BandOrder() ? f.height / 16 * 16 : f.height;
  for (int y = 0; y < f.height; ++y) {
    std::uint32_t* row = pixels.Row(y);
    for (int x = y < coveredRows ? groups * 8 : 0; x < f.width; ++x) row[x] = kLedBlack;
  }
}
