#include "editor/page_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "editor/screen_table.h"
#include "platform/bytes.h"

namespace {

constexpr std::uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, Y = 0xFFFFFF00u, K = 0xFF000000u;

// A page of pixels with a scanline stride wider than the page, so the codec
// has to honour the stride.
struct TestImage {
  TestImage(int w, int h, int padPixels = 3) : width(w), height(h), stride(w + padPixels) {
    px.assign(static_cast<std::size_t>(stride) * h, 0xDEADBEEFu);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = K;
  }
  std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * stride + x]; }
  PixelView View() const {
    return {reinterpret_cast<const std::uint8_t*>(px.data()), stride * 4, width, height};
  }
  MutablePixelView MutableView() {
    return {reinterpret_cast<std::uint8_t*>(px.data()), stride * 4, width, height};
  }
  int width, height, stride;
  std::vector<std::uint32_t> px;
};

PageFormat Format(int model, int colourMode, int moduleStyle, int dataFlow, int w, int h) {
  return PageFormat{model, colourMode, moduleStyle, dataFlow, w, h};
}

Bytes Encode(const PageFormat& f, const TestImage& img) {
  Bytes out(PageSize(f), 0x33);
  EncodePageData(f, img.View(), out);
  return out;
}

// The format read literally: rows in card order, each group through the
// group word and PackOnePlane / PackTwoPlanes.
Bytes ReferenceEncode(const PageFormat& f, TestImage& img) {
  std::vector<int> rows;
  if (f.model <= 2) {
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < f.height / 16; ++b) rows.push_back(16 * b + r);
  } else {
    for (int y = 0; y < f.height; ++y) rows.push_back(y);
  }
  Bytes out;
  for (int y : rows)
    for (int g = 0; g < f.width / 8; ++g) {
      const std::uint16_t word = GroupWord(&img.At(8 * g, y), f.SwapPlanes(), f.Mirrored());
      if (f.colourMode == 1) {
        out.push_back(PackOnePlane(word));
      } else {
        const std::uint16_t both = PackTwoPlanes(word);
        out.push_back(static_cast<std::uint8_t>(both >> 8));
        out.push_back(static_cast<std::uint8_t>(both));
      }
    }
  return out;
}

TEST(PageCodecTest, PackFunctionsTakeOddBitsForTheFirstPlaneAndInvert) {
  EXPECT_EQ(PackOnePlane(0x0000), 0xFF);
  EXPECT_EQ(PackOnePlane(0xAAAA), 0x00);  // every first-plane bit set
  EXPECT_EQ(PackOnePlane(0x5555), 0xFF);  // second plane plays no part
  EXPECT_EQ(PackOnePlane(0x8000), 0x7F);  // bit 15 -> bit 7
  EXPECT_EQ(PackTwoPlanes(0x5555), 0xFF00);
  EXPECT_EQ(PackTwoPlanes(0xAAAA), 0x00FF);
  EXPECT_EQ(PackTwoPlanes(0x0001), 0xFFFE);
  EXPECT_EQ(PackTwoPlanes(0xC000), 0x7F7F);
}

TEST(PageCodecTest, PageFormatComesFromTheScreenRecord) {
  TScreenRecord s = DefaultScreenRecord();
  s.SetModel(3);
  s.SetColourMode(2);
  s.SetModuleStyle(1);
  s.SetDataFlow(1);
  s.SetWidth(320);
  s.SetMainWidth(320);
  s.SetMainHeight(96);
  EXPECT_EQ(MainPageFormat(s), Format(3, 2, 1, 1, 320, 96));
  EXPECT_EQ(SubtitlePageFormat(s), Format(3, 2, 1, 1, 320, 16));
  EXPECT_EQ(PageSize(MainPageFormat(s)), 320u * 96 / 4);
  s.SetColourMode(1);
  EXPECT_EQ(PageSize(MainPageFormat(s)), 320u * 96 / 8);
  s.SetColourMode(0);
  EXPECT_EQ(PageSize(MainPageFormat(s)), 0u);
}

struct ExampleCase {
  int model, colourMode, moduleStyle, dataFlow;
  Bytes bytes;
};

class PageCodecExampleTest : public ::testing::TestWithParam<ExampleCase> {};

// Red, green, yellow, four black, red from left to right.
TEST_P(PageCodecExampleTest, EightPixelsGiveTheDocumentedBytesAndDecodeBack) {
  const ExampleCase& c = GetParam();
  const PageFormat f = Format(c.model, c.colourMode, c.moduleStyle, c.dataFlow, 8, 16);
  TestImage img(8, 16);
  const std::uint32_t row[8] = {R, G, Y, K, K, K, K, R};
  for (int x = 0; x < 8; ++x) img.At(x, 0) = row[x];
  const Bytes page = Encode(f, img);
  ASSERT_EQ(page.size(), 16u * c.colourMode);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + c.colourMode), c.bytes);
  EXPECT_EQ(page, ReferenceEncode(f, img));

  TestImage back(8, 16);
  DecodePageData(f, page, back.MutableView());
  for (int x = 0; x < 8; ++x) {
    // One colour keeps only what red decides: green goes dark, yellow red.
    const std::uint32_t want = c.colourMode == 2 ? row[x] : ((row[x] & 0x00800000u) ? R : K);
    EXPECT_EQ(back.At(x, 0), want) << "pixel " << x;
  }
  EXPECT_EQ(back.At(0, 1), K);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PageCodecExampleTest,
    ::testing::Values(ExampleCase{2, 2, 0, 0, {0x5E, 0x9F}},  // first plane red, second green
                      ExampleCase{2, 2, 1, 0, {0x9F, 0x5E}},  // module style 1 swaps the planes
                      ExampleCase{2, 2, 0, 1, {0x7A, 0xF9}},  // data flow mirrors each byte
                      ExampleCase{2, 2, 1, 1, {0xF9, 0x7A}},
                      ExampleCase{4, 2, 0, 1, {0x5E, 0x9F}},  // model 4 ignores data flow
                      ExampleCase{4, 2, 1, 1, {0x9F, 0x5E}},
                      ExampleCase{2, 1, 0, 0, {0x5E}},  // one colour: red decides
                      ExampleCase{2, 1, 1, 0, {0x5E}},  // no swap in one colour
                      ExampleCase{2, 1, 0, 1, {0x7A}}, ExampleCase{4, 1, 0, 1, {0x5E}}));

TEST(PageCodecTest, AComponentCountsAsLitFrom0x80AndBlueIsIgnored) {
  struct Case {
    std::uint32_t pixel;
    std::uint8_t first, second;  // bit of pixel 0 in each plane (0 = lit)
  } cases[] = {
      {0xFF7F0000u, 1, 1}, {0xFF800000u, 0, 1}, {0xFF007F00u, 1, 1},
      {0xFF008000u, 1, 0}, {0xFF0000FFu, 1, 1}, {0x00FF0000u, 0, 1},  // alpha plays no part either
      {0xFF808000u, 0, 0},
  };
  for (const Case& c : cases) {
    TestImage img(8, 16);
    img.At(0, 0) = c.pixel;
    const Bytes two = Encode(Format(3, 2, 0, 0, 8, 16), img);
    EXPECT_EQ(two[0] >> 7, c.first) << std::hex << c.pixel;
    EXPECT_EQ(two[1] >> 7, c.second) << std::hex << c.pixel;
    const Bytes one = Encode(Format(3, 1, 0, 0, 8, 16), img);
    EXPECT_EQ(one[0] >> 7, c.first) << std::hex << c.pixel;
  }
}

// Row y lights its first y + 1 pixels red, so every row's bytes differ.
TestImage Staircase(int w, int h) {
  TestImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x <= y && x < w; ++x) img.At(x, y) = R;
  return img;
}

TEST(PageCodecTest, ModelsZeroToTwoStoreRowROfEveryBandBeforeRowRPlusOne) {
  TestImage img = Staircase(64, 32);
  const Bytes banded = Encode(Format(1, 2, 0, 0, 64, 32), img);
  const Bytes rows = Encode(Format(3, 2, 0, 0, 64, 32), img);
  ASSERT_EQ(banded.size(), 512u);
  ASSERT_EQ(rows.size(), 512u);
  // Model 3: row 0, row 1, ... Row 0 has only its first pixel lit.
  EXPECT_EQ(rows[0], 0x7F);
  EXPECT_EQ(rows[1], 0xFF);
  EXPECT_EQ(Bytes(rows.begin() + 2, rows.begin() + 16), Bytes(14, 0xFF));
  EXPECT_EQ(rows[16], 0x3F);  // row 1: two pixels
  auto rowOf = [&](int y) { return Bytes(rows.begin() + 16 * y, rows.begin() + 16 * (y + 1)); };
  auto at = [&](int i) { return Bytes(banded.begin() + 16 * i, banded.begin() + 16 * (i + 1)); };
  EXPECT_EQ(at(0), rowOf(0));
  EXPECT_EQ(at(1), rowOf(16));
  EXPECT_EQ(at(2), rowOf(1));
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 2; ++b) EXPECT_EQ(at(2 * r + b), rowOf(16 * b + r)) << r << "," << b;
  EXPECT_EQ(banded, ReferenceEncode(Format(1, 2, 0, 0, 64, 32), img));
}

TEST(PageCodecTest, EveryModeMatchesTheLiteralFormatAndRoundTrips) {
  std::mt19937 rng(1234);
  const std::uint32_t palette[] = {R, G, Y, K, 0xFF7F7F7Fu, 0xFF808080u, 0xFF123456u, 0xFFABCDEFu};
  for (int model = 0; model <= 4; ++model)
    for (int colourMode = 1; colourMode <= 2; ++colourMode)
      for (int moduleStyle = 0; moduleStyle <= 1; ++moduleStyle)
        for (int dataFlow = 0; dataFlow <= 1; ++dataFlow) {
          // 11 groups a row: pairs of groups and a group left over.
          const PageFormat f = Format(model, colourMode, moduleStyle, dataFlow, 88, 48);
          SCOPED_TRACE(::testing::Message() << "model " << model << " colours " << colourMode << " style "
                                            << moduleStyle << " flow " << dataFlow);
          // Arbitrary pixels encode as the format says.
          TestImage img(88, 48);
          for (auto& p : img.px) p = palette[rng() % 8];
          EXPECT_EQ(Encode(f, img), ReferenceEncode(f, img));

          // Arbitrary page bytes decode into a picture that encodes to them.
          Bytes page(PageSize(f));
          for (auto& b : page) b = static_cast<std::uint8_t>(rng());
          TestImage shown(88, 48);
          DecodePageData(f, page, shown.MutableView());
          EXPECT_EQ(Encode(f, shown), page);
          for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 88; ++x) {
              const std::uint32_t p = shown.At(x, y);
              ASSERT_TRUE(p == K || p == R || (colourMode == 2 && (p == G || p == Y))) << std::hex << p;
            }
          EXPECT_EQ(shown.px[88], 0xDEADBEEFu);  // padding past the row untouched
        }
}

TEST(PageCodecTest, ColourModesWithoutPageDataWriteNothingAndShowBlack) {
  TestImage img = Staircase(16, 16);
  for (int colourMode : {0, 3}) {
    const PageFormat f = Format(3, colourMode, 0, 0, 16, 16);
    Bytes out(PageSize(f), 0x33);
    EncodePageData(f, img.View(), out);
    EXPECT_EQ(out, Bytes(PageSize(f), 0x33));
    TestImage shown = Staircase(16, 16);
    DecodePageData(f, Bytes(PageSize(f), 0), shown.MutableView());
    EXPECT_EQ(shown.At(0, 0), K);
  }
  // Two colours with a module style the dialog does not offer: black page.
  TestImage shown = Staircase(16, 16);
  DecodePageData(Format(3, 2, 2, 0, 16, 16), Bytes(64, 0), shown.MutableView());
  EXPECT_EQ(shown.At(0, 0), K);
  EXPECT_EQ(shown.At(15, 15), K);
}

TEST(PageCodecTest, RefusesBuffersSmallerThanThePage) {
  TestImage img(64, 16);
  Bytes small(64 * 16 / 8 - 1);
  EXPECT_THROW(EncodePageData(Format(3, 1, 0, 0, 64, 16), img.View(), small), std::invalid_argument);
  Bytes enough(256);
  EXPECT_THROW(EncodePageData(Format(3, 1, 0, 0, 64, 32), img.View(), enough), std::invalid_argument);
  EXPECT_THROW(DecodePageData(Format(3, 2, 0, 0, 64, 16), Bytes(255), img.MutableView()),
               std::invalid_argument);
}

}  // namespace
