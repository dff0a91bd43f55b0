/*
 * Checks two text helpers: that GBK bytes and a QString convert into each other in both
 * directions, and that LedFont for the SongTi family resolves to its substitute at 16 pixels and
 * draws in the pen colour alone.
 */
#include "platform/render/qt_text.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "platform/render/led_font.h"

TEST(QtText, GbkMeetsQStringInOnePlace) {
  const std::string gbk("\xCF\xD4\xCA\xBE\xC6\xC1", 6);
  EXPECT_EQ(FromGbk(gbk), QStringLiteral("显示屏"));
  EXPECT_EQ(ToGbk(QStringLiteral("显示屏")), gbk);
}

TEST(LedFont, SongTiIsDrawnWithTheSubstituteAtSixteenPixelsWithoutGrey) {
  const QFont font = LedFont(kSongTiFamily, 12);
  EXPECT_EQ(font.pixelSize(), 16);
  EXPECT_EQ(QFontInfo(font).family(), kSongTiSubstitute);

  QImage image(64, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(255, 0, 0));
  p.drawText(0, 16, QStringLiteral("显示"));
  p.end();
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // Any pixel other than pure black or pure red would be a grey edge blended between them.
      ASSERT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 0, 0)) << x << "," << y;
      lit += c != qRgb(0, 0, 0);
    }
  }
  EXPECT_GT(lit, 20);
}
