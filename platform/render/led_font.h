#pragma once
// The "宋体" face of page text and previews. It is not on Linux; the
// bitmap-friendly "AR PL UMing CN" stands in for it, at 16 pixels for 12
// points (96 dpi), drawn without antialiasing so every pixel is an LED.
#include <QFont>
#include <QString>

inline const QString kSongTiFamily = QStringLiteral("宋体");
inline const QString kSongTiSubstitute = QStringLiteral("AR PL UMing CN");

// Registers the substitute for "宋体" (call once, after the Gui application
// exists).
void InstallLedFontSubstitutes();
// A font of the given family at `points` (96 dpi pixel size), no antialiasing.
QFont LedFont(const QString& family, int points, bool bold = false, bool italic = false,
              bool underline = false);
// Pixel size of a point size at 96 dpi: 12 pt gives 16 px.
inline int PointsToPixels(int points) {
  return (points * 96 + 36) / 72;
}
