/*
 * Copies between PagePixels and QImage one row at a time; both hold 32-bit pixels, so each row is
 * a single memcpy of width × 4 bytes.
 */
#include "editor/render/page_picture.h"

#include <cstring>

QImage ToImage(const PagePixels& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  const PixelView from = picture.View();
  for (int y = 0; y < picture.Height(); ++y) {
    // Row by row, because each side addresses its rows through its own stride.
    std::memcpy(image.scanLine(y), from.Row(y), static_cast<std::size_t>(picture.Width()) * 4);
  }
  return image;
}

PagePixels FromImage(const QImage& image) {
  // ARGB32 is copied as it is, alpha included; every other format is converted to RGB32 first.
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  PagePixels picture(rgb.width(), rgb.height());
  const MutablePixelView to = picture.MutableView();
  for (int y = 0; y < rgb.height(); ++y) {
    std::memcpy(to.Row(y), rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 4);
  }
  return picture;
}
