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
// a table; one-colour pages gather only red. Decoding looks each plane byte up
// as eight finished pixels. tests/editor/page_codec_test.cpp holds both to the
// literal definitions.

namespace {

// Plane bits of one half (four pixels) of a lane word, for one combination of
// mirroring and plane swap, in the order the bytes are stored: first-plane
// bits in the low byte, second-plane bits in the high byte, not yet inverted.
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
        out |= first << bit | second << (8 + bit);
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

// Red bits of eight pixels with pixel i at bit i, placed as the plane wants
// them: [mirrored][bits].
constexpr std::array<std::array<std::uint8_t, 256>, 2> MakeRedTables() {
  std::array<std::array<std::uint8_t, 256>, 2> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((b >> i) & 1u) << (7 - i);
    t[0][b] = static_cast<std::uint8_t>(reversed);
    t[1][b] = static_cast<std::uint8_t>(b);
  }
  return t;
}
constexpr auto kRedTables = MakeRedTables();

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

// The red top bits of eight pixels, pixel i at bit i.
inline unsigned RedBits(const std::uint32_t* p) {
#if defined(__SSE2__)
  // Shifted left by 8, red's top bit is each lane's sign bit.
  const __m128i a = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8);
  const __m128i b = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), 8);
  const int low = _mm_movemask_ps(_mm_castsi128_ps(a)), high = _mm_movemask_ps(_mm_castsi128_ps(b));
  return static_cast<unsigned>(low | high << 4);
#else
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((p[i] >> 23) & 1u) << i;
  return r;
#endif
}

// Calls fn(y, i) for every stored row y, i being its place in the card's
// order. The rows are visited top to bottom whatever that order is: the
// page image is the large side (4 MB against 256 KB of page data), and
// walking it in memory order keeps the prefetcher streaming instead of
// jumping 16 rows at a time through the band order.
template <class RowFn>
void ForEachStoredRow(const PageFormat& f, RowFn&& fn) {
  if (f.BandOrder()) {
    const int bands = f.height / 16;
    for (int y = 0; y < 16 * bands; ++y) fn(y, (y % 16) * bands + y / 16);
  } else {
    for (int y = 0; y < f.height; ++y) fn(y, y);
  }
}

// Bytes in storage order; the compiler merges them into one store.
inline void Store16(std::uint8_t* out, unsigned v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Store32(std::uint8_t* out, std::uint32_t v) {
  Store16(out, v);
  Store16(out + 2, v >> 16);
}

// The row loops take everything by value: the byte stores may alias any
// object in memory, so a count or table pointer read through a reference
// would be reloaded for every group.
void EncodeRowOnePlane(const std::uint32_t* row, std::uint8_t* out, int groups, const std::uint8_t* place) {
  int g = 0;
  for (; g + 2 <= groups; g += 2, row += 16, out += 2)
    Store16(out, ~(place[RedBits(row)] | place[RedBits(row + 8)] << 8));
  if (g < groups) *out = static_cast<std::uint8_t>(~place[RedBits(row)]);
}

void EncodeRowTwoPlanes(const std::uint32_t* row, std::uint8_t* out, int groups, const std::uint16_t* low,
                        const std::uint16_t* high) {
  int g = 0;
  for (; g + 2 <= groups; g += 2, row += 16, out += 4) {
    const unsigned a = LaneWord(row), b = LaneWord(row + 8);
    const std::uint32_t planes =
        low[a & 0xFFu] | high[a >> 8] | static_cast<std::uint32_t>(low[b & 0xFFu] | high[b >> 8]) << 16;
    Store32(out, ~planes);
  }
  if (g < groups) {
    const unsigned a = LaneWord(row);
    Store16(out, ~(low[a & 0xFFu] | high[a >> 8]));
  }
}

void EncodeOnePlane(const PageFormat& f, const PixelView& pixels, std::uint8_t* dest) {
  const std::uint8_t* place = kRedTables[f.Mirrored()].data();
  const int groups = f.width / 8;
  ForEachStoredRow(f, [&](int y, int index) {
    EncodeRowOnePlane(pixels.Row(y), dest + static_cast<std::size_t>(index) * groups, groups, place);
  });
}

void EncodeTwoPlanes(const PageFormat& f, const PixelView& pixels, std::uint8_t* dest) {
  const EncodeTables& t = kEncodeTables[f.Mirrored()][f.SwapPlanes()];
  const int groups = f.width / 8;
  ForEachStoredRow(f, [&](int y, int index) {
    EncodeRowTwoPlanes(pixels.Row(y), dest + static_cast<std::size_t>(index) * groups * 2, groups,
                       t.low.data(), t.high.data());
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

inline void StoreOctet(std::uint32_t* dst, const PixelOctet& a) {
  std::memcpy(dst, a.px, sizeof a.px);
}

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

void DecodeRowOnePlane(const std::uint8_t* in, std::uint32_t* row, int groups, const PixelOctet* red) {
  for (int g = 0; g < groups; ++g, row += 8) StoreOctet(row, red[in[g]]);
}

void DecodeRowTwoPlanes(const std::uint8_t* in, std::uint32_t* row, int groups, const PixelOctet* first,
                        const PixelOctet* second) {
  for (int g = 0; g < groups; ++g, row += 8, in += 2) StoreOctet(row, first[in[0]], second[in[1]]);
}

void FillBlack(const PageFormat& f, const MutablePixelView& pixels) {
  for (int y = 0; y < f.height; ++y) {
    std::uint32_t* row = pixels.Row(y);
    for (int x = 0; x < f.width; ++x) row[x] = kLedBlack;
  }
}

void CheckView(const PageFormat& f, const PixelView& v) {
  if (f.width < 0 || f.height < 0 || v.width < f.width || v.height < f.height ||
      (f.height > 0 && f.width > 0 &&
       (v.bits == nullptr || v.stride < 4 * static_cast<std::ptrdiff_t>(f.width))))
    throw std::invalid_argument("page pixels smaller than the page");
}

}  // namespace

PageFormat PageFormatOf(const TScreenRecord& screen, int width, int height) {
  return PageFormat{screen.Model(), screen.ColourMode(), screen.ModuleStyle(), screen.DataFlow(), width,
                    height};
}

PageFormat MainPageFormat(const TScreenRecord& screen) {
  return PageFormatOf(screen, screen.MainWidth(), screen.MainHeight());
}

PageFormat SubtitlePageFormat(const TScreenRecord& screen) {
  return PageFormatOf(screen, screen.Width(), 16);
}

std::size_t PageSize(const PageFormat& f) {
  if (f.width <= 0 || f.height <= 0 || f.colourMode < 1 || f.colourMode > 8) return 0;
  return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) /
         static_cast<std::size_t>(8 / f.colourMode);
}

void EncodePageData(const PageFormat& f, const PixelView& pixels, std::span<std::uint8_t> dest) {
  CheckView(f, pixels);
  if (dest.size() < PageSize(f)) throw std::invalid_argument("page buffer smaller than the page");
  if (f.colourMode == 1)
    EncodeOnePlane(f, pixels, dest.data());
  else if (f.colourMode == 2)
    EncodeTwoPlanes(f, pixels, dest.data());
}

void DecodePageData(const PageFormat& f, std::span<const std::uint8_t> page, const MutablePixelView& pixels) {
  CheckView(f, pixels);
  if (page.size() < PageSize(f)) throw std::invalid_argument("page data shorter than the page");
  const bool planes2 = f.colourMode == 2 && (f.moduleStyle == 0 || f.moduleStyle == 1);
  if (f.colourMode != 1 && !planes2) {
    FillBlack(f, pixels);
    return;
  }
  const PixelOctet* red = kRedOctets[f.Mirrored()].data();
  const PixelOctet* green = kGreenOctets[f.Mirrored()].data();
  const int groups = f.width / 8;
  if (!planes2) {
    ForEachStoredRow(f, [&](int y, int index) {
      DecodeRowOnePlane(page.data() + static_cast<std::size_t>(index) * groups, pixels.Row(y), groups, red);
    });
  } else {
    // Module style 1 has the red LEDs on the second plane.
    const bool redSecond = f.moduleStyle == 1;
    ForEachStoredRow(f, [&](int y, int index) {
      DecodeRowTwoPlanes(page.data() + static_cast<std::size_t>(index) * groups * 2, pixels.Row(y), groups,
                         redSecond ? green : red, redSecond ? red : green);
    });
  }
  // Sizes the screen dialog never makes (a width off the 8-pixel grid, a band
  // cut short) leave pixels that no group covers: draw them unlit.
  const int coveredRows = f.BandOrder() ? f.height / 16 * 16 : f.height;
  for (int y = 0; y < f.height; ++y) {
    std::uint32_t* row = pixels.Row(y);
    for (int x = y < coveredRows ? groups * 8 : 0; x < f.width; ++x) row[x] = kLedBlack;
  }
}
