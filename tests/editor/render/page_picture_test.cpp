/*
 * Checks that PagePixels round-trip through ToImage, which gives RGB32, and FromImage, which reads
 * RGB32 and RGB888 images back to equal pixels.
 */
#include "editor/render/page_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(PagePicture, RoundTripsThroughAnImageOfAnyFormat) {
  PagePixels p(24, 16);
  p.Fill({3, 2, 9, 7}, kLedYellow);
  p.Set(23, 15, kLedGreen);
  const QImage image = ToImage(p);
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(3, 2), qRgb(255, 255, 0));
  EXPECT_EQ(FromImage(image), p);
  EXPECT_EQ(FromImage(image.convertToFormat(QImage::Format_RGB888)), p);
}

}  // namespace
