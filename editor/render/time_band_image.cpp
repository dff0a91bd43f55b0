/*
 * Paints the top band's preview runs (clock, date, week, temperature texts) into a black 16-row
 * image; Model4BandRuns places the texts from the nine setting bytes, and RenderBandRuns draws
 * each run at its x in its colour.
 */
#include "editor/render/time_band_image.h"

#include <QPainter>
#include <algorithm>

#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"

QColor BandColour(LedColour c) {
  switch (c) {
    case LedColour::Red: return QColor(255, 0, 0);
    case LedColour::Green: return QColor(0, 255, 0);
    case LedColour::Yellow: return QColor(255, 255, 0);
    // Black, and any value outside the listed ones, draw in black on the black band.
    case LedColour::Black: break;
  }
  return QColor(0, 0, 0);
}

QImage RenderBandRuns(const std::vector<BandRun>& runs, int width) {
  // Width is raised to at least 1 so the image is never null and the painter always has a surface.
  QImage image(std::max(width, 1), kBandHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(LedFont(kSongTiFamily, 12));
  const int ascent = p.fontMetrics().ascent();
  for (const BandRun& run : runs) {
    p.setPen(BandColour(run.colour));
    p.drawText(run.x, ascent, FromUtf8(run.text));
  }
  return image;
}

QImage RenderTimeTemperaturePreview(std::span<const std::uint8_t> settings, int width, int colourMode) {
  (void)colourMode;
  return RenderBandRuns(Model4BandRuns(settings, width), width);
}
