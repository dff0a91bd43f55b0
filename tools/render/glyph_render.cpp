/*
 * Draws each glyph cell of the set with Qt and converts it into the bytes the glyph file stores.
 * RenderGlyphCell produces the bitmap, and GlyphCellOf wraps its pixels in a GlyphCanvas for
 * GlyphCellBytes. BuildGlyphCells joins all the cells in set order, and BuildFontMatrixFile writes
 * the result.
 */
#include "tools/render/glyph_render.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/render/led_font.h"

QImage RenderGlyphCell(int index, const QString& fontName, int fontSize) {
  const auto sizes = GlyphSizesFor(fontSize);
  if (!sizes || index < 0 || index >= kGlyphCells) return {};
  const GlyphCellDef& def = GlyphSet()[static_cast<std::size_t>(index)];
  QImage image(sizes->WidthOf(def.width), sizes->height, QImage::Format_RGB32);
  image.fill(Qt::black);
  const QString text = QString::fromUtf8(def.text);
  if (text.isEmpty()) return image;  // the blank cell stays dark

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  const QFont font = LedFont(fontName, fontSize);
  p.setFont(font);
  // Pure red gives colour code 2 against the black ground's 0, so the packed cell holds only lit
  // or dark pixels.
  p.setPen(QColor(255, 0, 0));
  p.setBackgroundMode(Qt::TransparentMode);
  // The text's top-left corner is the cell's: the baseline lies one ascent down.
  const int baseline = QFontMetrics(font).ascent();
  const int step = GlyphLetterStep(fontSize);
  // At size 24 the letters of "Tues" go to x = 0, 16, 32 and 48 in the 64-pixel-wide four-narrow
  // cell.
  if (def.word && step > 0) {
    // Above size 12 the words would not fit drawn whole: each letter gets a
    // narrow cell of its own.
    for (qsizetype k = 0; k < text.size(); ++k)
      p.drawText(QPoint(static_cast<int>(k) * step, baseline), text.mid(k, 1));
  } else {
    p.drawText(QPoint(0, baseline), text);
  }
  p.end();
  return image;
}

Bytes GlyphCellOf(int index, const QString& fontName, int fontSize) {
  const QImage image = RenderGlyphCell(index, fontName, fontSize);
  if (image.isNull()) return {};
  // The stride comes from bytesPerLine because Qt may pad rows. RGB32 pixels are 32-bit 0xffRRGGBB
  // values, which match the canvas's pixel type.
  const GlyphCanvas canvas{reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                           image.height(), static_cast<int>(image.bytesPerLine() / 4)};
  return GlyphCellBytes(image.width(), image.height(), canvas);
}

Bytes BuildGlyphCells(const QString& fontName, int fontSize) {
  Bytes all;
  if (!GlyphSizesFor(fontSize)) return all;
  for (int i = 0; i < kGlyphCells; ++i) {
    const Bytes cell = GlyphCellOf(i, fontName, fontSize);
    all.insert(all.end(), cell.begin(), cell.end());
  }
  return all;
}

void BuildFontMatrixFile(const WorkFolder& folder, const QString& fontName, int fontSize) {
  if (!GlyphSizesFor(fontSize)) return;
  WriteGlyphFile(folder, fontSize, BuildGlyphCells(fontName, fontSize));
}
