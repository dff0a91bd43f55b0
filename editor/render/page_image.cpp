/*
 * Bridges QImage and the LED page codec. It gives views over a QImage's scanlines, encodes a
 * canvas into page bytes, decodes page bytes into an image and loads a file's page into an image.
 * Encoding reads a 32-bit canvas of sufficient size directly; any other canvas is first drawn onto
 * a black page of the format's size.
 */
#include "editor/render/page_image.h"

#include <QPainter>

#include "editor/screen_table.h"
#include "platform/work_folder.h"

namespace {

// Both formats keep one 32-bit 0xAARRGGBB word per pixel, which the codec views read in place.
bool IsPixelFormat(const QImage& image) {
  return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

}  // namespace

// The stride is bytesPerLine, so any padding at the end of a row is stepped over.
PixelView PixelsOf(const QImage& image) {
  return {image.constBits(), static_cast<std::ptrdiff_t>(image.bytesPerLine()), image.width(),
          image.height()};
}

MutablePixelView MutablePixelsOf(QImage& image) {
  return {image.bits(), static_cast<std::ptrdiff_t>(image.bytesPerLine()), image.width(), image.height()};
}

void EncodePageImage(const PageFormat& format, const QImage& canvas, std::span<std::uint8_t> dest) {
  // Only the top-left format.width × format.height pixels are read, so a larger canvas is encoded
  // without copying.
  if (IsPixelFormat(canvas) && canvas.width() >= format.width && canvas.height() >= format.height) {
    EncodePageData(format, PixelsOf(canvas), dest);
    return;
  }
  // Palette images (a loaded 16-colour bitmap), premultiplied canvases or a
  // canvas smaller than the page: bring it onto a black page of the right
  // size first. The canvas of Img_Screen takes the fast path above.
  QImage page(format.width, format.height, QImage::Format_RGB32);
  page.fill(Qt::black);
  // A null canvas leaves the page all black.
  if (!canvas.isNull()) {
    QPainter painter(&page);
    // Source mode copies pixels over the black fill instead of blending them by alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, canvas);
  }
  EncodePageData(format, PixelsOf(page), dest);
}

void EncodePageImage(const TScreenRecord& screen, const QImage& canvas, std::span<std::uint8_t> dest,
                     int width, int height) {
  EncodePageImage(PageFormatOf(screen, width, height), canvas, dest);
}

void DecodePageImage(const PageFormat& format, std::span<const std::uint8_t> page, QImage& image) {
  // Reallocates only when the format or size differ; otherwise the existing buffer is overwritten.
  if (image.format() != QImage::Format_RGB32 || image.width() != format.width ||
      image.height() != format.height)
    image = QImage(format.width, format.height, QImage::Format_RGB32);
  DecodePageData(format, page, MutablePixelsOf(image));
}

ImfPageRead LoadImfPageImage(const WorkFolder& folder, const PageFormat& format, std::string_view fileName,
                             int page, QImage& bitmap) {
  ImfPageRead read = ReadImfPage(folder, fileName, PageSize(format), page);
  // The bitmap is left untouched unless the page was read.
  if (read.status == ImfReadStatus::Read) DecodePageImage(format, read.page, bitmap);
  return read;
}

ImfPageRead DecodeImfPageImage(const WorkFolder& folder, const TScreenRecord& screen,
                               std::string_view fileName, int page, QImage& bitmap) {
  return LoadImfPageImage(folder, MainPageFormat(screen), fileName, page, bitmap);
}
