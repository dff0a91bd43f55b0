/*
 * Builds the unantialiased display fonts, swapping 宋体 for its substitute both in Qt's substitution
 * table and when a font is made.
 */
#include "platform/render/led_font.h"

void InstallLedFontSubstitutes() {
  QFont::insertSubstitution(kSongTiFamily, kSongTiSubstitute);
}

QFont LedFont(const QString& family, int points, bool bold, bool italic, bool underline) {
  // Swapping here works even before InstallLedFontSubstitutes has run.
  QFont font(family == kSongTiFamily ? kSongTiSubstitute : family);
  font.setPixelSize(PointsToPixels(points));
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::PreferBitmap));
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}
