/*
 * Renders the time and temperature band and checks, one column range at a time, which colours are
 * lit. Each part must therefore appear in its own colour at its own place on a black ground.
 */
#include "editor/render/time_band_image.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The colours lit in columns [from, to) of the image.
std::set<QRgb> ColoursIn(const QImage& image, int from, int to) {
  // Alpha is masked off before comparing, and black (0) is never counted, so an all-black range
  // gives an empty set.
  std::set<QRgb> lit;
  for (int x = from; x < to; ++x)
    for (int y = 0; y < image.height(); ++y)
      if (const QRgb c = image.pixel(x, y) & 0xFFFFFF; c != 0) lit.insert(c);
  return lit;
}

}  // namespace

TEST(TimeBandImage, Model4PartsInTheirColoursAtTheirPlaces) {
  const std::uint8_t s[9] = {5, 2, 0xFF, 0xFF, 4, 1, 0xFF, 0xFF, 2};
  const QImage image = RenderTimeTemperaturePreview(s, 128, 2);
  ASSERT_EQ(image.size(), QSize(128, 16));
  // Below column 80 only green is lit, and from 80 to the right edge only red.
  EXPECT_EQ(ColoursIn(image, 0, 80), (std::set<QRgb>{0x00FF00}));
  EXPECT_EQ(ColoursIn(image, 80, 128), (std::set<QRgb>{0xFF0000}));
}

TEST(TimeBandImage, RunsDrawOnBlackWithinTheirColumns) {
  const QImage image =
      RenderBandRuns({{"09:07", LedColour::Yellow, 8}, {"温度:00℃", LedColour::Green, 56}}, 128);
  EXPECT_TRUE(ColoursIn(image, 0, 8).empty());
  // Yellow runs from the run's start column 8 to 48, the width of the five characters of "09:07".
  // After a black gap, green runs from its start at 56 to the edge.
  EXPECT_EQ(ColoursIn(image, 8, 48), (std::set<QRgb>{0xFFFF00}));
  EXPECT_TRUE(ColoursIn(image, 48, 56).empty());
  EXPECT_EQ(ColoursIn(image, 56, 128), (std::set<QRgb>{0x00FF00}));
}
